#pragma once

namespace tarnwick::app {

// The application: logging, commands, the background update check and the window. Ends the process when
// the window closes, with status 0, or with 1 when no window could be opened.
[[noreturn]] void run(int argc, char** argv);

}  // namespace tarnwick::app
