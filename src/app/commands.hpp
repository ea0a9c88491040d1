#pragma once
#include <memory>

#include "bridge/registry.hpp"
#include "features/idle/desk.hpp"
#include "features/tray/board.hpp"

namespace tarnwick::app {

// The commands the UI may call (the 46 of the first release, then those added since), in registration order,
// with their declared arguments. The page's clock state goes onto `board`: the window's, which the tray, the
// command line and the reminders read; without one it goes onto a board nothing reads. The away-from-the-desk
// question is read and answered on `desk`, the window's; without one no question is ever open.
bridge::Registry build_registry(std::shared_ptr<features::tray::ClockBoard> board = nullptr,
                                std::shared_ptr<features::idle::Desk> desk = nullptr);

}  // namespace tarnwick::app
