#pragma once
// Connectivity and offline mode: probe the network, record that the client works offline, and forget that
// record once the network is back.
#include "bridge/registry.hpp"

namespace tarnwick::features::connectivity {

// The feature's commands: check_network_connectivity, check_api_server_connectivity, switch_to_offline_mode,
// switch_to_online_mode.
bridge::CommandList commands();

}  // namespace tarnwick::features::connectivity
