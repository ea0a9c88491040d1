// The query of the sign-in redirect, as the loopback server receives it from whoever connects.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "features/oauth/server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tarnwick::features::oauth::parse_callback_query({reinterpret_cast<const char*>(data), size});
    return 0;
}
