#include "features/offline/sender.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "features/offline/messages.hpp"
#include "features/offline/plan.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::offline {

namespace {

namespace msg = messages;
constexpr std::string_view T = msg::kSenderTarget;

// A record the POST stored but no month shows is looked for this many times (with the backoff between)
// before the entry is given up as refused, so that it stops holding back its category: most likely the
// user deleted it on the service meanwhile.
constexpr int kLookupsBeforeGivingUp = 10;

// Waiting entries posted before one read finds them all.
constexpr std::size_t kBatch = 25;

// The state every entry's step leaves for the next one: progress clears its failures.
bool is_progress(State s) { return s == State::sent || s == State::needs_time || s == State::done; }

}  // namespace

struct Sender::Step {
    enum class Is {
        advanced,      // stored a new state (or found the entry gone): look at the queue again
        failed,        // a request failed; `failure` says how
        store_failed,  // the queue could not be written; `detail` says why
    } is = Is::advanced;
    Failure failure = {};
    std::string detail = {};
    bool stored = true;  // advanced: false when the entry was changed meanwhile (a discard) and nothing was stored
};

Sender::Sender(Store& store, Backend& backend, const platform::Clock& clock, std::function<double()> random_unit)
    : store_(store), backend_(backend), clock_(clock), random_unit_(std::move(random_unit)) {
    if (!random_unit_) {
        auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
        random_unit_ = [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
    }
}

SendReport Sender::run(const std::string& user_id, const SendOptions& options) {
    report_ = {};
    read_since_post_.clear();
    unsaved_.clear();
    auto end = [&](SendReport::Ended ended, std::string detail = {}) {
        if (auto saved = save(); !saved && ended != SendReport::Ended::store_failed) {
            ended = SendReport::Ended::store_failed;
            detail = saved.error();
        }
        report_.ended = ended;
        report_.detail = std::move(detail);
        if (auto left = store_.unfinished_entries(user_id)) {
            report_.left = static_cast<std::int64_t>(left->size());
            report_.next_attempt_at = plan::next_due(*left);
        }
        if (report_.sent || report_.refused) log::info(T, msg::kSendEnded, report_.sent, report_.refused, report_.left);
        return report_;
    };

    auto lock = store_.lock_sending();
    if (!lock) return end(SendReport::Ended::store_failed, lock.error());
    std::set<std::int64_t> failed_in_this_run;
    // The entry stays in the state its step left it in; only the time of its next try moves. A run that
    // must end says how.
    auto failed = [&](Entry& entry, const Failure& failure) -> std::optional<SendReport> {
        if (failure.kind == Failure::Kind::signed_out) {
            log::warn(T, msg::kSignedOut, failure.message);
            return end(SendReport::Ended::signed_out, failure.message);
        }
        entry.attempts += 1;
        const auto wait = plan::backoff(entry.attempts, random_unit_());
        entry.next_attempt_at = clock_.now() + wait;
        entry.message = failure.message;
        unsaved_.push_back({entry, entry.state});
        log::warn(T, msg::kRetry, wait.count(), entry.id, failure.message);
        failed_in_this_run.insert(entry.id);
        if (failure.kind == Failure::Kind::network) {
            log::warn(T, msg::kOffline, failure.message);
            return end(SendReport::Ended::offline, failure.message);
        }
        return std::nullopt;
    };
    bool announced = false;
    for (;;) {
        // The queue as stored: what was kept back goes first.
        if (auto saved = save(); !saved) return end(SendReport::Ended::store_failed, saved.error());
        auto pending = store_.unfinished_entries(user_id);
        if (!pending) return end(SendReport::Ended::store_failed, pending.error());
        if (!announced && !pending->empty()) log::info(T, msg::kSendStart, pending->size());
        announced = true;
        std::vector<Entry> batch;
        for (const Entry* e : plan::batch(*pending, clock_.now(), options.ignore_backoff, failed_in_this_run, kBatch))
            batch.push_back(*e);
        if (batch.empty()) return end(pending->empty() ? SendReport::Ended::finished : SendReport::Ended::backing_off);

        // Waiting entries are posted one after the other, each noting what its month held before the first.
        std::vector<bool> goes_on(batch.size(), true);
        if (batch.front().state == State::waiting) {
            if (options.stop.stop_requested()) return end(SendReport::Ended::stopped);
            const auto months = plan::landing_months(clock_.now());
            auto before = read_months(months, true);
            if (!before) {
                if (before.error().is == Step::Is::store_failed)
                    return end(SendReport::Ended::store_failed, before.error().detail);
                if (auto ended = failed(batch.front(), before.error().failure)) return *ended;
                continue;
            }
            std::set<std::int64_t> held_categories;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                Entry& entry = batch[i];
                // After a failure its category's later entries wait; past a month's end the months are read again.
                if (held_categories.contains(entry.press.category.id) || plan::landing_months(clock_.now()) != months) {
                    goes_on[i] = false;
                    continue;
                }
                if (options.stop.stop_requested()) return end(SendReport::Ended::stopped);
                const Step step = post(entry, months, *before);
                if (step.is == Step::Is::store_failed) return end(SendReport::Ended::store_failed, step.detail);
                if (step.is == Step::Is::failed) {
                    goes_on[i] = false;
                    held_categories.insert(entry.press.category.id);
                    if (auto ended = failed(entry, step.failure)) return *ended;
                } else if (!step.stored) {
                    goes_on[i] = false;
                }
            }
        }
        // Then each is found, all of them in the read made after the last POST, so that their claims are
        // stored in one commit; then each goes through its further steps to the end, in the same order.
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!goes_on[i] || batch[i].state != State::sent) continue;
            if (options.stop.stop_requested()) return end(SendReport::Ended::stopped);
            const Step step = find_sent(batch[i]);
            if (step.is == Step::Is::store_failed) return end(SendReport::Ended::store_failed, step.detail);
            if (step.is == Step::Is::failed) {
                goes_on[i] = false;
                if (auto ended = failed(batch[i], step.failure)) return *ended;
            }
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!goes_on[i]) continue;
            Entry& entry = batch[i];
            Step step;
            while (unfinished(entry.state)) {
                if (options.stop.stop_requested()) return end(SendReport::Ended::stopped);
                step = this->step(entry);
                if (step.is != Step::Is::advanced || !step.stored) break;
            }
            if (step.is == Step::Is::store_failed) return end(SendReport::Ended::store_failed, step.detail);
            if (step.is == Step::Is::failed)
                if (auto ended = failed(entry, step.failure)) return *ended;
        }
    }
}

