// Lines on the stdio host's standard input, served by a registry with one command that reads its arguments.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bridge/registry.hpp"
#include "hosts/stdio/stdio_host.hpp"
#include "platform/clock.hpp"
#include "platform/context.hpp"
#include "platform/env.hpp"

namespace {

// One command declaring an argument of every type, answering with what it read.
const tarnwick::bridge::Registry& registry() {
    using namespace tarnwick::bridge;
    static const auto r = [] {
        Registry reg;
        reg.add({"probe",
                 {arg("s", ArgType::string), opt_arg("i", ArgType::i64), opt_arg("j", ArgType::i32),
                  opt_arg("u", ArgType::u16), opt_arg("n", ArgType::number), opt_arg("b", ArgType::boolean),
                  opt_arg("o", ArgType::object)},
                 [](const Args& a, tarnwick::platform::Context&) -> Result {
                     return tarnwick::Json{{"s", a.str("s")}, {"i", a.opt_i64("i").value_or(0)},
                                           {"j", a.opt_i32("j").value_or(0)}};
                 }});
        return reg;
    }();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static hosts::stdio::ProtocolWriter out(sink);
    static platform::MapEnv env;
    static platform::SystemClock clock;
    platform::Context ctx{env, clock, out};
    // An in-memory file: reproducible, whatever the size (a pipe would need a writer beside the host).
    int in = ::memfd_create("stdin", MFD_CLOEXEC);
    if (in < 0) return 0;
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::write(in, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::lseek(in, 0, SEEK_SET);
    hosts::stdio::serve(in, out, registry(), ctx);
    ::close(in);
    return 0;
}
