#pragma once

namespace tarnwick::app {

// The application: logging, commands, the background update check and the window. Returns when the
// window closes.
int run(int argc, char** argv);

}  // namespace tarnwick::app
