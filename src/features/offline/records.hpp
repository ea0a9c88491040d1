#pragma once
// The records of the offline queue: an action pressed while the record API could not be reached, kept on
// the device until it is on the service exactly once at the moment it was pressed, and the last answers read
// while online, kept so that a month stays readable offline; then the commands' arguments and answers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/category/records.hpp"
#include "features/record/records.hpp"
#include "platform/json.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::offline {

using Instant = std::chrono::system_clock::time_point;

// Where an entry is on its way to the service. Each step's state is stored before the step is taken, so that
// after a crash the entry says what may already have happened:
//   waiting     nothing sent (or a send is known not to have arrived)
//   sending     the POST may have been sent; whether the service stored it is not known
//   sent        the service stored it and answered; its record is not yet identified
//   needs_time  its record is identified (and claimed); the moment pressed is not yet written to it
//   done        the record is on the service at the moment pressed
//   refused     the service refused it; `message` holds the service's words
enum class State { waiting, sending, sent, needs_time, done, refused };

// The names kept in the database and shown to callers: "waiting", "sending", "sent", "needs_time", "done",
// "refused".
std::string_view state_name(State state);
std::optional<State> state_named(std::string_view name);
// Waiting for the service in some way: everything but done and refused.
bool unfinished(State state);

// A calendar month as the record API's history takes it.
struct Month {
    int year = 0;
    unsigned month = 0;  // 1-12
    bool operator==(const Month&) const = default;
    auto operator<=>(const Month&) const = default;
};

// The category as it was when the action was pressed: the list shows it even if the category is renamed or
// deleted before the entry is sent.
struct CategorySnapshot {
    std::int64_t id = 0;
    std::string name;
    std::string type;  // "duration" or "one_shot"
    std::optional<std::string> color;
    std::optional<std::string> unit;
};

// What the user pressed, as `record` would have sent it, with the moment of the press.
struct Press {
    std::string user_id;  // the signed-in user who pressed it; only that user's session sends it
    CategorySnapshot category;
    std::string action;  // "in", "break", "back", "out" or "log"
    std::string memo;
    std::optional<double> value;
    std::optional<std::string> slack_user_id;
    std::string pressed_at;  // RFC 3339 with the offset of the press ("2025-03-01T09:30:00+09:00")
};

struct Entry {
    std::int64_t id = 0;  // local id, in the order the actions were pressed
    Press press;
    State state = State::waiting;
    int attempts = 0;                       // failed tries since it last moved forward; the backoff grows with it
    std::optional<Instant> next_attempt_at;  // not tried again before this (no value: at once)
    // refused: the service's message; otherwise the last failure, for the list.
    std::optional<std::string> message;
    // The record on the service this entry became (claimed: no other entry may take it).
    std::optional<std::int64_t> record_id;
    // From the POST's answer ("sent"): the record's creation stamp and date. A success that carried no
    // record leaves them empty.
    std::optional<std::string> created_at;
    std::optional<std::string> record_date;
    // Noted just before the POST ("sending"): the months its record may land in, and the ids of the records
    // of the same category and action already there, so that a record found later that is not among them is
    // this entry's.
    std::vector<Month> months;
    std::vector<std::int64_t> known_ids;
    std::string queued_at;  // when it was kept (RFC 3339, UTC)
};

// The last successful answer of a read, with the moment it was read (RFC 3339, UTC).
struct Kept {
    Json answer;
    std::string read_at;
};

// --- arguments -----------------------------------------------------------------------------------------------

// queue_offline_record: what `record` would have sent, the category as the screen showed it, and the moment
// of the press (RFC 3339 with its offset, the page's clock: the first press of the dialog's button).
struct QueueArgs {
    std::int64_t category_id = 0;
    std::string category_name;
    std::string category_type;
    std::optional<std::string> category_color;
    std::optional<std::string> unit;
    std::string action;
    std::optional<std::string> memo;
    std::optional<double> value;
    std::optional<std::string> slack_user_id;
    std::string pressed_at;
};
constexpr auto describe(json::Of<QueueArgs>) {
    using R = QueueArgs;
    return json::record<R>("QueueArgs", json::Absent::left_out,
                           json::field("categoryId", &R::category_id),
                           json::field("categoryName", &R::category_name),
                           json::field("categoryType", &R::category_type),
                           json::field("categoryColor", &R::category_color),
                           json::field("unit", &R::unit),
                           json::field("action", &R::action),
                           json::field("memo", &R::memo),
                           json::field("value", &R::value),
                           json::field("slackUserId", &R::slack_user_id),
                           json::field("pressedAt", &R::pressed_at));
}

// discard_offline_record, resend_offline_record: the entry's local id.
struct EntryArgs {
    std::int64_t id = 0;
};
constexpr auto describe(json::Of<EntryArgs>) {
    using R = EntryArgs;
    return json::record<R>("EntryArgs", json::Absent::left_out,
                           json::field("id", &R::id));
}

// send_offline_queue: `now` sends the entries waiting out a backoff too ("今すぐ送信", the network back).
struct SendArgs {
    std::optional<bool> now;
};
constexpr auto describe(json::Of<SendArgs>) {
    using R = SendArgs;
    return json::record<R>("SendArgs", json::Absent::left_out,
                           json::field("now", &R::now));
}

