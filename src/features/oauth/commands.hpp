#pragma once
// Sign-in and its configuration: get_oauth_config, set_oauth_config, validate_oauth_config,
// check_api_config_availability, get_config_details, start_google_login_via_api, handle_google_callback_via_api.
#include "bridge/registry.hpp"
#include "features/oauth/sign_in.hpp"

namespace tarnwick::features::oauth {

// The feature's commands with the program's settings.
bridge::CommandList commands();
// The same commands with other loopback settings (tests: a port range that is busy, a short wait).
bridge::CommandList commands_with(const SignInSettings& settings);

}  // namespace tarnwick::features::oauth