Sender::Step Sender::step(Entry& entry) {
    switch (entry.state) {
        case State::waiting: return take_waiting(entry);
        case State::sending: return resolve_sending(entry);
        case State::sent: return find_sent(entry);
        case State::needs_time: return write_time(entry);
        case State::done:
        case State::refused: break;
    }
    return {.stored = false};
}

// Stores the entry as it now is, if it is still in `from`. Progress clears its failures.
Sender::Step Sender::commit(Entry& entry, State from) {
    if (is_progress(entry.state)) {
        entry.attempts = 0;
        entry.next_attempt_at.reset();
        entry.message.reset();
    }
    if (entry.state == State::refused) entry.next_attempt_at.reset();
    // Kept back until the next request that needs it stored (or the run's end), so that steps with no such
    // request between them share one commit. An entry past "waiting" cannot be discarded meanwhile.
    unsaved_.push_back({entry, from});
    return {};
}

Outcome<std::vector<bool>> Sender::save() {
    if (unsaved_.empty()) return std::vector<bool>{};
    auto stored = store_.advance_all(unsaved_);
    unsaved_.clear();
    return stored;
}

Outcome<std::set<std::int64_t>> Sender::claimed(const std::string& user_id) {
    auto ids = store_.claimed_ids(user_id);
    if (!ids) return std::unexpected(ids.error());
    std::set<std::int64_t> out(ids->begin(), ids->end());
    for (const auto& s : unsaved_)
        if (s.entry.record_id && s.entry.press.user_id == user_id) out.insert(*s.entry.record_id);
    return out;
}

// Final: the entry keeps the service's words and holds nothing back any more.
Sender::Step Sender::refuse(Entry& entry, State from, std::string message) {
    log::warn(T, msg::kRefusedLog, entry.id, message);
    entry.state = State::refused;
    entry.message = std::move(message);
    ++report_.refused;
    return commit(entry, from);
}

Sender::Step Sender::take_waiting(Entry& entry) {
    const auto months = plan::landing_months(clock_.now());
    auto before = read_months(months, true);
    if (!before) return before.error();
    return post(entry, months, *before);
}

// Stores the entry "sending" with what its months held before, then posts it.
Sender::Step Sender::post(Entry& entry, const std::vector<Month>& months, const std::vector<MonthRecord>& before) {
    entry.state = State::sending;
    entry.months = months;
    entry.known_ids = plan::same_kind_ids(entry, before);
    entry.record_id.reset();
    entry.created_at.reset();
    entry.record_date.reset();
    // Stored with what was kept back, before the POST: one commit.
    unsaved_.push_back({entry, State::waiting});
    auto stored = save();
    if (!stored) return {Step::Is::store_failed, {}, stored.error()};
    if (!stored->back()) return {.stored = false};  // discarded meanwhile

    log::info(T, msg::kPosting, entry.id, entry.press.action, entry.press.category.id, entry.press.pressed_at);
    read_since_post_.clear();
    const auto& p = entry.press;
    auto posted = backend_.post_record({p.action, p.category.id, p.memo, p.slack_user_id, p.value});
    if (!posted) {
        if (posted.error().kind != Failure::Kind::refused) return {Step::Is::failed, posted.error()};
        return refuse(entry, State::sending, posted.error().message);
    }
    entry.state = State::sent;
    if (*posted) {
        entry.created_at = (*posted)->created_at;
        entry.record_date = (*posted)->date;
    }
    return commit(entry, State::sending);
}

