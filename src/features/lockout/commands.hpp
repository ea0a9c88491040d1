#pragma once
// Repeated authentication failures within one run lock the sign-in side for a while and make the program
// forget the Google token set. The state lives in memory only, shared by the commands of one registry
// (one per process), and is measured on the monotonic clock.
#include "bridge/registry.hpp"

namespace tarnwick::features::lockout {

// The feature's commands: record_auth_failure, reset_auth_failure_count, check_security_lockout. Each call
// makes a fresh failure state shared by the three.
bridge::CommandList commands();

}  // namespace tarnwick::features::lockout
