#pragma once
// Reading and writing "preferences.json" (owner-only, in the directory of "config.json", written whole and
// atomically through platform/owner_files). Other features read the user's choices through `load`; only the
// preferences commands write them.
#include <expected>
#include <optional>
#include <string>

#include "features/preferences/records.hpp"
#include "platform/env.hpp"

namespace tarnwick::features::preferences {

struct Loaded {
    Preferences preferences;
    // Set when the file exists but could not be read or understood: the defaults are in use, the file is left
    // as it is until the user saves, and the text says why (for one warning toast and a log line).
    std::optional<std::string> problem;
    // With `problem`: the file and the reason, as the log line names them.
    std::string file;
    std::string reason;
};

// The stored preferences; the defaults when there is no file, or (with `problem`) when it is unreadable.
// Quiet about an unreadable file: the program follows the choices from several places (the tray, reminders,
// the autostart entry) and reads them again each time, so only the read the user is told of logs it
// (`log_problem`), once per warning shown rather than once a minute.
Loaded load(const platform::Env& env);

// The WARN line for a load that found the file unreadable; nothing otherwise.
void log_problem(const Loaded& loaded);

// Checks every value (a value out of range is refused with a Japanese text naming the field) and replaces
// the file.
std::expected<void, std::string> save(const platform::Env& env, const Preferences& preferences);

// The first value out of range, as the text the user sees; none when all are valid.
std::optional<std::string> invalid_value(const Preferences& preferences);

}  // namespace tarnwick::features::preferences
