// The sender's decisions against an in-memory record API and a real queue in a temporary directory, on a
// clock and a random draw the test sets: order, claims, lost replies, refusals, sign-out and backoff.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fake_service.hpp"
#include "features/offline/sender.hpp"
#include "features/offline/store.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::features::offline {
namespace {

using namespace std::chrono;
using test::FakeService;
using Op = FakeService::Op;
using Ended = SendReport::Ended;

// Mid-month, so that a record of now can only land in March.
const Instant kStart = sys_days{year{2025} / 3 / 12} + hours(1);
const std::string kUser = "108000000000000000001";
const CategorySnapshot kWork{1, "仕事", "duration", "#007aff", std::nullopt};
const CategorySnapshot kWater{2, "水", "one_shot", "#00c7be", "杯"};

template <typename T>
T must(Outcome<T> outcome) {
    if (!outcome) throw std::runtime_error(outcome.error());
    return std::move(*outcome);
}

class Sending : public testing::Test {
protected:
    Press press(const CategorySnapshot& category, std::string action, std::string pressed_at, std::string memo = "",
                std::optional<double> value = std::nullopt, std::string user = kUser) {
        return {std::move(user), category, std::move(action), std::move(memo), value, kUser, std::move(pressed_at)};
    }
    std::int64_t keep(const Press& p) { return must(store.add(p)).id; }
    Entry entry(std::int64_t id) { return *must(store.entry(id)); }
    std::vector<State> states() {
        std::vector<State> out;
        for (const auto& e : must(store.entries(kUser))) out.push_back(e.state);
        return out;
    }
    std::vector<std::string> posts() const {
        std::vector<std::string> out;
        for (const auto& c : service.calls)
            if (c.starts_with("POST")) out.push_back(c);
        return out;
    }
    // The service's records of a category: action and datetime, in the order they were made.
    std::vector<std::pair<std::string, std::string>> on_service(std::int64_t category) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : service.of(category)) out.emplace_back(r.action, r.datetime);
        return out;
    }
    SendReport send(SendOptions options = {}) { return sender.run(kUser, options); }

    tarnwick::test::TempDir dir;
    platform::ManualClock clock{kStart};
    Store store = must(Store::open_in(dir.path(), clock));
    FakeService service{clock};
    double draw = 0.0;
    Sender sender{store, service, clock, [this] { return draw; }};
};

TEST_F(Sending, OldestFirstOneAtATimeEachAtTheMomentPressed) {
    keep(press(kWork, "in", "2025-03-12T08:00:00+09:00", "朝"));
    keep(press(kWater, "log", "2025-03-12T08:10:00+09:00", "", 2.0));
    keep(press(kWork, "break", "2025-03-12T08:20:00+09:00"));
    keep(press(kWork, "back", "2025-03-12T08:30:00+09:00"));
    keep(press(kWork, "out", "2025-03-12T09:00:00+09:00", "夕"));

    auto report = send();
    EXPECT_EQ(report.ended, Ended::finished);
    EXPECT_EQ(report.sent, 5);
    EXPECT_EQ(report.left, 0);
    EXPECT_EQ(posts(), (std::vector<std::string>{"POST 1 in", "POST 2 log", "POST 1 break", "POST 1 back", "POST 1 out"}));
    // One request at a time. The "in" and the water log go together, found by one read; each later step of
    // 仕事 is posted only once the one before it carries its moment.
    std::vector<std::string> kinds;
    for (const auto& c : service.calls) kinds.push_back(c.substr(0, c.find(' ')));
    EXPECT_EQ(kinds, (std::vector<std::string>{"GET", "POST", "POST", "GET", "PUT", "PUT", "POST", "GET", "PUT", "POST",
                                               "GET", "PUT", "POST", "GET", "PUT"}));
    EXPECT_EQ(on_service(1), (std::vector<std::pair<std::string, std::string>>{
                                 {"in", "2025-03-12T08:00:00+09:00"},
                                 {"break", "2025-03-12T08:20:00+09:00"},
                                 {"back", "2025-03-12T08:30:00+09:00"},
                                 {"out", "2025-03-12T09:00:00+09:00"}}));
    EXPECT_EQ(service.of(1).front().memo, "朝");
    EXPECT_EQ(service.of(2).front().value, 2.0);
    EXPECT_EQ(states(), std::vector<State>(5, State::done));
}

