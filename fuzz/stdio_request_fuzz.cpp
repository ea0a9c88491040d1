// Lines on the stdio host's standard input, served by a registry with one command that reads its arguments.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "bridge/registry.hpp"
#include "hosts/stdio/stdio_host.hpp"
#include "platform/clock.hpp"
#include "platform/context.hpp"
#include "platform/env.hpp"

namespace {

struct Inner {
    std::string name;
    std::optional<std::int64_t> n;
};
constexpr auto describe(tarnwick::json::Of<Inner>) {
    using namespace tarnwick::json;
    return record<Inner>("Inner", Absent::left_out, field("name", &Inner::name), field("n", &Inner::n));
}

// An argument of every type the bridge converts.
struct ProbeArgs {
    std::string s;
    std::optional<std::int64_t> i;
    std::optional<std::int32_t> j;
    std::optional<std::uint16_t> u;
    std::optional<double> n;
    std::optional<bool> b;
    std::optional<Inner> o;
};
constexpr auto describe(tarnwick::json::Of<ProbeArgs>) {
    using namespace tarnwick::json;
    using R = ProbeArgs;
    return record<R>("ProbeArgs", Absent::left_out, field("s", &R::s), field("i", &R::i), field("j", &R::j),
                     field("u", &R::u), field("n", &R::n), field("b", &R::b), field("o", &R::o));
}

// One command declaring an argument of every type, answering with what it read.
const tarnwick::bridge::Registry& registry() {
    using namespace tarnwick::bridge;
    static const auto r = [] {
        Registry reg;
        reg.add(command("probe", [](const ProbeArgs& a, tarnwick::platform::Context&) -> Answer<ProbeArgs> { return a; }));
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
