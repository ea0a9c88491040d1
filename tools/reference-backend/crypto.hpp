#pragma once
// Small wrappers over OpenSSL: randomness, hashing, HMAC, URL-safe Base64 and constant-time comparison.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace refbackend {

// n bytes from the system's cryptographic random generator; throws when the generator fails.
std::string random_bytes(std::size_t n);

// An unguessable token: n random bytes in URL-safe Base64 without padding.
std::string random_token(std::size_t n = 32);

std::string sha256(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string hex(std::string_view bytes);

std::string base64url_encode(std::string_view bytes);
// Refuses padding and characters outside the URL-safe alphabet.
std::optional<std::string> base64url_decode(std::string_view text);

// Compares without an early exit, so the time taken does not tell how much of a secret matched.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace refbackend
