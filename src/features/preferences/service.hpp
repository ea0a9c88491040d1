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
};

// The stored preferences; the defaults when there is no file, or (with `problem`) when it is unreadable.
Loaded load(const platform::Env& env);

// Checks every value (a value out of range is refused with a Japanese text naming the field) and replaces
// the file.
std::expected<void, std::string> save(const platform::Env& env, const Preferences& preferences);

// The first value out of range, as the text the user sees; none when all are valid.
std::optional<std::string> invalid_value(const Preferences& preferences);

}  // namespace tarnwick::features::preferences
