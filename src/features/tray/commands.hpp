#pragma once
// publish_clock_state: the page hands over the time clock's state whenever it changes; the board keeps the
// latest for the tray, the command line and the reminders.
#include <memory>

#include "bridge/registry.hpp"
#include "features/tray/board.hpp"

namespace tarnwick::features::tray {

// The commands, publishing onto `board` (the window's); without one they keep a board of their own that
// nothing reads (the stdio host's, the typed command list's).
bridge::CommandList commands(std::shared_ptr<ClockBoard> board = nullptr);

}  // namespace tarnwick::features::tray
