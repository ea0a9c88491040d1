/*
 * Pure functions: the time, the random number and the ids that failed in this run come from the
 * caller, so equal arguments give equal results. Choosing what to send walks the pending list once
 * from front to back and relies on its oldest-first order. The pointers returned point into the
 * caller's vector and are valid only while it is left unchanged. Around a POST, the months and
 * existing ids are worked out beforehand, and the record search later uses those ids to recognise
 * the new record.
 */
#include "features/offline/plan.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <tuple>

#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::offline::plan {

namespace {

using namespace std::chrono;

// An entry with no set time is due at once, and one whose time equals `now` is due as well.
bool due(const Entry& e, Instant now, bool ignore_backoff) {
    return ignore_backoff || !e.next_attempt_at || *e.next_attempt_at <= now;
}

// Two stamps of the service: the same instant when both read as RFC 3339, else the same text.
bool same_moment(const std::string& a, const std::string& b) {
    // "2025-03-01T09:30:00+09:00" and "2025-03-01T00:30:00Z" are equal here though their texts
    // differ.
    auto x = rfc3339::parse(a);
    auto y = rfc3339::parse(b);
    if (x && y) return *x == *y;
    return a == b;
}

// The month is taken in UTC; callers shift the instant first to get another zone's month.
Month month_at(Instant t) {
    year_month_day day{floor<days>(t)};
    return {static_cast<int>(day.year()), static_cast<unsigned>(day.month())};
}

}  // namespace

const Entry* next(const std::vector<Entry>& pending, Instant now, bool ignore_backoff,
                  const std::set<std::int64_t>& failed_in_this_run) {
    std::set<std::int64_t> held_categories;
    for (const Entry& e : pending) {
        if (!unfinished(e.state)) continue;
        const auto category = e.press.category.id;
        if (held_categories.contains(category)) continue;
        // The failed check stands apart from `due`, so ignoring the backoff cannot pick the same
        // failing entry again and again within a run.
        if (!failed_in_this_run.contains(e.id) && due(e, now, ignore_backoff)) return &e;
        held_categories.insert(category);
    }
    return nullptr;
}

std::vector<const Entry*> batch(const std::vector<Entry>& pending, Instant now, bool ignore_backoff,
                                const std::set<std::int64_t>& failed_in_this_run, std::size_t at_most) {
    std::vector<const Entry*> out;
    std::set<std::int64_t> held_categories;
    std::map<std::int64_t, std::string_view> batched;  // category -> the action of its entries in the batch
    for (const Entry& e : pending) {
        if (out.size() >= at_most) break;
        if (!unfinished(e.state)) continue;
        const auto category = e.press.category.id;
        if (held_categories.contains(category)) continue;
        // A held entry is skipped and does not end the batch, so other categories can still join.
        if (failed_in_this_run.contains(e.id) || !due(e, now, ignore_backoff)) {
            held_categories.insert(category);
            continue;
        }
        // `e` is what `next` would give now.
        if (out.empty()) {
            out.push_back(&e);
            // A first entry past waiting goes alone, since its POST may already have happened and
            // it needs different work.
            if (e.state != State::waiting) break;
            batched.emplace(category, e.press.action);
            continue;
        }
        if (e.state != State::waiting) break;
        // With "in" for category 1, "in" for 2, "in" for 1, then "out" for 1, the first three are
        // batched and the "out" ends it.
        if (auto in = batched.find(category); in != batched.end() && in->second != e.press.action) break;
        out.push_back(&e);
        batched.emplace(category, e.press.action);
    }
    return out;
}

// Entries without a set time are passed over, so no value does not mean that nothing is ready to
// send.
std::optional<Instant> next_due(const std::vector<Entry>& pending) {
    std::optional<Instant> first;
    for (const Entry& e : pending)
        if (unfinished(e.state) && e.next_attempt_at && (!first || *e.next_attempt_at < *first))
            first = e.next_attempt_at;
    return first;
}

milliseconds backoff(int failures, double random_unit) {
    milliseconds wait = kFirstBackoff;
    // Stopping at the cap also keeps a large failure count from overflowing. Three failures give
    // 20000 ms; seven reach 320000, cut to 300000 below.
    for (int i = 1; i < failures && wait < kMaxBackoff; ++i) wait *= 2;
    wait = std::min(wait, kMaxBackoff);
    // A `random_unit` of 0.5 gives 0.75, turning 20000 ms into 15000.
    const double factor = 0.5 + 0.5 * std::clamp(random_unit, 0.0, 1.0);
    return milliseconds(static_cast<milliseconds::rep>(static_cast<double>(wait.count()) * factor));
}

std::vector<Month> landing_months(Instant now) {
    // At 2025-03-31 11:00 UTC the west end is still on March 30 and the east end already on April
    // 1, so both months are returned. The span of 26 hours can cross only one month boundary.
    const Month west = month_at(now - hours(12));
    const Month east = month_at(now + hours(14));
    if (west == east) return {west};
    return {west, east};
}

std::optional<Month> month_of(std::string_view date) {
    if (date.size() < 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    int year = 0;
    unsigned month = 0;
    auto y = std::from_chars(date.data(), date.data() + 4, year);
    auto m = std::from_chars(date.data() + 5, date.data() + 7, month);
    // The end pointers are checked because from_chars stops quietly at the first non-digit: "1x"
    // would otherwise pass as month 1.
    if (y.ec != std::errc{} || y.ptr != date.data() + 4 || m.ec != std::errc{} || m.ptr != date.data() + 7)
        return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    return Month{year, month};
}

// The test must stay the same as in `find_record`, or a record that was already there could be
// taken for the new one.
std::vector<std::int64_t> same_kind_ids(const Entry& entry, const std::vector<MonthRecord>& records) {
    std::vector<std::int64_t> ids;
    for (const auto& r : records)
        if (r.category_id == entry.press.category.id && r.action == entry.press.action) ids.push_back(r.id);
    return ids;
}

std::optional<std::int64_t> find_record(const Entry& entry, const std::vector<MonthRecord>& records,
                                        const std::set<std::int64_t>& claimed) {
    const std::set<std::int64_t> known(entry.known_ids.begin(), entry.known_ids.end());
    const MonthRecord* best = nullptr;
    // Lower ranks first: the entry's memo and value, then unedited, then the oldest.
    auto rank = [&](const MonthRecord& r) {
        // The flags are negated because false sorts before true in a tuple. The id comes last and
        // stands in for age, the lower one counting as older.
        const bool same_content = r.memo == entry.press.memo && r.value == entry.press.value;
        const bool unedited = same_moment(r.datetime, r.created_at);
        return std::make_tuple(!same_content, !unedited, r.id);
    };
    for (const auto& r : records) {
        if (r.category_id != entry.press.category.id || r.action != entry.press.action) continue;
        if (claimed.contains(r.id) || known.contains(r.id)) continue;
        if (entry.created_at && !same_moment(r.created_at, *entry.created_at)) continue;
        if (!best || rank(r) < rank(*best)) best = &r;
    }
    if (!best) return std::nullopt;
    return best->id;
}

}  // namespace tarnwick::features::offline::plan
