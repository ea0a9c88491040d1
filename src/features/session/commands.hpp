#pragma once
// The session as the token store holds it: restore it when the window opens, report the sign-in state,
// read the profile (cached, or from Google's People API) and forget everything at logout.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"
#include "services/tokens/jwt.hpp"
#include "platform/clock.hpp"

namespace tarnwick::features::session {

// How long the backend JWT has left.
using JwtExpiry = services::tokens::JwtExpiry;
// Reads a JWT's expiry at the clock's time, or the reader's error text.
using JwtExpiryReader = std::function<std::expected<JwtExpiry, std::string>(std::string_view jwt, const platform::Clock& clock)>;

// restore_session, get_login_status, get_login_status_detailed, get_user_profile, fetch_user_profile,
// get_and_save_user_profile, logout; the JWT is read from its payload without checking its signature.
bridge::CommandList commands();
// The same with another reader of the JWT's expiry (tests).
bridge::CommandList commands_with(JwtExpiryReader reader);

}  // namespace tarnwick::features::session
