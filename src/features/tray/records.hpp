#pragma once
// The time clock's state as the page computes it with its day machine and publishes it
// (`publish_clock_state`): each category's state, the actions its buttons offer, its running session and the
// work day's total, and the forgotten clock-outs. The tray, the command line and the reminders show this and
// derive no state of their own; running times move on from the moment it was received.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/fields.hpp"

namespace tarnwick::features::tray {

// One category as the time clock shows it.
struct PublishedCategory {
    std::int64_t id = 0;
    std::string name;
    std::string category_type;  // "duration" or "one_shot"
    std::string state;          // "NotStarted", "Working", "OnBreak" or "Finished"
    // The actions of its buttons, in their order ("break", "out").
    std::vector<std::string> actions;
    // The running session's "in" and the break under way, milliseconds since the epoch.
    std::optional<std::int64_t> session_started_at;
    std::optional<std::int64_t> break_started_at;
    // The running session's worked time, breaks left out, and the work day's total, when computed.
    std::int64_t worked_ms = 0;
    std::int64_t today_ms = 0;
    // The running session began in an earlier work day, which it counts for: today's total does not grow.
    bool carried = false;
};
constexpr auto describe(json::Of<PublishedCategory>) {
    using R = PublishedCategory;
    return json::record<R>("PublishedCategory", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("name", &R::name),
                           json::field("category_type", &R::category_type),
                           json::field("state", &R::state),
                           json::field("actions", &R::actions),
                           json::field("session_started_at", &R::session_started_at),
                           json::field("break_started_at", &R::break_started_at),
                           json::field("worked_ms", &R::worked_ms),
                           json::field("today_ms", &R::today_ms),
                           json::field("carried", &R::carried));
}

// A session left open past the forgotten clock-out limit, as the time clock's notice shows it.
struct PublishedForgotten {
    std::int64_t category_id = 0;
    std::string category_name;
    std::string date;      // the day left open, YYYY-MM-DD
    std::string datetime;  // its last action
    std::string state;     // "Working" or "OnBreak"
    std::string text;      // the notice's text ("12月13日 18:05から計測中のままです。…")
};
constexpr auto describe(json::Of<PublishedForgotten>) {
    using R = PublishedForgotten;
    return json::record<R>("PublishedForgotten", json::Absent::null,
                           json::field("category_id", &R::category_id),
                           json::field("category_name", &R::category_name),
                           json::field("date", &R::date),
                           json::field("datetime", &R::datetime),
                           json::field("state", &R::state),
                           json::field("text", &R::text));
}

struct ClockState {
    // Signed out there is nothing to record; the other members are then empty.
    bool signed_in = false;
    // The signed-in user's id, sent with every record as the time clock sends it.
    std::optional<std::string> user_id;
    std::string work_day;  // YYYY-MM-DD
    // In the category list's order.
    std::vector<PublishedCategory> categories;
    std::vector<PublishedForgotten> forgotten;
};
constexpr auto describe(json::Of<ClockState>) {
    using R = ClockState;
    return json::record<R>("ClockState", json::Absent::null,
                           json::field("signed_in", &R::signed_in),
                           json::field("user_id", &R::user_id),
                           json::field("work_day", &R::work_day),
                           json::field("categories", &R::categories),
                           json::field("forgotten", &R::forgotten));
}

struct PublishArgs {
    ClockState state;
};
constexpr auto describe(json::Of<PublishArgs>) {
    using R = PublishArgs;
    return json::record<R>("PublishArgs", json::Absent::left_out,
                           json::field("state", &R::state));
}

// The first member that is not one of its known values, as text for the refusal; none when all are.
std::optional<std::string> invalid_member(const ClockState& state);

}  // namespace tarnwick::features::tray
