#pragma once
#include "bridge/registry.hpp"

namespace tarnwick::app {

// The commands the UI may call (the 46 it has always called, then those added since), in registration order,
// with their declared arguments.
bridge::Registry build_registry();

}  // namespace tarnwick::app
