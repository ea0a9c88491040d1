#pragma once
// The sender's decisions, apart from the database and the network: which entry goes next, how long a failed
// one waits, which months a new record may land in and which record of a month an entry became.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "features/offline/backend.hpp"
#include "features/offline/records.hpp"

namespace tarnwick::features::offline::plan {

// The entry to work on next, of `pending` (one user's unfinished entries, oldest first): the oldest one that
// is due and has no earlier unfinished entry of its category. An entry that waits (out a backoff, or because
// it failed in this run: `failed_in_this_run`) holds back the later entries of its category, so that an "out"
// never reaches the service before its "in"; it never holds back other categories. A refused entry holds back
// nothing: refusal is final, the user sees it with the service's message, and every record gets the moment
// pressed, so the month reads in the right order even if the user sends it again later. `ignore_backoff`
// ("send now") makes every entry due that has not failed in this run.
const Entry* next(const std::vector<Entry>& pending, Instant now, bool ignore_backoff,
                  const std::set<std::int64_t>& failed_in_this_run = {});

// The entries that go out together, oldest first: the one `next` gives and, when it is waiting, the waiting
// entries that `next` would give after it, as long as each is of a category the batch does not hold yet or of
// the same action as that category's entries in it, up to `at_most`. Their POSTs go one after the other and
// one read of the month then finds all of them: the records of one category and action are told apart by
// their creation stamps, then by memo and value, then by age, and the order rule still makes the older one
// claim first. A category's actions of different kinds (an "in", then its "out") never share a batch: each
// transition is posted only once the one before it carries its moment. The first entry that cannot join ends
// the batch, so that the service sees the presses in the order they were made.
std::vector<const Entry*> batch(const std::vector<Entry>& pending, Instant now, bool ignore_backoff,
                                const std::set<std::int64_t>& failed_in_this_run, std::size_t at_most);

// The earliest moment one of the entries will be due; no value when none waits for a moment.
std::optional<Instant> next_due(const std::vector<Entry>& pending);

inline constexpr std::chrono::milliseconds kFirstBackoff{5000};
inline constexpr std::chrono::milliseconds kMaxBackoff{300000};

// The wait after the n-th failed try in a row: 5 s doubled for each further failure, at most 5 minutes,
// times a factor from 0.5 to 1 drawn from `random_unit` (in [0, 1)), so that clients that lost the service
// together do not come back together.
std::chrono::milliseconds backoff(int failures, double random_unit);

// The months a record stored at `now` may be dated in: the service dates records in its own time zone, which
// may be anywhere from UTC-12 to UTC+14. One month, or two near a month's end.
std::vector<Month> landing_months(Instant now);

// The month of a date text "YYYY-MM-DD" (anything may follow the day).
std::optional<Month> month_of(std::string_view date);

// The ids of the records with the entry's category and action: what was there before its POST.
std::vector<std::int64_t> same_kind_ids(const Entry& entry, const std::vector<MonthRecord>& records);

// The record the entry became, of a month's records. It has the entry's category and action, is not claimed
// by any entry (`claimed`), was not there before the POST (`entry.known_ids`) and, when the POST's answer gave
// one, has its creation stamp (compared as instants). Of several, the one with the entry's memo and value
// wins, then one not edited yet (its datetime still its creation stamp), then the oldest.
std::optional<std::int64_t> find_record(const Entry& entry, const std::vector<MonthRecord>& records,
                                        const std::set<std::int64_t>& claimed);

}  // namespace tarnwick::features::offline::plan
