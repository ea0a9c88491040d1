#pragma once
// What the command line asks the running program (`tarnwick --record …`, `tarnwick --status`), sent over the
// session bus as one JSON text, and what `--status --json` prints.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/fields.hpp"

namespace tarnwick::features::desktop {

struct InstanceRequest {
    std::string kind;  // "record" or "status"
    // record: the action ("in", "break", "back", "out", "log"), the category's name, the dialog's fields.
    std::string action;
    std::string category;
    std::optional<std::string> memo;
    std::optional<double> value;
    // status: JSON instead of lines of text.
    bool json = false;
};
constexpr auto describe(json::Of<InstanceRequest>) {
    using R = InstanceRequest;
    using enum json::Presence;
    return json::record<R>("InstanceRequest", json::Absent::left_out,
                           json::field("kind", &R::kind),
                           json::field("action", &R::action, defaulted),
                           json::field("category", &R::category, defaulted),
                           json::field("memo", &R::memo),
                           json::field("value", &R::value),
                           json::field("json", &R::json, defaulted));
}

// One category of `--status --json`.
struct StatusCategory {
    std::int64_t id = 0;
    std::string name;
    std::string category_type;
    std::string state;
    std::vector<std::string> actions;
    // The running session's start (RFC 3339, UTC), its worked time and the break under way, in seconds.
    std::optional<std::string> session_started_at;
    std::int64_t running_seconds = 0;
    std::optional<std::int64_t> break_seconds;
    std::int64_t today_seconds = 0;
    // The category's line of the text form; empty for a one-shot category.
    std::string text;
};
constexpr auto describe(json::Of<StatusCategory>) {
    using R = StatusCategory;
    return json::record<R>("StatusCategory", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("name", &R::name),
                           json::field("category_type", &R::category_type),
                           json::field("state", &R::state),
                           json::field("actions", &R::actions),
                           json::field("session_started_at", &R::session_started_at),
                           json::field("running_seconds", &R::running_seconds),
                           json::field("break_seconds", &R::break_seconds),
                           json::field("today_seconds", &R::today_seconds),
                           json::field("text", &R::text));
}

struct StatusReport {
    bool signed_in = false;
    std::optional<std::string> work_day;
    std::vector<StatusCategory> categories;
    // What is running, as the tray's tooltip says it (lines joined with " / "), for a status bar's one line.
    std::string text;
};
constexpr auto describe(json::Of<StatusReport>) {
    using R = StatusReport;
    return json::record<R>("StatusReport", json::Absent::null,
                           json::field("signed_in", &R::signed_in),
                           json::field("work_day", &R::work_day),
                           json::field("categories", &R::categories),
                           json::field("text", &R::text));
}

}  // namespace tarnwick::features::desktop
