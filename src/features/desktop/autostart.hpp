#pragma once
// ログイン時に起動: the XDG autostart entry follows the preference when the user saves it. The entry starts
// the `tarnwick` program installed beside the one running (the stdio host is installed beside it too, and it
// saves preferences as the window does) with --hidden, so that at login it waits in the tray.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/env.hpp"

namespace tarnwick::features::desktop {

// Writes the entry (enabled) or removes it; the reason in the settings dialog's words when it cannot.
std::expected<void, std::string> apply_autostart(const platform::Env& env, bool enabled);

// The window program beside the running executable.
std::filesystem::path window_program();

}  // namespace tarnwick::features::desktop
