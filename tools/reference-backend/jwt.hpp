#pragma once
// HS256 JSON Web Tokens: the bearer token the record API accepts.
#include <cstdint>
#include <expected>
#include <string>

namespace refbackend {

struct JwtClaims {
    std::string sub;
    std::string email;
    std::string name;
    std::int64_t iat = 0;
    std::int64_t exp = 0;
};

std::string sign_jwt(const JwtClaims& claims, const std::string& secret);

// Checks form, algorithm, signature (in constant time) and expiry against now (Unix seconds).
// The error text says what was wrong; it goes to the log, not to the caller.
std::expected<JwtClaims, std::string> verify_jwt(const std::string& token, const std::string& secret,
                                                 std::int64_t now);

}  // namespace refbackend
