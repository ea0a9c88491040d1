// The token store file, whatever another program or a damaged disk left in it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shared/secure_storage/secure_storage.hpp"

namespace {

// One folder for the whole run, removed when the fuzzer exits so that runs leave nothing behind.
std::filesystem::path store_file() {
    static const std::filesystem::path file = [] {
        static char dir[] = "/tmp/tarnwick-store-fuzz-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return std::filesystem::path(dir) / "tarnwick-secure.json";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick;
    const auto file = store_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ::chmod(file.c_str(), 0600);
    auto store = secure_storage::Store::open_file(file);
    (void)store.get_string("api_jwt_token");
    (void)store.load_token_set("google");
    return 0;
}
