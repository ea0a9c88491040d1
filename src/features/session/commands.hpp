#pragma once
// The session as the token store holds it: restore it when the window opens, report the sign-in state,
// read the profile (cached, or from Google's People API) and forget everything at logout.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"
#include "platform/clock.hpp"

namespace tarnwick::features::session {

// How long the backend JWT has left, read from its payload without checking its signature.
struct JwtExpiry {
    std::int64_t remaining_seconds = 0;
    bool expired = false;        // remaining <= 0
    bool expiring_soon = false;  // 0 < remaining <= 300
};
// Reads a JWT's expiry at the clock's time, or the reader's error text. The token refresh feature owns
// the reading of JWTs; the app hands its reader in here.
using JwtExpiryReader = std::function<std::expected<JwtExpiry, std::string>(std::string_view jwt, const platform::Clock& clock)>;

// The commands that need no JWT reader: get_login_status_detailed, get_user_profile, fetch_user_profile,
// get_and_save_user_profile, logout.
bridge::CommandList commands();
// All of them, with restore_session and get_login_status reading the JWT through `reader`.
bridge::CommandList commands_with(JwtExpiryReader reader);
bridge::ResultTypes result_types();

}  // namespace tarnwick::features::session
