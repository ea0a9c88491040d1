#pragma once
// Each category's clock now, from the state the page last published: the page's day machine decided the
// state, the actions and the times when it published; here they only move on by the time since it arrived (a
// running session's worked time and the day's total while working, the break while on one). Pure: "now" comes
// from the caller.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/tray/board.hpp"

namespace tarnwick::features::tray {

enum class WorkState { NotStarted, Working, OnBreak, Finished };

// A category type other than "one_shot" is timed, as on the time clock screen.
enum class CategoryKind { duration, one_shot };
CategoryKind kind_of(std::string_view category_type);

struct CategoryClock {
    std::int64_t id = 0;
    std::string name;
    CategoryKind kind = CategoryKind::duration;
    WorkState state = WorkState::NotStarted;
    // What its buttons offer now, in order ("in"; "break", "out"; "back"; "log").
    std::vector<std::string> actions;
    // The running session's "in" and the break under way.
    std::optional<Instant> session_start;
    std::optional<Instant> break_start;
    // The running session's worked time and the break under way, up to now; zero when none runs.
    std::chrono::seconds worked{0};
    std::chrono::seconds on_break{0};
    // The work day's worked total up to now.
    std::chrono::seconds today{0};

    bool offers(std::string_view action) const;
};

// The clock of every published category, in the published order, at `now` (never before the publication).
std::vector<CategoryClock> clocks_at(const Published& published, Instant now);

// The state's name as the page publishes it; an unknown name is NotStarted.
WorkState state_named(std::string_view name);

// Whole minutes as the time clock shows them: "1時間23分", "12分", "0分".
std::string format_minutes(std::chrono::seconds duration);

}  // namespace tarnwick::features::tray