// The first entry of "仕事" fails in each way at its POST; a later "仕事" entry and a "水" entry wait behind it.
struct FirstPostCase {
    std::string name;
    Failure failure;
    Ended ended;
    std::vector<State> states;  // in, out (仕事), log (水)
    std::vector<std::string> posts;
    std::optional<std::string> message;  // of the first entry
    friend void PrintTo(const FirstPostCase& c, std::ostream* os) { *os << c.name; }
};

class FirstPostFails : public Sending, public testing::WithParamInterface<FirstPostCase> {};

TEST_P(FirstPostFails, OnlyItsOwnCategoryWaitsBehindIt) {
    const auto& c = GetParam();
    auto in = keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    keep(press(kWork, "out", "2025-03-12T09:00:00+09:00"));
    keep(press(kWater, "log", "2025-03-12T08:30:00+09:00"));
    service.fail_next(Op::post, c.failure);

    auto report = send();
    EXPECT_EQ(report.ended, c.ended);
    EXPECT_EQ(states(), c.states);
    EXPECT_EQ(posts(), c.posts);
    EXPECT_EQ(entry(in).message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstPostFails,
    testing::Values(
        // Tried again later; the "out" may not overtake its "in", the other category goes on.
        FirstPostCase{"server_error", test::server_error(), Ended::backing_off,
                      {State::sending, State::waiting, State::done}, {"POST 1 in", "POST 2 log"}, "サーバーエラー: 503"},
        // Every other entry would wait for the same network: the run ends.
        FirstPostCase{"no_answer", test::network_down(), Ended::offline, {State::sending, State::waiting, State::waiting},
                      {"POST 1 in"}, "リクエストエラー: Couldn't connect to server"},
        // Final, with the service's words; it holds nothing back.
        FirstPostCase{"refused", test::refused(), Ended::finished, {State::refused, State::done, State::done},
                      {"POST 1 in", "POST 1 out", "POST 2 log"}, "カテゴリーが見つかりません"},
        // Nothing more can go until the user signs in again; every entry stays.
        FirstPostCase{"signed_out", test::unauthorised(), Ended::signed_out,
                      {State::sending, State::waiting, State::waiting}, {"POST 1 in"}, std::nullopt}),
    [](const auto& p) { return p.param.name; });

TEST_F(Sending, AfterABackoffTheHeldCategoryGoesOnInItsOrder) {
    keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    keep(press(kWork, "out", "2025-03-12T09:00:00+09:00"));
    service.fail_next(Op::post, test::server_error());
    ASSERT_EQ(send().ended, Ended::backing_off);
    clock.advance(seconds(5));
    auto report = send();
    EXPECT_EQ(report.ended, Ended::finished);
    EXPECT_EQ(on_service(1), (std::vector<std::pair<std::string, std::string>>{
                                 {"in", "2025-03-12T08:00:00+09:00"}, {"out", "2025-03-12T09:00:00+09:00"}}));
}

TEST_F(Sending, BackoffDoublesToItsCapWithJitterAndWaitsItsTime) {
    auto id = keep(press(kWater, "log", "2025-03-12T08:00:00+09:00"));
    service.fail_next(Op::history, test::network_down(), false, 9);
    // With the largest draw the waits are the full steps; with the smallest, half of them.
    std::vector<seconds> waits;
    for (double d : {0.999999, 0.999999, 0.999999, 0.999999, 0.999999, 0.999999, 0.999999, 0.0}) {
        draw = d;
        ASSERT_EQ(send().ended, Ended::offline);
        auto e = entry(id);
        waits.push_back(floor<seconds>(*e.next_attempt_at - clock.now()));
        // Not due yet: nothing is sent, the run says until when.
        auto early = send();
        EXPECT_EQ(early.ended, Ended::backing_off);
        EXPECT_EQ(early.next_attempt_at, e.next_attempt_at);
        clock.advance(*e.next_attempt_at - clock.now());
    }
    EXPECT_EQ(waits, (std::vector<seconds>{seconds(4), seconds(9), seconds(19), seconds(39), seconds(79), seconds(159),
                                           seconds(299), seconds(150)}));
    EXPECT_EQ(entry(id).attempts, 8);
    // "Send now" ignores the backoff, and success clears the failures.
    auto report = send({.ignore_backoff = true});
    EXPECT_EQ(report.ended, Ended::offline) << "the ninth failure";
    report = send({.ignore_backoff = true});
    EXPECT_EQ(report.ended, Ended::finished);
    EXPECT_EQ(entry(id).attempts, 0);
    EXPECT_EQ(entry(id).message, std::nullopt);
}

// A reply lost in each place, or a request that never arrived: in the end one record, at the moment pressed.
struct LostCase {
    std::string name;
    Op op;
    bool after_work;
    State left_in;
    int posts;
    friend void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }
};

