#pragma once
// The user's own settings: get_user_config and set_user_config. Neither fails with an error string; every
// failure is an answer with success false and the text the user sees.
#include "bridge/registry.hpp"

namespace tarnwick::features::config {

bridge::CommandList commands();

}  // namespace tarnwick::features::config
