#pragma once
// `tarnwick --record …` and `tarnwick --status`: the request goes to the program running in this session (one
// is started hidden when none runs), its answer is printed (standard output when it answered, standard error
// when it refused or failed) and its status is the exit status.
#include "app/command_line.hpp"

namespace tarnwick::app {

int ask_running_program(const Request& request);

}  // namespace tarnwick::app
