#pragma once
// Sends one user's waiting entries to the record API, each exactly once and at the moment it was pressed,
// whatever happens in between: a crash, a lost reply, a service that refuses or is down.
//
// Oldest first, one request at a time. For each entry, its state is stored before each step (see State):
//   waiting     note the ids of its category's records of that action in the months it may land in, store
//               "sending", POST "desktop/record" (no time: the service stamps the record);
//   sent        find the record in its month's history — the POST's answer carries no id, so by the answer's
//               created_at, category and action, never one another entry has claimed — and store its id
//               ("needs_time"), which claims it;
//   needs_time  PUT "desktop/record/{id}" with the moment pressed as datetime and the same category, action,
//               memo and value, then store "done".
// An entry found "sending" (the program stopped during the POST, or its answer was lost) is looked for in
// its months first: a record of its category and action that was not there before and that no entry has
// claimed is its record; with none, the POST never arrived and the entry is sent again.
//
// Waiting entries go in batches (plan::batch): the month is read once, each entry stored "sending" and
// posted in turn, then each found in one read made after the last POST and timed. A category's entries
// of one action may share a batch; those of another action wait for the next one. The order rule sees to
// what a kill leaves: the older of two "sent" or "sending" entries of a category claims its record first.
// A step's state that no request follows at once is stored with the next one, in one commit: every state
// is stored before the next POST or read, "sending" before its POST (a discarded entry is never sent) and
// "needs_time" before its PUT. Only "done" may wait past later PUTs (to the batch's end): a PUT sent again
// after a kill writes the same values again and makes no record.
//
// Failures: 401/403 end the run ("signed_out"), entries kept as they are; the caller starts no run for this
// user until the user has signed in again. Any other 4xx (or success false) marks that entry refused with the
// service's message, and the run goes on. A 5xx marks it to be tried again after a backoff and the run goes
// on with the other categories; no answer at all does the same and ends the run ("offline"), since every
// other entry would wait for the same network. A waiting entry holds back the later entries of its category
// (an "out" never reaches the service before its "in"), never those of other categories (plan::next).
//
// One run at a time per queue, across threads and programs (Store::lock_sending). Only the given user's
// entries are sent: the caller passes the user whose bearer token the backend sends with.
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "features/offline/backend.hpp"
#include "features/offline/records.hpp"
#include "features/offline/store.hpp"
#include "platform/clock.hpp"

namespace tarnwick::features::offline {

struct SendOptions {
    // "Send now": entries waiting out a backoff go too (each is still tried at most once per run).
    bool ignore_backoff = false;
    // Asked between steps (at logout, or when the program ends).
    std::stop_token stop = {};
};

struct SendReport {
    enum class Ended {
        finished,     // nothing of the user's is left to send
        backing_off,  // what is left waits out a backoff, until next_attempt_at
        offline,      // the service could not be reached; what is left is kept
        signed_out,   // 401/403: start no run until the user signs in again
        stopped,      // the stop token asked
        store_failed, // the queue could not be read or written; detail says why
    };
    Ended ended = Ended::finished;
    int sent = 0;     // entries done in this run
    int refused = 0;  // entries refused in this run
    std::int64_t left = 0;                  // the user's unfinished entries at the end
    std::optional<Instant> next_attempt_at;  // when the first of them is due again
    std::string detail;                      // the failure's text, when the run ended on one
};

// One run at a time per Sender (it keeps the run's report and reads); make one per run or per thread.
class Sender {
public:
    // `random_unit` draws from [0, 1) for the backoff's jitter; without one a seeded generator does.
    Sender(Store& store, Backend& backend, const platform::Clock& clock, std::function<double()> random_unit = {});

    SendReport run(const std::string& user_id, const SendOptions& options = {});

private:
    struct Step;
    Step step(Entry& entry);
    Step take_waiting(Entry& entry);
    Step post(Entry& entry, const std::vector<Month>& months, const std::vector<MonthRecord>& before);
    Step resolve_sending(Entry& entry);
    Step find_sent(Entry& entry);
    Step write_time(Entry& entry);
    Step commit(Entry& entry, State from);
    Step refuse(Entry& entry, State from, std::string message);
    // Stores the steps kept back since the last request, in one commit: what each came to (Store::advance).
    Outcome<std::vector<bool>> save();
    // The records claimed by the user's entries, those of steps not stored yet too.
    Outcome<std::set<std::int64_t>> claimed(const std::string& user_id);
    std::expected<std::vector<MonthRecord>, Step> read_months(const std::vector<Month>& months, bool may_reuse);

    Store& store_;
    Backend& backend_;
    const platform::Clock& clock_;
    std::function<double()> random_unit_;
    // Months read in this run since its last POST, by month: every record posted so far is in them, and
    // they were all there before the next POST.
    std::vector<std::pair<Month, std::vector<MonthRecord>>> read_since_post_;
    // Steps taken and not stored yet; stored before the next request.
    std::vector<Store::Step> unsaved_;
    SendReport report_;
};

}  // namespace tarnwick::features::offline
