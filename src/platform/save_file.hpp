#pragma once
// Saving a file where the user chose, for exports: the name the page suggests for the save dialog made
// harmless, and the bytes written whole (a reader never sees half a file) and owner-only, since an export
// holds the user's own records.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// The name a save dialog starts with: the last path part of `suggested`, without control characters and
// without leading dots, at most 255 bytes (cut at a character boundary); `fallback` when nothing is left.
std::string safe_file_name(std::string_view suggested, std::string_view fallback = "export");

// Writes `bytes` to `path` through a new file beside it renamed over the old one, mode 0600. The text of a
// failure names the path and the system's reason.
std::expected<void, std::string> write_chosen_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarnwick::platform
