/*
 * Decides which reminders are due and builds their texts and buttons; showing them is left to the
 * caller. Running clocks and forgotten clock-outs share one ReminderLedger, keyed by category and
 * local day, so whichever check runs first uses up that category's reminder for the day. Both
 * checks mark the ledger as they go, so the caller must pass the same one each time. Notices about
 * sent entries bypass it.
 */
#include "features/reminders/reminders.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "features/reminders/messages.hpp"

namespace tarnwick::features::reminders {

using namespace std::chrono;

bool ReminderLedger::reminded(std::int64_t category_id, local_days day) const {
    auto it = last_.find(category_id);
    return it != last_.end() && it->second == day;
}

// Keeps one day per category: marking a new day overwrites the old one, which then no longer
// counts as reminded.
void ReminderLedger::mark(std::int64_t category_id, local_days day) { last_[category_id] = day; }

std::vector<std::int64_t> ReminderLedger::reminded_on(local_days day) const {
    std::vector<std::int64_t> ids;
    for (const auto& [id, last] : last_)
        if (last == day) ids.push_back(id);
    return ids;
}

namespace {

Reminder reminder_of(std::int64_t id, std::string title, Rule rule, std::string body, bool record_out) {
    Reminder r;
    r.category_id = id;
    r.rule = rule;
    r.title = std::move(title);
    r.body = std::move(body);
    if (record_out) r.actions.push_back({std::string(messages::kRecordOutKey), std::string(messages::kRecordOut)});
    r.actions.push_back({std::string(messages::kShowKey), std::string(messages::kShow)});
    return r;
}

// The button to record the end is added only if the clock currently offers "out"; the show button
// is there regardless.
Reminder reminder_of(const tray::CategoryClock& clock, Rule rule, std::string body) {
    return reminder_of(clock.id, fmt::format(fmt::runtime(messages::kTitle), clock.name), rule, std::move(body),
                       clock.offers("out"));
}

}  // namespace

std::vector<Reminder> due_reminders(const std::vector<tray::CategoryClock>& clocks, const Moment& now,
                                    const ReminderSettings& settings, ReminderLedger& ledger) {
    std::vector<Reminder> due;
    if (!settings.enabled) return due;
    // The day is cut from local time, so a category can be reminded again after local midnight.
    const local_days today = floor<days>(now.local);
    for (const auto& clock : clocks) {
        if (clock.kind != tray::CategoryKind::duration || clock.state != tray::WorkState::Working) continue;
        if (ledger.reminded(clock.id, today)) continue;
        std::optional<Reminder> reminder;
        if (settings.at) {
            const local_seconds at_local = today + *settings.at;
            // The instant of that wall-clock time today, by today's offset.
            const Instant at_instant = now.instant - (now.local - at_local);
            // With 20:00 set and the time now 21:30, a session begun at 19:00 is due, but one
            // begun at 20:00 or 21:00 is not, as it was started knowingly late. An unknown start
            // counts as due.
            if (now.local >= at_local && (!clock.session_start || *clock.session_start < at_instant)) {
                const auto hm = hh_mm_ss<minutes>(*settings.at);
                reminder = reminder_of(clock, Rule::at_time,
                                       fmt::format(fmt::runtime(messages::kAtTimeBody),
                                                   fmt::format("{:02}:{:02}", hm.hours().count(), hm.minutes().count()),
                                                   clock.name));
            }
        }
        // Tried only when the time-of-day rule gave nothing, so a clock yields one reminder at
        // most. The limit is inclusive: with 8 hours set, a 09:00 start is due from 17:00. An
        // unknown start never matches.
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

std::vector<Reminder> forgotten_reminders(const std::vector<tray::PublishedForgotten>& forgotten,
                                          const std::vector<tray::CategoryClock>& clocks, const Moment& now,
                                          const ReminderSettings& settings, ReminderLedger& ledger) {
    std::vector<Reminder> due;
    if (!settings.enabled) return due;
    const local_days today = floor<days>(now.local);
    for (const auto& f : forgotten) {
        if (ledger.reminded(f.category_id, today)) continue;
        auto clock = std::ranges::find(clocks, f.category_id, &tray::CategoryClock::id);
        // The category may have no clock in the list; the end check must come first, and the
        // reminder then has only the show button.
        const bool record_out = clock != clocks.end() && clock->offers("out");
        due.push_back(reminder_of(f.category_id, fmt::format(fmt::runtime(messages::kForgottenTitle), f.category_name),
                                  Rule::forgotten, f.text, record_out));
        // Marking inside the loop also skips a second forgotten entry of the same category in this
        // list.
        ledger.mark(f.category_id, today);
    }
    return due;
}

// Uses category id 0 because the notice belongs to no category, and no ledger, so it can appear
// several times a day.
std::optional<Reminder> sent_reminder(std::int64_t sent, const ReminderSettings& settings) {
    if (!settings.enabled || sent <= 0) return std::nullopt;
    return reminder_of(0, std::string(messages::kEntriesSentTitle), Rule::entries_sent,
                       fmt::format(fmt::runtime(messages::kEntriesSentBody), sent), false);
}

}  // namespace tarnwick::features::reminders
