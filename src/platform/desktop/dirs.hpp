#pragma once
// Folders of the user's desktop (XDG) the program writes into: ~/.config/autostart, the tray's icon folder.
#include <filesystem>

#include "platform/owner_files.hpp"

namespace tarnwick::platform::desktop {

// Makes `dir` and each missing parent, every new one owner-only (0700) as the XDG base directory rules ask;
// folders that exist are left as they are. A file where a folder should be fails with ENOTDIR.
owner_files::Outcome<void> make_dirs(const std::filesystem::path& dir);

}  // namespace tarnwick::platform::desktop
