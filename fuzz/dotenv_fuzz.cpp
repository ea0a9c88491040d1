// A ".env" file found in the working directory or above it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/api_client/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto lookup = [](const std::string& key) -> std::optional<std::string> {
        if (key == "SET") return std::string("from the environment");
        return std::nullopt;
    };
    (void)tarnwick::dotenv::parse({reinterpret_cast<const char*>(data), size}, lookup);
    return 0;
}
