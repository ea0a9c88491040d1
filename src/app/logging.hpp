#pragma once
#include <cstdio>

#include "platform/env.hpp"

namespace tarnwick::app {

// Installs the process logger from TARNWICK_LOG and NO_COLOR, writing to `out`, and logs the start-up
// line. Stops the process when a logger is already installed.
void start_logging(const platform::Env& env, std::FILE* out);

}  // namespace tarnwick::app
