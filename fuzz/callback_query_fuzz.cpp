// What the loopback server reads from whoever connects: a request head, and the query of the sign-in redirect.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "features/oauth/server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    (void)tarnwick::features::oauth::parse_callback_query(text);
    if (auto head = tarnwick::features::oauth::parse_request_head(text); head && head->host)
        (void)tarnwick::features::oauth::is_own_host(*head->host, 8123);
    return 0;
}
