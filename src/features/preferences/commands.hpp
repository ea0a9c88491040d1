#pragma once
// The user's preferences: get_preferences (the preferences in use, with a warning when the file could not be
// read) and set_preferences (refuses a value out of range with its text; otherwise replaces the file).
#include "bridge/registry.hpp"

namespace tarnwick::features::preferences {

bridge::CommandList commands();

}  // namespace tarnwick::features::preferences
