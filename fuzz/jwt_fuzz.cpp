// A bearer token as the backend hands it over: both ways its claims are read.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/tokens/jwt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnwick::services::tokens;
    const std::string_view token(reinterpret_cast<const char*>(data), size);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000));
    (void)jwt_expiry_from_claims(token, now);
    (void)jwt_expiry_from_payload(token, now);
    return 0;
}
