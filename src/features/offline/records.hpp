#pragma once
// The records of the offline queue: an action pressed while the record API could not be reached, kept on
// the device until it is on the service exactly once at the moment it was pressed, and the last answers read
// while online, kept so that a month stays readable offline.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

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

}  // namespace tarnwick::features::offline
