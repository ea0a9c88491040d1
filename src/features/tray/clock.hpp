#pragma once
// Each category's clock today, as the time clock screen derives it from the day's records: its state, and for
// a running session when it began and how long it has been worked. The tray's menu and tooltip and the
// reminders read these; the records come from the month the window already reads (`get_record_history`).
// Pure: "today" and "now" come from the caller.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::features::tray {

using Instant = std::chrono::system_clock::time_point;

enum class WorkState { NotStarted, Working, OnBreak, Finished };

// The state a category is in after a record with this action: "in" and "back" work, "break" rests, "out"
// finishes, anything else counts as not started.
WorkState state_for_action(std::string_view action);

// A category type other than "one_shot" is timed, as on the time clock screen.
enum class CategoryKind { duration, one_shot };
CategoryKind kind_of(std::string_view category_type);

struct Category {
    std::int64_t id = 0;
    std::string name;
    CategoryKind kind = CategoryKind::duration;
};

// The members of a history record the clocks are derived from.
struct DayRecord {
    std::optional<std::int64_t> category_id;
    std::string date;      // the local calendar date, YYYY-MM-DD
    std::string datetime;  // RFC 3339
    std::string action;
};

struct CategoryClock {
    std::int64_t id = 0;
    std::string name;
    CategoryKind kind = CategoryKind::duration;
    WorkState state = WorkState::NotStarted;
    // The "in" that opened the running session (Working or OnBreak); none when today's records do not show it
    // (a "back" without an "in", or a time that cannot be read).
    std::optional<Instant> session_start;
    // When the last record put the category in its state; none when its time cannot be read.
    std::optional<Instant> state_since;
    // Worked time of the running session as today's records show it, breaks left out, up to now; zero when
    // nothing runs.
    std::chrono::seconds session_worked{0};
    // Whether session_worked can be shown: every stretch of work in it had a readable time.
    bool timed = false;
};

// The clock of every category, in the categories' order. Only records whose date is `today` count, ordered by
// their instant (a time that cannot be read sorts after the others, by its text; records of one instant keep
// their order); the latest decides the state. Records without a category change nothing.
std::vector<CategoryClock> derive_clocks(const std::vector<Category>& categories, const std::vector<DayRecord>& records,
                                         std::string_view today, Instant now);

// Whole minutes as the time clock shows them: "1時間23分", "12分", "0分".
std::string format_minutes(std::chrono::seconds duration);

}  // namespace tarnwick::features::tray