// get_cached_record_history: the month, as get_record_history takes it.
struct CachedMonthArgs {
    std::int32_t year = 0;
    std::int32_t month = 0;
};
constexpr auto describe(json::Of<CachedMonthArgs>) {
    using R = CachedMonthArgs;
    return json::record<R>("CachedMonthArgs", json::Absent::left_out,
                           json::field("year", &R::year),
                           json::field("month", &R::month));
}

// --- answers -------------------------------------------------------------------------------------------------

// One entry as the list, the time clock and the history show it. `state` is one of the names of State.
struct OfflineEntry {
    std::int64_t id = 0;
    std::int64_t category_id = 0;
    std::string category_name;
    std::string category_type;
    std::optional<std::string> category_color;
    std::optional<std::string> unit;
    std::string action;
    std::string memo;
    std::optional<double> value;
    std::string pressed_at;
    std::string state;
    std::int64_t attempts = 0;
    std::optional<std::string> message;
    // The record on the service it already became (on its way, its time not yet written): a month read
    // that holds it shows it in the entry's place.
    std::optional<std::int64_t> record_id;
    std::string queued_at;
};
constexpr auto describe(json::Of<OfflineEntry>) {
    using R = OfflineEntry;
    return json::record<R>("OfflineEntry", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("category_id", &R::category_id),
                           json::field("category_name", &R::category_name),
                           json::field("category_type", &R::category_type),
                           json::field("category_color", &R::category_color),
                           json::field("unit", &R::unit),
                           json::field("action", &R::action),
                           json::field("memo", &R::memo),
                           json::field("value", &R::value),
                           json::field("pressed_at", &R::pressed_at),
                           json::field("state", &R::state),
                           json::field("attempts", &R::attempts),
                           json::field("message", &R::message),
                           json::field("record_id", &R::record_id),
                           json::field("queued_at", &R::queued_at));
}

// get_offline_queue: the signed-in user's entries not yet on the service (waiting, on their way, or refused),
// oldest first. `available` false: the queue cannot be used (`error` says why); recording online goes on.
// `moved_aside`: once, the name a damaged database file was moved aside to.
struct OfflineQueue {
    bool available = true;
    std::vector<OfflineEntry> entries;
    std::int64_t unsent = 0;  // the entries still on their way (all but the refused ones)
    std::optional<std::string> moved_aside;
    std::optional<std::string> error;
};
constexpr auto describe(json::Of<OfflineQueue>) {
    using R = OfflineQueue;
    return json::record<R>("OfflineQueue", json::Absent::null,
                           json::field("available", &R::available),
                           json::field("entries", &R::entries),
                           json::field("unsent", &R::unsent),
                           json::field("moved_aside", &R::moved_aside),
                           json::field("error", &R::error));
}

// send_offline_queue: whether a send started now (false: one runs, and goes once more when it ends; or
// nobody is signed in), and how many entries wait. Its outcome comes with "offline-queue-changed".
struct SendStarted {
    bool started = false;
    std::int64_t unsent = 0;
};
constexpr auto describe(json::Of<SendStarted>) {
    using R = SendStarted;
    return json::record<R>("SendStarted", json::Absent::null,
                           json::field("started", &R::started),
                           json::field("unsent", &R::unsent));
}

// discard_offline_record, resend_offline_record.
struct EntryChange {
    bool success = false;
    std::string message;
};
constexpr auto describe(json::Of<EntryChange>) {
    using R = EntryChange;
    return json::record<R>("EntryChange", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("message", &R::message));
}

// get_cached_record_history: the month's last answer read online and when (RFC 3339, UTC); `found` false
// when none is kept.
struct CachedHistory {
    bool found = false;
    std::optional<std::string> read_at;
    std::optional<std::vector<record::HistoryRecord>> records;
};
constexpr auto describe(json::Of<CachedHistory>) {
    using R = CachedHistory;
    return json::record<R>("CachedHistory", json::Absent::null,
                           json::field("found", &R::found),
                           json::field("read_at", &R::read_at),
                           json::field("records", &R::records));
}

// get_cached_categories: the category list's last answer read online.
struct CachedCategories {
    bool found = false;
    std::optional<std::string> read_at;
    std::optional<std::vector<category::Category>> categories;
};
constexpr auto describe(json::Of<CachedCategories>) {
    using R = CachedCategories;
    return json::record<R>("CachedCategories", json::Absent::null,
                           json::field("found", &R::found),
                           json::field("read_at", &R::read_at),
                           json::field("categories", &R::categories));
}

// The event "offline-queue-changed": why the entries changed ("queued", "sent", "discarded", "resent") and,
// after a send, what it did.
struct QueueChanged {
    std::string reason;
    std::int64_t sent = 0;
    std::int64_t refused = 0;
    std::int64_t unsent = 0;
};
constexpr auto describe(json::Of<QueueChanged>) {
    using R = QueueChanged;
    return json::record<R>("QueueChanged", json::Absent::null,
                           json::field("reason", &R::reason),
                           json::field("sent", &R::sent),
                           json::field("refused", &R::refused),
                           json::field("unsent", &R::unsent));
}

// What the list shows of an entry.
OfflineEntry shown(const Entry& entry);

}  // namespace tarnwick::features::offline
