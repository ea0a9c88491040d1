#pragma once
// The backend's bearer token (a JWT): whether a text has its form, and how long it has left, read from its
// "exp" claim. The client cannot check
// the signature (the key stays with the backend) and does not try: the backend refuses a forged token anyway,
// and a token that only claims a later expiry merely postpones a renewal.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::services::tokens {

// Three non-empty parts separated by ".".
bool is_jwt_form(std::string_view token);

// A token with this long or less left is renewed.
inline constexpr std::int64_t kRenewWithinSeconds = 300;

// Whole seconds from `from` to `to`, truncated toward zero (negative when `to` is earlier), for any two
// instants a clock can hold.
std::int64_t whole_seconds_between(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to);

struct JwtExpiry {
    std::int64_t remaining_seconds = 0;  // from now until "exp", truncated toward zero; negative when past
    std::optional<std::chrono::system_clock::time_point> expires_at = std::nullopt;  // the library form only
    bool expired = false;
    bool expiring_soon = false;  // never together with expired
};

// Decodes the token with the JWT library; the payload must carry the claims sub, email (texts), exp and
// iat (integers), and name (text) when present. remaining < 1 is expired, 1..300 expiring soon.
std::expected<JwtExpiry, std::string> jwt_expiry_from_claims(std::string_view token,
                                                              std::chrono::system_clock::time_point now);

// Splits the token itself and reads only "exp" from the base64url (unpadded) payload. remaining <= 0 is
// expired, 1..300 expiring soon.
std::expected<JwtExpiry, std::string> jwt_expiry_from_payload(std::string_view token,
                                                               std::chrono::system_clock::time_point now);

}  // namespace tarnwick::services::tokens