class LostReply : public Sending, public testing::WithParamInterface<LostCase> {};

TEST_P(LostReply, EndsWithTheActionStoredOnceAtItsMoment) {
    const auto& c = GetParam();
    auto id = keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    // The first read of the month is the one before the POST; fail the one after it.
    if (c.op == Op::history) {
        service.after_post = [&] { service.fail_next(Op::history, test::network_down()); };
    } else {
        service.fail_next(c.op, test::network_down(), c.after_work);
    }
    ASSERT_EQ(send().ended, Ended::offline);
    service.after_post = nullptr;
    EXPECT_EQ(entry(id).state, c.left_in);

    clock.advance(minutes(1));
    EXPECT_EQ(send().ended, Ended::finished);
    EXPECT_EQ(on_service(1), (std::vector<std::pair<std::string, std::string>>{{"in", "2025-03-12T08:00:00+09:00"}}));
    EXPECT_EQ(static_cast<int>(posts().size()), c.posts);
    EXPECT_EQ(entry(id).state, State::done);
}

INSTANTIATE_TEST_SUITE_P(Table, LostReply,
                         testing::Values(LostCase{"post_never_arrived", Op::post, false, State::sending, 2},
                                         LostCase{"post_stored_reply_lost", Op::post, true, State::sending, 1},
                                         LostCase{"lookup_failed", Op::history, false, State::sent, 1},
                                         LostCase{"put_never_arrived", Op::put, false, State::needs_time, 1},
                                         LostCase{"put_done_reply_lost", Op::put, true, State::needs_time, 1}),
                         [](const auto& p) { return p.param.name; });

TEST_F(Sending, TwoPressesStampedInTheSameSecondClaimTheirOwnRecords) {
    // The service's clock does not move: both POSTs get the same created_at.
    auto first = keep(press(kWater, "log", "2025-03-12T07:00:00+09:00", "", 1.0));
    auto second = keep(press(kWater, "log", "2025-03-12T07:30:00+09:00", "", 1.0));
    // The first one's reply is lost, and meanwhile another device logs water in the same second.
    service.fail_next(Op::post, test::network_down(), true);
    service.after_post = [&] {
        service.after_post = nullptr;
        service.add_record(2, "log", "別の端末", 3.0);
    };
    ASSERT_EQ(send().ended, Ended::offline);
    ASSERT_EQ(send({.ignore_backoff = true}).ended, Ended::finished);

    auto a = entry(first), b = entry(second);
    ASSERT_TRUE(a.record_id && b.record_id);
    EXPECT_NE(*a.record_id, *b.record_id);
    EXPECT_EQ(service.find(*a.record_id).datetime, "2025-03-12T07:00:00+09:00");
    EXPECT_EQ(service.find(*b.record_id).datetime, "2025-03-12T07:30:00+09:00");
    // The other device's record keeps its own time.
    ASSERT_EQ(service.records.size(), 3u);
    for (const auto& r : service.records)
        if (r.memo == "別の端末") {
            EXPECT_EQ(r.datetime, r.created_at);
        }
    EXPECT_EQ(posts().size(), 2u);
}

