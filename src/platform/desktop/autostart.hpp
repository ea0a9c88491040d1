#pragma once
// Starting at login: an XDG autostart entry, "<config>/autostart/<id>.desktop", where <config> is
// XDG_CONFIG_HOME when it is set to an absolute path (the rule ignores a relative one), else ~/.config.
//
// The entry starts the program hidden (kHiddenOption): at login it waits in the tray. It is written whole,
// owner-only (0600), beside its final name and renamed over it (platform/owner_files), so the session never
// reads half of one; folders it makes are 0700, and an autostart folder others may use is narrowed to 0700 as
// the program's other folders are. No lock is taken: the entry is never read back and merged,
// so two writers cannot lose each other's changes, and a lock file would be left among other programs'
// entries.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/env.hpp"

namespace tarnwick::platform::desktop {

// The option the autostart entry starts the program with: start without showing the window.
inline constexpr std::string_view kHiddenOption = "--hidden";

struct AutostartEntry {
    std::string name;               // Name= ("ターンウィック")
    std::string comment;            // Comment=
    std::filesystem::path program;  // absolute: the session's PATH at login need not hold the program's folder
    std::string icon;               // Icon=, an icon name (the identifier)
};

// Where the entry of `id` lives; the reason when neither XDG_CONFIG_HOME nor a home folder names a place.
std::expected<std::filesystem::path, std::string> autostart_file(const Env& env, std::string_view id);

// The entry's text. Exec is the program, quoted by the desktop entry rules where it needs to be, and
// kHiddenOption; TryExec names the program too, so that an entry outliving the program is skipped, not failed.
// Values are escaped, so that no value can end its line and start another key. A program path that is not
// absolute, not UTF-8 or holds a control character (no quoting carries one) cannot be written: the reason.
std::expected<std::string, std::string> autostart_text(const AutostartEntry& entry);

// Writes the entry (replacing any earlier one), or removes it; removing one that is not there succeeds.
std::expected<void, std::string> enable_autostart(const Env& env, std::string_view id, const AutostartEntry& entry);
std::expected<void, std::string> disable_autostart(const Env& env, std::string_view id);

}  // namespace tarnwick::platform::desktop
