#pragma once
#include "app/command_line.hpp"

namespace tarnwick::app {

// The application: logging, commands, the background update check, the window and the desktop around it (the
// one instance on the session bus, the tray, notifications, reminders, the command line's requests). Ends the
// process when the window closes, with status 0, or with 1 when no window could be opened; a start that hands
// over to the instance already running ends with 0 once it has. `command` is argv read by
// read_command_line, asking for the window; argv still goes to GTK, which takes its own options out.
[[noreturn]] void run(const CommandLine& command, int argc, char** argv);

}  // namespace tarnwick::app