Sender::Step Sender::resolve_sending(Entry& entry) {
    auto records = read_months(entry.months, false);
    if (!records) return records.error();
    auto claimed = this->claimed(entry.press.user_id);
    if (!claimed) return {Step::Is::store_failed, {}, claimed.error()};
    if (auto id = plan::find_record(entry, *records, *claimed)) {
        log::info(T, msg::kFound, entry.id, *id);
        entry.state = State::needs_time;
        entry.record_id = *id;
        return commit(entry, State::sending);
    }
    log::info(T, msg::kNotArrived, entry.id);
    entry.state = State::waiting;
    entry.months.clear();
    entry.known_ids.clear();
    return commit(entry, State::sending);
}

Sender::Step Sender::find_sent(Entry& entry) {
    auto claimed = this->claimed(entry.press.user_id);
    if (!claimed) return {Step::Is::store_failed, {}, claimed.error()};
    const std::set<std::int64_t>& taken = *claimed;
    // The month the answer dated it in; the months it was expected in only when it is not there.
    std::vector<std::vector<Month>> rounds;
    const auto dated = entry.record_date ? plan::month_of(*entry.record_date) : std::nullopt;
    if (dated) rounds.push_back({*dated});
    std::vector<Month> expected;
    for (const auto& m : entry.months)
        if (m != dated) expected.push_back(m);
    if (!expected.empty()) rounds.push_back(std::move(expected));
    for (const auto& months : rounds) {
        // A month read since the last POST shows this entry's record too: the entries of a batch are all
        // found in the one read made after the last of them went.
        auto records = read_months(months, true);
        if (!records) return records.error();
        if (auto id = plan::find_record(entry, *records, taken)) {
            log::info(T, msg::kFound, entry.id, *id);
            entry.state = State::needs_time;
            entry.record_id = *id;
            return commit(entry, State::sent);
        }
    }
    if (entry.attempts + 1 < kLookupsBeforeGivingUp)
        return {Step::Is::failed, {Failure::Kind::server, 0, std::string(msg::kNotInHistory)}};
    return refuse(entry, State::sent, std::string(msg::kNeverInHistory));
}

Sender::Step Sender::write_time(Entry& entry) {
    if (!entry.record_id) {  // cannot happen through the sender; look for the record again
        entry.state = State::sent;
        return commit(entry, State::needs_time);
    }
    // Its claim is stored before the PUT. Its "done" may wait past the next PUTs: a PUT sent again after a
    // kill writes the same values again and makes no record.
    if (std::ranges::any_of(unsaved_, [&](const Store::Step& s) { return s.entry.id == entry.id; }))
        if (auto saved = save(); !saved) return {Step::Is::store_failed, {}, saved.error()};
    const auto& p = entry.press;
    auto put = backend_.put_record({*entry.record_id, p.category.id, p.action, p.pressed_at, p.memo, p.value});
    if (!put) {
        if (put.error().kind != Failure::Kind::refused) return {Step::Is::failed, put.error()};
        return refuse(entry, State::needs_time, put.error().message);
    }
    log::info(T, msg::kTimed, entry.id, *entry.record_id, p.pressed_at);
    entry.state = State::done;
    ++report_.sent;
    return commit(entry, State::needs_time);
}

std::expected<std::vector<MonthRecord>, Sender::Step> Sender::read_months(const std::vector<Month>& months,
                                                                           bool may_reuse) {
    std::vector<MonthRecord> all;
    for (const auto& month : months) {
        auto kept = std::ranges::find(read_since_post_, month, &std::pair<Month, std::vector<MonthRecord>>::first);
        if (may_reuse && kept != read_since_post_.end()) {
            all.insert(all.end(), kept->second.begin(), kept->second.end());
            continue;
        }
        if (auto saved = save(); !saved) return std::unexpected(Step{Step::Is::store_failed, {}, saved.error()});
        auto read = backend_.month_records(month);
        if (!read) {
            Failure failure = read.error();
            // A read the service refuses says nothing against the entry: try again later.
            if (failure.kind == Failure::Kind::refused) failure.kind = Failure::Kind::server;
            return std::unexpected(Step{Step::Is::failed, std::move(failure)});
        }
        all.insert(all.end(), read->begin(), read->end());
        if (kept != read_since_post_.end()) kept->second = std::move(*read);
        else read_since_post_.emplace_back(month, std::move(*read));
    }
    return all;
}

}  // namespace tarnwick::features::offline
