#pragma once
// Reminders for a clock left running: a duration category still working at a time of day (a late evening) or
// after a number of hours (a forgotten "終了"), and, at start, the sessions the time clock lists as forgotten
// clock-outs; and the news that actions kept on the device while offline have reached the service. Pure decisions on the clocks and the moment the caller gives; the window program shows them as
// desktop notifications (platform/desktop/notifications) and runs their actions.
//
// A category is reminded of at most once a (local) day, whichever rule came first; the ledger that remembers
// it is the caller's, so that it can outlive the process (features/reminders/ledger keeps it in a file). All
// reminders can be switched off, and each rule on its own.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "features/tray/clock.hpp"

namespace tarnwick::features::reminders {

using Instant = std::chrono::system_clock::time_point;

struct ReminderSettings {
    bool enabled = true;
    // The time of day after which a category still working is reminded of (minutes after local midnight).
    std::optional<std::chrono::minutes> at = std::chrono::hours{20};
    // The length of a session after which it is reminded of.
    std::optional<std::chrono::hours> after = std::chrono::hours{10};
};

// Now, as an instant and as the local wall clock reads it (platform/desktop/local_time).
struct Moment {
    Instant instant;
    std::chrono::local_seconds local;
};

enum class Rule { at_time, long_session, forgotten, entries_sent };

struct ReminderAction {
    std::string key;    // "record-out": record "out" for the category; "show": show the window
    std::string label;  // "終了を記録", "表示"
};

struct Reminder {
    std::int64_t category_id = 0;  // 0: of no category (entries_sent)
    Rule rule = Rule::at_time;
    std::string title;
    std::string body;
    std::vector<ReminderAction> actions;
};

// The local day on which each category was last reminded of: one user's (categories are the user's own).
class ReminderLedger {
public:
    bool reminded(std::int64_t category_id, std::chrono::local_days day) const;
    void mark(std::int64_t category_id, std::chrono::local_days day);
    // The categories reminded of on `day`, in ascending order.
    std::vector<std::int64_t> reminded_on(std::chrono::local_days day) const;

private:
    std::map<std::int64_t, std::chrono::local_days> last_;
};

// The reminders due now, in the clocks' order, each marked in the ledger. A working duration category is due:
//  - at_time: once the local time is at or past `at` today and its session began before that time (one
//    started later, as an evening shift, is not reminded of by this rule; one whose start is unknown began on
//    an earlier day, so before it);
//  - long_session: once its session has lasted `after` (its start must be known).
// A category on a break is not reminded of: "終了" is not what its state offers.
std::vector<Reminder> due_reminders(const std::vector<tray::CategoryClock>& clocks, const Moment& now,
                                    const ReminderSettings& settings, ReminderLedger& ledger);

// The forgotten clock-outs the time clock lists, one reminder each (the oldest of a category when it has
// several), for the categories not reminded of today; each marked in the ledger. Its text is the time
// clock's notice. "終了を記録" is offered only while the category's buttons offer "終了" (a session on a break,
// or one already ended by a new "in", offers something else): elsewhere "表示" alone.
std::vector<Reminder> forgotten_reminders(const std::vector<tray::PublishedForgotten>& forgotten,
                                          const std::vector<tray::CategoryClock>& clocks, const Moment& now,
                                          const ReminderSettings& settings, ReminderLedger& ledger);

// A send of the offline queue delivered `sent` entries: one reminder saying how many, with "表示" (nothing of a
// category to end). Each send that delivered any is news of its own, so the once-a-day rule of the categories
// does not apply; switched off with the others, and none for a send that delivered nothing.
std::optional<Reminder> sent_reminder(std::int64_t sent, const ReminderSettings& settings);

}  // namespace tarnwick::features::reminders