// Four water logs of the same content, stamped in the same second by a service whose clock does not move, and
// another device's log of water in that second too: posted together, found by one read, each its own record.
TEST_F(Sending, ARunOfLogsIsPostedTogetherAndEachClaimsItsOwnRecord) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(keep(press(kWater, "log", fmt::format("2025-03-12T0{}:00:00+09:00", 6 + i), "", 1.0)));
    int posted = 0;
    service.after_post = [&] {
        if (++posted == 2) service.add_record(2, "log", "別の端末", 1.0);
    };
    EXPECT_EQ(send().sent, 4);

    std::vector<std::string> kinds;
    for (const auto& c : service.calls) kinds.push_back(c.substr(0, c.find(' ')));
    EXPECT_EQ(kinds, (std::vector<std::string>{"GET", "POST", "POST", "POST", "POST", "GET", "PUT", "PUT", "PUT", "PUT"}));
    std::set<std::int64_t> claimed;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto e = entry(ids[i]);
        ASSERT_TRUE(e.record_id);
        claimed.insert(*e.record_id);
        EXPECT_EQ(service.find(*e.record_id).datetime, fmt::format("2025-03-12T0{}:00:00+09:00", 6 + i));
    }
    EXPECT_EQ(claimed.size(), 4u);
    for (const auto& r : service.records)
        if (r.memo == "別の端末") {
            EXPECT_FALSE(claimed.contains(r.id));
            EXPECT_EQ(r.datetime, r.created_at);
        }
}

// A batch of three logs cut off at each of its steps (the run ends offline there, its entries as it left
// them), then sent again: each once, at its moment, in the order pressed, the earlier ones claiming first.
struct BatchCutCase {
    std::string name;
    Op op;
    int nth;  // the n-th request of that kind fails
    bool after_work;
    std::vector<State> left_in;
    int posts;
    friend void PrintTo(const BatchCutCase& c, std::ostream* os) { *os << c.name; }
};

class BatchCut : public Sending, public testing::WithParamInterface<BatchCutCase> {};

TEST_P(BatchCut, EndsWithEachActionStoredOnceAtItsMoment) {
    const auto& c = GetParam();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(keep(press(kWater, "log", fmt::format("2025-03-12T0{}:00:00+09:00", 6 + i), "", 1.0)));
    service.fail_nth(c.op, c.nth, test::network_down(), c.after_work);
    ASSERT_EQ(send().ended, Ended::offline);
    std::vector<State> states;
    for (auto id : ids) states.push_back(entry(id).state);
    EXPECT_EQ(states, c.left_in);

    clock.advance(minutes(1));
    EXPECT_EQ(send().ended, Ended::finished);
    EXPECT_EQ(on_service(2), (std::vector<std::pair<std::string, std::string>>{{"log", "2025-03-12T06:00:00+09:00"},
                                                                               {"log", "2025-03-12T07:00:00+09:00"},
                                                                               {"log", "2025-03-12T08:00:00+09:00"}}));
    EXPECT_EQ(static_cast<int>(posts().size()), c.posts);
    for (auto id : ids) EXPECT_EQ(entry(id).state, State::done);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchCut,
    testing::Values(
        BatchCutCase{"second_post_never_arrived", Op::post, 2, false, {State::sent, State::sending, State::waiting}, 4},
        BatchCutCase{"second_post_stored_reply_lost", Op::post, 2, true, {State::sent, State::sending, State::waiting}, 3},
        BatchCutCase{"third_post_stored_reply_lost", Op::post, 3, true, {State::sent, State::sent, State::sending}, 3},
        BatchCutCase{"the_read_after_the_batch_failed", Op::history, 2, false, {State::sent, State::sent, State::sent}, 3},
        BatchCutCase{"second_put_never_arrived", Op::put, 2, false, {State::done, State::needs_time, State::needs_time}, 3},
        BatchCutCase{"second_put_done_reply_lost", Op::put, 2, true, {State::done, State::needs_time, State::needs_time}, 3}),
    [](const auto& p) { return p.param.name; });

