#pragma once
// Inspecting and renewing the credentials a signed-in user holds: the Google token set and the backend's
// bearer token (a JWT). Commands: refresh_token, auto_refresh_token, check_token_expiry,
// handle_token_refresh_failure, refresh_jwt_with_google_token, auto_refresh_jwt_if_needed, get_access_token.
// Google refusing the refresh token (400, 401) removes the refresh token and the JWT. Nothing is kept in
// memory between calls.
#include "bridge/registry.hpp"

namespace tarnwick::features::token_refresh {

bridge::CommandList commands();

}  // namespace tarnwick::features::token_refresh
