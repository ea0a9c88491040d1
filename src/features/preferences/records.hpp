#pragma once
// The user's choices about how the program behaves on this machine: "preferences.json" beside "config.json",
// one record written whole. Every member has a default, so a file written by an older program (or none at
// all) reads as the defaults for what it does not name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/fields.hpp"

namespace tarnwick::features::preferences {

struct Preferences {
    // 日付の区切り: records before this time of day belong to the previous work day ("HH:MM").
    std::string day_boundary = "00:00";
    // 所定労働時間 per day and per week, in minutes.
    std::int64_t daily_target_minutes = 480;
    std::int64_t weekly_target_minutes = 2400;
    // The ISO weekday a week starts on: 1 = Monday … 7 = Sunday.
    std::int64_t week_start = 1;
    // Duration categories that do not count as work time (e.g. 勉強); every other one does.
    std::vector<std::int64_t> excluded_work_category_ids = {};
    // A session open longer than this is offered as a forgotten clock-out.
    std::int64_t forgotten_clock_out_hours = 16;
    // オフライン時は自動で端末に保存: an action that fails for want of the network is kept without asking.
    bool offline_auto_queue = false;
    // 閉じるとトレイに格納: closing the window hides it to the tray where a tray host exists.
    bool close_to_tray = false;
    // Reminders of a duration category still working: at a time of day ("HH:MM") and after some hours.
    bool reminders_enabled = true;
    std::string reminder_time = "20:00";
    std::int64_t reminder_after_hours = 10;
    // ログイン時に起動: an XDG autostart entry that starts the program hidden.
    bool autostart = false;
    // Asking about time away from the desk while a session runs, after this many minutes without input.
    bool idle_detection_enabled = true;
    std::int64_t idle_minutes = 10;

    bool operator==(const Preferences&) const = default;
};
constexpr auto describe(json::Of<Preferences>) {
    using R = Preferences;
    using enum json::Presence;
    return json::record<R>("Preferences", json::Absent::null,
                           json::field("day_boundary", &R::day_boundary, defaulted),
                           json::field("daily_target_minutes", &R::daily_target_minutes, defaulted),
                           json::field("weekly_target_minutes", &R::weekly_target_minutes, defaulted),
                           json::field("week_start", &R::week_start, defaulted),
                           json::field("excluded_work_category_ids", &R::excluded_work_category_ids, defaulted),
                           json::field("forgotten_clock_out_hours", &R::forgotten_clock_out_hours, defaulted),
                           json::field("offline_auto_queue", &R::offline_auto_queue, defaulted),
                           json::field("close_to_tray", &R::close_to_tray, defaulted),
                           json::field("reminders_enabled", &R::reminders_enabled, defaulted),
                           json::field("reminder_time", &R::reminder_time, defaulted),
                           json::field("reminder_after_hours", &R::reminder_after_hours, defaulted),
                           json::field("autostart", &R::autostart, defaulted),
                           json::field("idle_detection_enabled", &R::idle_detection_enabled, defaulted),
                           json::field("idle_minutes", &R::idle_minutes, defaulted));
}

// get_preferences: the preferences in use, and why they are the defaults when the file could not be read.
struct PreferencesResponse {
    Preferences preferences;
    std::optional<std::string> warning;
};
constexpr auto describe(json::Of<PreferencesResponse>) {
    using R = PreferencesResponse;
    return json::record<R>("PreferencesResponse", json::Absent::null,
                           json::field("preferences", &R::preferences),
                           json::field("warning", &R::warning));
}

// set_preferences: the whole record; it replaces the file.
struct PreferencesArgs {
    Preferences preferences;
};
constexpr auto describe(json::Of<PreferencesArgs>) {
    using R = PreferencesArgs;
    return json::record<R>("PreferencesArgs", json::Absent::left_out,
                           json::field("preferences", &R::preferences));
}

}  // namespace tarnwick::features::preferences
