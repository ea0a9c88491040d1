#include "features/tray/clock.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "features/tray/messages.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::tray {

using namespace std::chrono;

WorkState state_for_action(std::string_view action) {
    if (action == "in" || action == "back") return WorkState::Working;
    if (action == "break") return WorkState::OnBreak;
    if (action == "out") return WorkState::Finished;
    return WorkState::NotStarted;
}

CategoryKind kind_of(std::string_view category_type) {
    return category_type == "one_shot" ? CategoryKind::one_shot : CategoryKind::duration;
}

namespace {

struct Timed {
    const DayRecord* record;
    std::optional<Instant> at;
};

// Instants first, in order; text that cannot be read after them, by text. Offsets differ between records the
// service wrote and records edited by hand, so the text alone would misorder them.
bool earlier(const Timed& a, const Timed& b) {
    if (a.at && b.at) return *a.at < *b.at;
    if (a.at.has_value() != b.at.has_value()) return a.at.has_value();
    return a.record->datetime < b.record->datetime;
}

// Walks one category's records of the day, oldest first, keeping the running session's account.
struct Session {
    WorkState state = WorkState::NotStarted;
    std::optional<Instant> start;
    std::optional<Instant> since;
    std::optional<Instant> working_from;  // the running stretch of work, between "in"/"back" and now
    seconds worked{0};
    bool timed = false;

    void apply(const Timed& t) {
        const std::string& action = t.record->action;
        if (action == "in") {
            begin(t.at);
            open_stretch(t.at);
        } else if (action == "break" || action == "back") {
            if (state == WorkState::Working) {
                close_stretch(t.at);
            } else if (state != WorkState::OnBreak) {
                // Nothing opened this session today (it began on an earlier day): its start is unknown and
                // only today's work is counted.
                begin(std::nullopt);
            }
            if (action == "back") open_stretch(t.at);
        } else {
            *this = Session{};
        }
        state = state_for_action(action);
        since = t.at;
    }

    void begin(std::optional<Instant> session_start) {
        start = session_start;
        worked = seconds{0};
        timed = true;
        working_from.reset();
    }

    void open_stretch(std::optional<Instant> at) {
        working_from = at;
        if (!at) timed = false;
    }

    // Ends the stretch of work running since "in" or "back" at `at` and adds it to the session.
    void close_stretch(std::optional<Instant> at) {
        if (working_from && at)
            worked += std::max(seconds{0}, duration_cast<seconds>(*at - *working_from));
        else
            timed = false;
        working_from.reset();
    }
};

}  // namespace

std::vector<CategoryClock> derive_clocks(const std::vector<Category>& categories, const std::vector<DayRecord>& records,
                                         std::string_view today, Instant now) {
    std::vector<Timed> todays;
    for (const auto& r : records) {
        if (r.date != today || !r.category_id) continue;
        auto at = rfc3339::parse(r.datetime);
        todays.push_back({&r, at ? std::optional<Instant>(*at) : std::nullopt});
    }
    std::stable_sort(todays.begin(), todays.end(), earlier);

    std::map<std::int64_t, Session> sessions;
    for (const auto& t : todays) sessions[*t.record->category_id].apply(t);

    std::vector<CategoryClock> clocks;
    clocks.reserve(categories.size());
    for (const auto& c : categories) {
        CategoryClock clock;
        clock.id = c.id;
        clock.name = c.name;
        clock.kind = c.kind;
        if (auto s = sessions.find(c.id); s != sessions.end()) {
            Session session = s->second;
            if (session.state == WorkState::Working) session.close_stretch(now);
            clock.state = session.state;
            clock.state_since = session.since;
            if (session.state == WorkState::Working || session.state == WorkState::OnBreak) {
                clock.session_start = session.start;
                clock.session_worked = session.worked;
                clock.timed = session.timed;
            }
        }
        clocks.push_back(std::move(clock));
    }
    return clocks;
}

std::string format_minutes(seconds duration) {
    const auto minutes_total = std::max<long long>(0, duration_cast<minutes>(duration).count());
    const long long h = minutes_total / 60;
    const long long m = minutes_total % 60;
    return h > 0 ? fmt::format(fmt::runtime(messages::kHoursMinutes), h, m)
                 : fmt::format(fmt::runtime(messages::kMinutes), m);
}

}  // namespace tarnwick::features::tray
