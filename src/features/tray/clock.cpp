/*
 * Works out each category's clock at a given moment from the last published state. clocks_at
 * copies the published values and adds the time passed since publication to whatever is running;
 * format_minutes turns such durations into text.
 */
#include "features/tray/clock.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "features/tray/messages.hpp"

namespace tarnwick::features::tray {

using namespace std::chrono;

CategoryKind kind_of(std::string_view category_type) {
    return category_type == "one_shot" ? CategoryKind::one_shot : CategoryKind::duration;
}

WorkState state_named(std::string_view name) {
    if (name == "Working") return WorkState::Working;
    if (name == "OnBreak") return WorkState::OnBreak;
    if (name == "Finished") return WorkState::Finished;
    return WorkState::NotStarted;
}

bool CategoryClock::offers(std::string_view action) const { return std::ranges::find(actions, action) != actions.end(); }

std::vector<CategoryClock> clocks_at(const Published& published, Instant now) {
    // Never negative: if the system clock was set back after publication, the times stay at their
    // published values.
    const auto since = std::max(seconds{0}, duration_cast<seconds>(now - published.at));
    // Published moments are milliseconds since the system clock's epoch; a missing one stays
    // empty.
    const auto instant = [](std::optional<std::int64_t> ms) -> std::optional<Instant> {
        if (!ms) return std::nullopt;
        return Instant{duration_cast<Instant::duration>(milliseconds{*ms})};
    };
    std::vector<CategoryClock> clocks;
    clocks.reserve(published.state.categories.size());
    for (const auto& c : published.state.categories) {
        CategoryClock clock;
        clock.id = c.id;
        clock.name = c.name;
        clock.kind = kind_of(c.category_type);
        clock.state = state_named(c.state);
        clock.actions = c.actions;
        clock.session_start = instant(c.session_started_at);
        clock.break_start = instant(c.break_started_at);
        // Negative input counts as zero, and part seconds are cut off: 61999 ms gives 61 s.
        clock.worked = duration_cast<seconds>(milliseconds{std::max<std::int64_t>(0, c.worked_ms)});
        clock.today = duration_cast<seconds>(milliseconds{std::max<std::int64_t>(0, c.today_ms)});
        if (clock.state == WorkState::Working) {
            clock.worked += since;
            // For a carried session only the session's own time grows; the day's total stays as
            // published.
            if (!c.carried) clock.today += since;
        }
        // Measured from the break's start, not added to a published value. A start later than now
        // gives zero.
        if (clock.state == WorkState::OnBreak && clock.break_start)
            clock.on_break = std::max(seconds{0}, duration_cast<seconds>(std::max(now, published.at) - *clock.break_start));
        clocks.push_back(std::move(clock));
    }
    return clocks;
}

// Rounds down: 4980 seconds are 83 minutes, so 1 hour and 23 minutes, while 59 seconds give 0
// minutes. Negative durations also give 0.
std::string format_minutes(seconds duration) {
    const auto minutes_total = std::max<long long>(0, duration_cast<minutes>(duration).count());
    const long long h = minutes_total / 60;
    const long long m = minutes_total % 60;
    return h > 0 ? fmt::format(fmt::runtime(messages::kHoursMinutes), h, m)
                 : fmt::format(fmt::runtime(messages::kMinutes), m);
}

}  // namespace tarnwick::features::tray
