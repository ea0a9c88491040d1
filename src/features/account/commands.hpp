#pragma once
// The user's account records at the authentication backend, and the self-check that no database setting
// has found its way into the client.
#include "bridge/registry.hpp"

namespace tarnwick::features::account {

// The feature's commands: verify_no_database_credentials.
bridge::CommandList commands();
// The records those commands answer with, for the UI's typed command list.
bridge::ResultTypes result_types();

}  // namespace tarnwick::features::account
