#pragma once
#include "platform/context.hpp"

namespace tarnwick::features::updater {

// The update check run once at start, in the background. It reports its own failures in the log only.
void check_for_update(platform::Context& ctx);

}  // namespace tarnwick::features::updater
