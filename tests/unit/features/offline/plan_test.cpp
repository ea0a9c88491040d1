// The sender's pure decisions: which entry goes next, the months a new record may land in, and which record
// of a month an entry became.
#include <gtest/gtest.h>

#include "features/offline/plan.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::offline::plan {
namespace {

using namespace std::chrono;

// 01:00 UTC on 12 March 2025 is 10:00 at +09:00. The entry tests pass this fixed instant in as the
// current time, so whether a backoff is due never depends on the real clock.
const Instant kNow = sys_days{year{2025} / 3 / 12} + hours(1);

// Without a next_attempt_at the entry counts as due at once. The action is fixed to "in", which
// the record tests further down rely on when they expect records of category 7 with action "in" to
// match.
Entry entry(std::int64_t id, std::int64_t category, State state = State::waiting,
            std::optional<Instant> next_attempt_at = std::nullopt) {
    Entry e;
    e.id = id;
    e.press.category.id = category;
    e.press.action = "in";
    e.state = state;
    e.next_attempt_at = next_attempt_at;
    return e;
}

TEST(NextEntry, OldestDueEntryWhoseCategoryHasNothingUnfinishedBeforeIt) {
    // Thirty seconds past the current time is a backoff still running. The case that uses kNow
    // itself fixes the boundary: an attempt due exactly now may go.
    const auto later = kNow + seconds(30);
    struct Case {
        std::string name;
        std::vector<Entry> pending;
        bool ignore_backoff;
        // Ids that already failed in the current run. They hold back their category even when
        // ignore_backoff is true; otherwise "send now" would pick the same failing entry again
        // within one run.
        std::set<std::int64_t> failed;
        std::optional<std::int64_t> picked;
    };
    // In the second case entry 1 waits until later, so entry 2 of the same category 7 may not
    // overtake it, and entry 3 of category 8 is picked. A refused entry is finished and blocks
    // nobody, so there entry 2 goes although entry 1 is older.
    for (const auto& c : std::vector<Case>{
             {"oldest_first", {entry(1, 7), entry(2, 8)}, false, {}, 1},
             {"a_backoff_holds_its_category_only", {entry(1, 7, State::waiting, later), entry(2, 7), entry(3, 8)}, false, {}, 3},
             {"a_due_backoff_is_due", {entry(1, 7, State::sending, kNow), entry(2, 8)}, false, {}, 1},
             {"an_entry_on_its_way_goes_on_first", {entry(1, 7, State::sent), entry(2, 7)}, false, {}, 1},
             {"refused_holds_nothing_back", {entry(1, 7, State::refused), entry(2, 7)}, false, {}, 2},
             {"send_now_ignores_the_backoff", {entry(1, 7, State::waiting, later), entry(2, 7)}, true, {}, 1},
             {"failed_in_this_run_waits_even_when_sent_now", {entry(1, 7), entry(2, 7), entry(3, 8)}, true, {1}, 3},
             {"everything_held", {entry(1, 7, State::needs_time, later), entry(2, 7), entry(3, 8, State::waiting, later)},
              false, {}, std::nullopt},
             {"nothing_pending", {}, false, {}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // A null result means that nothing may go now, whether the list is empty or each entry in
        // it is held.
        const Entry* picked = next(c.pending, kNow, c.ignore_backoff, c.failed);
        EXPECT_EQ(picked ? std::optional(picked->id) : std::nullopt, c.picked);
    }
}

// The batch rules compare actions within a category, so the "in" that entry() sets is replaced
// here by the one given.
Entry pressed(std::int64_t id, std::int64_t category, std::string action, State state = State::waiting,
             std::optional<Instant> next_attempt_at = std::nullopt) {
    Entry e = entry(id, category, state, next_attempt_at);
    e.press.action = std::move(action);
    return e;
}

// Two outcomes are kept apart here: an entry held by a backoff or a failure is skipped and the
// search goes on, while an entry that cannot join closes the batch for all that follow it.
TEST(Batch, WaitingEntriesInTheOrderNextGivesThemUntilOneCannotJoin) {
    const auto later = kNow + seconds(30);
    struct Case {
        std::string name;
        std::vector<Entry> pending;
        std::set<std::int64_t> failed;
        std::size_t at_most;
        std::vector<std::int64_t> batch;
    };
    // Take the case with "in", "log", "out", "log": entry 3 is another action of category 7, whose
    // "in" is already in the batch, so the batch closes at {1, 2}. Entry 4 stays out too, although
    // its own category is free. With held categories, entry 1 holds 3 and the failed entry 4 holds
    // 5, which leaves {2}.
    for (const auto& c : std::vector<Case>{
             {"logs_of_two_categories_go_together",
              {pressed(1, 7, "log"), pressed(2, 8, "log"), pressed(3, 7, "log"), pressed(4, 8, "log")}, {}, 10, {1, 2, 3, 4}},
             {"up_to_the_limit", {pressed(1, 7, "log"), pressed(2, 7, "log"), pressed(3, 7, "log")}, {}, 2, {1, 2}},
             // Its "out" is posted only once the "in" carries its moment; nothing overtakes it meanwhile.
             {"another_action_of_a_category_in_it_ends_it",
              {pressed(1, 7, "in"), pressed(2, 8, "log"), pressed(3, 7, "out"), pressed(4, 8, "log")}, {}, 10, {1, 2}},
             {"a_first_entry_on_its_way_goes_alone", {pressed(1, 7, "log", State::sent), pressed(2, 8, "log")}, {}, 10, {1}},
             {"one_on_its_way_after_it_ends_it",
              {pressed(1, 7, "log"), pressed(2, 8, "log", State::sending), pressed(3, 7, "log")}, {}, 10, {1}},
             // What next passes over (a backoff, a failure in this run, what they hold back) the batch passes over.
             {"held_categories_are_passed_over",
              {pressed(1, 7, "log", State::waiting, later), pressed(2, 8, "log"), pressed(3, 7, "log"), pressed(4, 9, "log"),
               pressed(5, 9, "log")},
              {4}, 10, {2}},
             {"finished_entries_hold_nothing",
              {pressed(1, 7, "in", State::done), pressed(2, 7, "out", State::refused), pressed(3, 7, "in"),
               pressed(4, 7, "in")},
              {}, 10, {3, 4}},
             {"nothing_due", {pressed(1, 7, "log", State::waiting, later)}, {}, 10, {}},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> ids;
        // The order of the ids matters as well as their number, since the requests are to go out
        // in the order pressed.
        for (const Entry* e : batch(c.pending, kNow, false, c.failed, c.at_most)) ids.push_back(e->id);
        EXPECT_EQ(ids, c.batch);
        // Its first entry is always the one next gives.
        const Entry* first = next(c.pending, kNow, false, c.failed);
        // An empty batch has to pair with a null from next. The emptiness check comes first
        // because front() on an empty vector is undefined.
        EXPECT_EQ(first ? std::optional(first->id) : std::nullopt,
                  ids.empty() ? std::nullopt : std::optional(ids.front()));
    }
}

TEST(NextEntry, NextDueIsTheEarliestBackoff) {
    EXPECT_EQ(next_due({entry(1, 7), entry(2, 8)}), std::nullopt);
    // The entry due in 4 seconds wins over the one due in 9, although it comes second in the list
    // and is in another state.
    EXPECT_EQ(next_due({entry(1, 7, State::waiting, kNow + seconds(9)), entry(2, 8, State::sent, kNow + seconds(4))}),
              kNow + seconds(4));
}

TEST(LandingMonths, TheServiceMayDateANewRecordAnywhereFromUtcMinus12ToPlus14) {
    auto at = [](int y, unsigned m, unsigned d, int h) { return sys_days{year{y} / m / d} + hours(h); };
    struct Case {
        Instant now;
        std::vector<Month> months;
    };
    // The range runs from 12 hours before now to 14 hours after it. For 31 March 12:00 UTC that is
    // 31 March 00:00 to 1 April 02:00, hence both months. For 1 April 12:00 the lower end is
    // exactly 1 April 00:00, so March drops out. The last case crosses into a new year.
    for (const auto& c : std::vector<Case>{
             {at(2025, 3, 12, 1), {{2025, 3}}},
             {at(2025, 3, 31, 12), {{2025, 3}, {2025, 4}}},  // already April east of UTC+12
             {at(2025, 4, 1, 9), {{2025, 3}, {2025, 4}}},    // still March west of UTC-9
             {at(2025, 4, 1, 12), {{2025, 4}}},
             {at(2024, 12, 31, 20), {{2024, 12}, {2025, 1}}},
         }) {
        SCOPED_TRACE(rfc3339::format_utc(c.now));
        EXPECT_EQ(landing_months(c.now), c.months);
    }
}

TEST(MonthOf, ADateTextsYearAndMonth) {
    // The text is read as written, with no change of offset: the second stamp is still 30 November
    // in UTC, yet it gives December. A caller that wants the UTC month must convert first.
    EXPECT_EQ(month_of("2025-03-12"), (Month{2025, 3}));
    EXPECT_EQ(month_of("2025-12-01T00:00:00+09:00"), (Month{2025, 12}));
    // Wrong padding, separators, letters and months outside 1 to 12 give no month at all, not a
    // nearby one.
    for (const char* bad : {"", "2025-3-12", "2025-13-01", "2025/03/12", "20a5-03-12", "2025-00-10"})
        EXPECT_EQ(month_of(bad), std::nullopt) << bad;
}

// Leaving out datetime makes it equal to created_at, which is how a record looks before anyone has
// edited its time.
MonthRecord record(std::int64_t id, std::int64_t category, std::string action, std::string created_at,
                   std::string memo = "", std::optional<double> value = std::nullopt,
                   std::optional<std::string> datetime = std::nullopt) {
    // The braces evaluate from left to right, so value_or copies created_at before the last
    // element moves it away.
    return {id, std::move(action), category, std::move(memo), value, datetime.value_or(created_at), std::move(created_at)};
}

TEST(FindRecord, MatchesCategoryActionAndStampNeverAClaimedOrEarlierOne) {
    const std::string stamp = "2025-03-12T10:00:05+09:00";
    // Category 7, action "in", memo "朝" and no value are what the candidate records are measured
    // against.
    Entry e = entry(1, 7);
    e.press.memo = "朝";
    e.press.value = std::nullopt;
    struct Case {
        std::string name;
        std::optional<std::string> created_at;  // from the POST's answer
        // Ids of this kind seen before the POST; a record among them cannot be the one the POST
        // made.
        std::vector<std::int64_t> known;
        std::set<std::int64_t> claimed;
        std::vector<MonthRecord> records;
        std::optional<std::int64_t> found;
    };
    // Memo and value are a preference and not a condition: several cases expect a record with an
    // empty memo to be found. Ties go first to equal memo and value, then to a datetime that still
    // equals created_at, then to the lowest id, so 12 beats 13 although 13 is listed first.
    // Without a stamp, 10 is known and 12 is claimed, which leaves 14.
    for (const auto& c : std::vector<Case>{
             {"the_stamp_matches", stamp, {}, {}, {record(10, 7, "in", "2025-03-12T10:00:04+09:00"), record(11, 7, "in", stamp)}, 11},
             // The same instant written in another offset.
             {"stamps_compare_as_instants", stamp, {}, {}, {record(11, 7, "in", "2025-03-12T01:00:05Z")}, 11},
             {"another_category_or_action_is_not_it", stamp, {}, {},
              {record(10, 8, "in", stamp), record(11, 7, "out", stamp)}, std::nullopt},
             {"a_claimed_one_is_not_it", stamp, {}, {11}, {record(11, 7, "in", stamp), record(12, 7, "in", stamp)}, 12},
             {"one_there_before_the_post_is_not_it", stamp, {11}, {}, {record(11, 7, "in", stamp), record(12, 7, "in", stamp)}, 12},
             {"same_memo_and_value_win", stamp, {}, {},
              {record(11, 7, "in", stamp, "別"), record(12, 7, "in", stamp, "朝")}, 12},
             {"then_one_not_yet_edited", stamp, {}, {},
              {record(11, 7, "in", stamp, "朝", std::nullopt, "2025-03-12T08:00:00+09:00"), record(12, 7, "in", stamp, "朝")}, 12},
             {"then_the_oldest", stamp, {}, {}, {record(13, 7, "in", stamp, "朝"), record(12, 7, "in", stamp, "朝")}, 12},
             // No answer to go by: anything new of its kind that nobody claimed.
             {"without_a_stamp_a_new_one", std::nullopt, {10}, {12},
              {record(10, 7, "in", "2025-03-11T09:00:00+09:00"), record(12, 7, "in", stamp), record(14, 7, "in", stamp)}, 14},
             {"without_a_stamp_nothing_new", std::nullopt, {10}, {}, {record(10, 7, "in", stamp)}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // The copy keeps the shared entry unchanged while each case sets its own stamp and known
        // ids.
        Entry with = e;
        with.created_at = c.created_at;
        with.known_ids = c.known;
        EXPECT_EQ(find_record(with, c.records, c.claimed), c.found);
    }
}

TEST(SameKindIds, OnlyTheEntrysCategoryAndAction) {
    Entry e = entry(1, 7);
    // Texts such as "x" are no timestamps, so this also shows that the selection does not depend
    // on when a record was made.
    EXPECT_EQ(same_kind_ids(e, {record(1, 7, "in", "x"), record(2, 7, "out", "x"), record(3, 8, "in", "x"),
                                record(4, 7, "in", "y")}),
              (std::vector<std::int64_t>{1, 4}));
}

TEST(FailureOf, TheApiClientsFailuresSortByWhatTheSenderDoesNext) {
    using K = api::Failure::Kind;
    struct Case {
        api::Failure from;
        Failure::Kind to;
        std::optional<std::string> message = std::nullopt;  // the client's text unless given
    };
    // The service's own words are held beside the client's general text, and they win when
    // present.
    api::Failure said{K::status, 400, "クライアントエラー: 400"};
    said.service_message = "カテゴリーが見つかりません";
    // The kind decides whether an entry survives. A refusal is final, so an unparsed 201 must not
    // become one: its record may exist and still need its time set. 401 and 403 ask for a new
    // sign-in, other 4xx codes are refusals, and a 302 is treated like a 500.
    for (const auto& c : std::vector<Case>{
             // A refused entry shows why, in the service's words.
             {said, Failure::Kind::refused, "カテゴリーが見つかりません"},
             {{K::status, 401, "認証に失敗しました。トークンが無効です"}, Failure::Kind::signed_out},
             {{K::status, 403, "アクセスが拒否されました"}, Failure::Kind::signed_out},
             {{K::status, 400, "クライアントエラー: 400"}, Failure::Kind::refused},
             {{K::status, 404, "クライアントエラー: 404"}, Failure::Kind::refused},
             {{K::status, 500, "サーバーエラー: 500"}, Failure::Kind::server},
             {{K::status, 302, "サーバーエラー: 302"}, Failure::Kind::server},
             {{K::transport, 0, "リクエストエラー: Couldn't connect to server"}, Failure::Kind::network},
             {{K::timeout, 0, "リクエストエラー: Timeout was reached"}, Failure::Kind::network},
             // A 2xx that did not parse may have stored the record: as unknown as a lost answer.
             {{K::parse, 201, "レスポンスの解析に失敗しました: x"}, Failure::Kind::network},
             {{K::config, 0, "APIサーバーのURLはHTTPS必須です"}, Failure::Kind::network},
         }) {
        SCOPED_TRACE(c.from.text);
        auto sorted = failure_of(c.from);
        EXPECT_EQ(sorted.kind, c.to);
        // The status passes through even when the kind hides it: the 201 that did not parse is
        // sorted as network but still reports 201.
        EXPECT_EQ(sorted.status, c.from.status);
        EXPECT_EQ(sorted.message, c.message.value_or(c.from.text));
    }
}

}  // namespace
}  // namespace tarnwick::features::offline::plan
