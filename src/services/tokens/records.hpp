/*
 * Pairs a plain struct with the description that maps its members to JSON names.
 */
#pragma once
// The token record the sign-in and renewal commands answer with.
#include <cstdint>
#include <optional>
#include <string>

#include "shared/json/fields.hpp"

namespace tarnwick::services::tokens {

struct TokenResponse {
    std::string access_token;
    // May be empty; the record's Absent::null setting applies to it.
    std::optional<std::string> refresh_token;
    std::int64_t expires_in = 0;  // seconds
    std::string token_type;
    std::string scope;
};
// The quoted names are the JSON interface and separate from the member names; a member added to
// the struct has to be listed here as well to be part of the record.
constexpr auto describe(json::Of<TokenResponse>) {
    using R = TokenResponse;
    return json::record<R>("TokenResponse", json::Absent::null,
                           json::field("access_token", &R::access_token),
                           json::field("refresh_token", &R::refresh_token),
                           json::field("expires_in", &R::expires_in),
                           json::field("token_type", &R::token_type),
                           json::field("scope", &R::scope));
}

}  // namespace tarnwick::services::tokens
