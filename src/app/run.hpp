#pragma once
#include "app/command_line.hpp"

namespace tarnwick::app {

// The application: logging, commands, the background update check and the window. Ends the process when
// the window closes, with status 0, or with 1 when no window could be opened. `command` is argv read by
// read_command_line, asking for the window; argv still goes to GTK, which takes its own options out.
[[noreturn]] void run(const CommandLine& command, int argc, char** argv);

}  // namespace tarnwick::app
