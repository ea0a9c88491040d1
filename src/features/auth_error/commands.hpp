#pragma once
// Classification of sign-in and network failures into display-ready records.
#include "bridge/registry.hpp"

namespace tarnwick::features::auth_error {

// The feature's commands: handle_auth_error, handle_network_error.
bridge::CommandList commands();

}  // namespace tarnwick::features::auth_error
