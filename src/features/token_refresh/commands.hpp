#pragma once
// Inspecting and renewing the credentials a signed-in user holds: the Google token set (prefix "google") and
// the backend's bearer token (a JWT under "api_jwt_token"). Commands: refresh_token, auto_refresh_token,
// check_token_expiry, handle_token_refresh_failure, refresh_jwt_with_google_token, auto_refresh_jwt_if_needed,
// get_access_token. Nothing is kept in memory between calls.
#include <expected>
#include <string>

#include "bridge/registry.hpp"
#include "platform/context.hpp"
#include "platform/json.hpp"

namespace tarnwick::features::token_refresh {

bridge::CommandList commands();
bridge::ResultTypes result_types();

// A new backend JWT for the stored Google refresh token: Google renews its access token, the backend trades
// it for a JWT, and the JWT (and the refresh token and profile the backend sent along) are stored. The result
// is a TokenResponse record; the error is the display text. Google refusing the refresh token (400, 401)
// removes "google_refresh_token" and "api_jwt_token".
std::expected<Json, std::string> refresh_jwt_with_google_token(platform::Context& ctx);

// The same renewal, run only when the stored JWT is expired or has 300 seconds or less left: null when
// there is no stored JWT or it is still good.
std::expected<Json, std::string> auto_refresh_jwt_if_needed(platform::Context& ctx);

}  // namespace tarnwick::features::token_refresh
