#pragma once
#include "bridge/registry.hpp"

namespace tarnwick::app {

// The 46 commands the UI may call, in registration order, with their declared arguments.
bridge::Registry build_registry();

}  // namespace tarnwick::app
