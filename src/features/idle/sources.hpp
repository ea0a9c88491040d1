#pragma once
// The session's sources of idle time and sleep signals, as found at start (platform/idle/open.hpp), and what
// the log says of them.
#include "platform/idle/open.hpp"

namespace tarnwick::features::idle {

// The options the sources are opened with: the threshold of the settings, and how the sleep watch names
// itself to logind.
platform::idle::Options source_options(std::chrono::minutes threshold);

// One INFO line naming the idle source and the sleep watch found, or saying that there is neither; a DEBUG
// line for each candidate that did not serve, with its reason.
void announce(const platform::idle::Sources& sources);

}  // namespace tarnwick::features::idle