TEST_F(Sending, ASuccessWithoutARecordIsFoundWithoutSendingAgain) {
    service.answers_with_record = false;
    service.add_record(1, "in");  // yesterday's "in", already there before the POST
    auto id = keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    EXPECT_EQ(send().ended, Ended::finished);
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(service.find(*entry(id).record_id).datetime, "2025-03-12T08:00:00+09:00");
    EXPECT_EQ(service.find(100).datetime, service.find(100).created_at);
}

TEST_F(Sending, ARecordThatNeverShowsIsGivenUpAndStopsHoldingItsCategory) {
    auto lost = keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    auto out = keep(press(kWork, "out", "2025-03-12T09:00:00+09:00"));
    // Deleted on the service by the user as soon as it was stored.
    service.after_post = [&] {
        service.records.clear();
        service.after_post = nullptr;
    };
    for (int run = 0; run < 9; ++run) {
        EXPECT_EQ(send({.ignore_backoff = true}).ended, Ended::backing_off) << run;
        EXPECT_EQ(entry(out).state, State::waiting);
    }
    EXPECT_EQ(entry(lost).message, "送信した記録が履歴にまだ見つかりません");
    auto report = send({.ignore_backoff = true});
    EXPECT_EQ(report.refused, 1);
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(entry(lost).state, State::refused);
    EXPECT_NE(entry(lost).message->find("押した時刻を設定できませんでした"), std::string::npos);
    EXPECT_EQ(entry(out).state, State::done);
    EXPECT_EQ(posts().size(), 2u);
}

TEST_F(Sending, AnotherUsersEntriesAreNeverSent) {
    auto mine = keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    auto theirs = keep(press(kWork, "in", "2025-03-12T08:05:00+09:00", "", std::nullopt, "108000000000000000002"));
    EXPECT_EQ(send().sent, 1);
    EXPECT_EQ(entry(mine).state, State::done);
    EXPECT_EQ(entry(theirs).state, State::waiting);
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(Sending, AStopRequestEndsTheRunBeforeTheNextStep) {
    keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    std::stop_source stop;
    stop.request_stop();
    auto report = send({.stop = stop.get_token()});
    EXPECT_EQ(report.ended, Ended::stopped);
    EXPECT_EQ(report.left, 1);
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(Sending, APutRefusedLeavesTheEntryRefusedAndResendWritesOnlyTheTime) {
    auto id = keep(press(kWork, "in", "2025-03-12T08:00:00+09:00"));
    service.fail_next(Op::put, test::refused("日時の形式が正しくありません"));
    EXPECT_EQ(send().refused, 1);
    EXPECT_EQ(entry(id).message, "日時の形式が正しくありません");
    ASSERT_EQ(must(store.resend(kUser, id)), Change::made);
    EXPECT_EQ(entry(id).state, State::needs_time);
    EXPECT_EQ(send().sent, 1);
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(on_service(1), (std::vector<std::pair<std::string, std::string>>{{"in", "2025-03-12T08:00:00+09:00"}}));
}

}  // namespace
}  // namespace tarnwick::features::offline
