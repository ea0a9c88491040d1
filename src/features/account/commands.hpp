#pragma once
// The user's account records at the authentication backend, and the self-check that no database setting
// has found its way into the client.
#include "bridge/registry.hpp"

namespace tarnwick::features::account {

// The feature's commands: save_user_to_database, get_user_from_database, log_login_event,
// sync_with_api_server, verify_no_database_credentials.
bridge::CommandList commands();

}  // namespace tarnwick::features::account
