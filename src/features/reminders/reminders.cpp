#include "features/reminders/reminders.hpp"

#include <fmt/format.h>

#include "features/reminders/messages.hpp"

namespace tarnwick::features::reminders {

using namespace std::chrono;

bool ReminderLedger::reminded(std::int64_t category_id, local_days day) const {
    auto it = last_.find(category_id);
    return it != last_.end() && it->second == day;
}

void ReminderLedger::mark(std::int64_t category_id, local_days day) { last_[category_id] = day; }

namespace {

Reminder reminder_of(const tray::CategoryClock& clock, Rule rule, std::string body) {
    Reminder r;
    r.category_id = clock.id;
    r.rule = rule;
    r.title = fmt::format(fmt::runtime(messages::kTitle), clock.name);
    r.body = std::move(body);
    r.actions = {{std::string(messages::kRecordOutKey), std::string(messages::kRecordOut)},
                 {std::string(messages::kShowKey), std::string(messages::kShow)}};
    return r;
}

}  // namespace

std::vector<Reminder> due_reminders(const std::vector<tray::CategoryClock>& clocks, const Moment& now,
                                    const ReminderSettings& settings, ReminderLedger& ledger) {
    std::vector<Reminder> due;
    if (!settings.enabled) return due;
    const local_days today = floor<days>(now.local);
    for (const auto& clock : clocks) {
        if (clock.kind != tray::CategoryKind::duration || clock.state != tray::WorkState::Working) continue;
        if (ledger.reminded(clock.id, today)) continue;
        std::optional<Reminder> reminder;
        if (settings.at) {
            const local_seconds at_local = today + *settings.at;
            // The instant of that wall-clock time today, by today's offset.
            const Instant at_instant = now.instant - (now.local - at_local);
            if (now.local >= at_local && (!clock.session_start || *clock.session_start < at_instant)) {
                const auto hm = hh_mm_ss<minutes>(*settings.at);
                reminder = reminder_of(clock, Rule::at_time,
                                       fmt::format(fmt::runtime(messages::kAtTimeBody),
                                                   fmt::format("{:02}:{:02}", hm.hours().count(), hm.minutes().count()),
                                                   clock.name));
            }
        }
        if (!reminder && settings.after && clock.session_start && now.instant - *clock.session_start >= *settings.after) {
            reminder = reminder_of(clock, Rule::long_session,
                                   fmt::format(fmt::runtime(messages::kLongSessionBody), clock.name, settings.after->count()));
        }
        if (!reminder) continue;
        ledger.mark(clock.id, today);
        due.push_back(std::move(*reminder));
    }
    return due;
}

}  // namespace tarnwick::features::reminders
