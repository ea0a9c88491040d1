/*
 * Feeds hand-built clocks, moments and settings to the functions that decide which reminders are
 * due, and checks the rule, texts and buttons that come back. The helpers turn Tokyo wall times
 * into moments and build categories with the buttons their state offers, so the cases read as
 * times of day. Two of the functions under test share a ledger of what was already reminded on a
 * day, so where a test passes one ledger through several calls, their order matters. The reminder
 * about sent entries takes no ledger and depends on its count and settings alone.
 */
#include <gtest/gtest.h>

#include "features/reminders/reminders.hpp"

namespace tarnwick::features::reminders {
namespace {

using namespace std::chrono;
using tray::CategoryClock;
using tray::CategoryKind;
using tray::WorkState;

// The moments of a person in Tokyo (UTC+9) on a given day.
constexpr sys_days kDay = sys_days{2025y / March / 3};
// Takes a Tokyo wall time and gives both views of it. at(8h) is 23:00 UTC on 2 March as an instant
// and 08:00 on 3 March as local time. The day offset shifts both, so days{-1} with 21h is
// yesterday evening.
Moment at(hours h, minutes m = 0min, days day = days{0}) {
    const Instant instant = kDay + day + h + m - 9h;
    return {instant, local_seconds{floor<seconds>(instant).time_since_epoch() + 9h}};
}

// The id is 1 and the name 仕事 unless a test changes them afterwards. An empty start stands for a
// session whose beginning is not known.
CategoryClock clock(WorkState state, std::optional<Instant> start, CategoryKind kind = CategoryKind::duration) {
    CategoryClock c;
    c.id = 1;
    c.name = "仕事";
    c.kind = kind;
    c.state = state;
    c.session_start = start;
    // What the time clock's buttons offer in the state, as the page publishes it.
    if (kind == CategoryKind::one_shot)
        c.actions = {"log"};
    else if (state == WorkState::Working)
        c.actions = {"break", "out"};
    else if (state == WorkState::OnBreak)
        c.actions = {"back"};
    else
        c.actions = {"in"};
    return c;
}

// The body is compared only when a rule is expected, so quiet cases leave it out.
struct DueCase {
    const char* name;
    CategoryClock clock;
    Moment now;
    ReminderSettings settings;
    std::optional<Rule> rule;  // nothing: no reminder
    std::string body = "";
    friend void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }
};

class DueTest : public testing::TestWithParam<DueCase> {};

TEST_P(DueTest, RemindsOfAClockLeftRunning) {
    const auto& c = GetParam();
    // A new ledger for each case, so that no earlier reminder can silence this one.
    ReminderLedger ledger;
    auto due = due_reminders({c.clock}, c.now, c.settings, ledger);
    if (!c.rule) {
        // The message after << is evaluated only when the expectation fails, that is when the list
        // has an element; front() is not reached on an empty list.
        EXPECT_TRUE(due.empty()) << due.front().body;
        return;
    }
    // An assertion, not an expectation, because the lines below index into the list.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].category_id, 1);
    EXPECT_EQ(due[0].rule, *c.rule);
    EXPECT_EQ(due[0].title, "仕事の計測が続いています");
    EXPECT_EQ(due[0].body, c.body);
    ASSERT_EQ(due[0].actions.size(), 2u);
    EXPECT_EQ(due[0].actions[0].key, "record-out");
    EXPECT_EQ(due[0].actions[0].label, "終了を記録");
    EXPECT_EQ(due[0].actions[1].key, "show");
    EXPECT_EQ(due[0].actions[1].label, "表示");
}

const std::string kAt20 = "20:00を過ぎても「仕事」の計測が続いています。終了を忘れていませんか？";
const std::string kTenHours = "「仕事」の計測を始めてから10時間が経ちました。終了を忘れていませんか？";
// The cases rely on the built-in defaults being switched on, with 20:00 as the time and ten hours
// as the length; kAt20 and kTenHours spell out the same values.
const ReminderSettings kDefaults;
// Both rules stay set, so only the main switch can explain the silence.
const ReminderSettings kOff{.enabled = false, .at = hours{20}, .after = hours{10}};
const ReminderSettings kNoTime{.enabled = true, .at = std::nullopt, .after = hours{10}};
const ReminderSettings kNoLength{.enabled = true, .at = hours{20}, .after = std::nullopt};
const ReminderSettings kAt1830{.enabled = true, .at = hours{18} + minutes{30}, .after = std::nullopt};

// Each start is chosen to keep the other rule out of the way: from 11:00 to 20:00 is nine hours,
// too short for the length rule, and from 8:00 the ten hours are full at 18:00, before the time
// rule applies. At 23:10 a session from 11:00 meets both, and the time rule is the one reported.
// The night shift from 21:00 reaches ten hours at 07:00, counted across midnight.
INSTANTIATE_TEST_SUITE_P(
    Cases, DueTest,
    testing::Values(
        DueCase{"before_the_time", clock(WorkState::Working, at(11h).instant), at(19h, 59min), kDefaults, std::nullopt},
        DueCase{"at_the_time", clock(WorkState::Working, at(11h).instant), at(20h), kDefaults, Rule::at_time, kAt20},
        DueCase{"after_the_time", clock(WorkState::Working, at(11h).instant), at(23h, 10min), kDefaults, Rule::at_time, kAt20},
        DueCase{"another_time", clock(WorkState::Working, at(11h).instant), at(18h, 30min), kAt1830, Rule::at_time,
                "18:30を過ぎても「仕事」の計測が続いています。終了を忘れていませんか？"},
        // An evening session started after the time was not running at it.
        DueCase{"started_after_the_time", clock(WorkState::Working, at(20h, 30min).instant), at(21h), kDefaults, std::nullopt},
        // A session whose start today's records do not show began on an earlier day.
        DueCase{"unknown_start", clock(WorkState::Working, std::nullopt), at(20h), kDefaults, Rule::at_time, kAt20},
        DueCase{"unknown_start_has_no_length", clock(WorkState::Working, std::nullopt), at(20h), kNoTime, std::nullopt},
        DueCase{"before_n_hours", clock(WorkState::Working, at(8h).instant), at(17h, 59min), kDefaults, std::nullopt},
        DueCase{"after_n_hours", clock(WorkState::Working, at(8h).instant), at(18h), kDefaults, Rule::long_session, kTenHours},
        // A night shift: begun yesterday evening, ten hours on this morning.
        DueCase{"after_n_hours_across_midnight", clock(WorkState::Working, at(21h, 0min, days{-1}).instant), at(7h),
                kDefaults, Rule::long_session, kTenHours},
        DueCase{"time_rule_off", clock(WorkState::Working, at(11h).instant), at(20h, 30min), kNoTime, std::nullopt},
        DueCase{"length_rule_off", clock(WorkState::Working, at(8h).instant), at(18h), kNoLength, std::nullopt},
        DueCase{"switched_off", clock(WorkState::Working, at(8h).instant), at(21h), kOff, std::nullopt},
        DueCase{"on_a_break", clock(WorkState::OnBreak, at(8h).instant), at(21h), kDefaults, std::nullopt},
        DueCase{"finished", clock(WorkState::Finished, std::nullopt), at(21h), kDefaults, std::nullopt},
        DueCase{"one_shot", clock(WorkState::Working, at(8h).instant, CategoryKind::one_shot), at(21h), kDefaults,
                std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Reminders, OncePerCategoryPerDay) {
    ReminderLedger ledger;
    const auto work = clock(WorkState::Working, at(8h).instant);
    // Ten hours at 18:00: one reminder; 20:00 the same day would be the other rule's: nothing.
    EXPECT_EQ(due_reminders({work}, at(18h), kDefaults, ledger).size(), 1u);
    // The same ledger is passed on, so the reminder at 18:00 silences the rest of the day for both
    // rules, not just for the one that fired.
    EXPECT_TRUE(due_reminders({work}, at(18h, 1min), kDefaults, ledger).empty());
    EXPECT_TRUE(due_reminders({work}, at(20h), kDefaults, ledger).empty());
    EXPECT_TRUE(due_reminders({work}, at(23h, 59min), kDefaults, ledger).empty());
    // Still running after midnight: a new day, a new reminder.
    auto next_day = due_reminders({work}, at(0h, 0min, days{1}), kDefaults, ledger);
    // The session is now sixteen hours long and 20:00 has not come yet on the new day, so the
    // length rule is the one that speaks.
    ASSERT_EQ(next_day.size(), 1u);
    EXPECT_EQ(next_day[0].rule, Rule::long_session);
}

TEST(Reminders, EachCategoryOnItsOwn) {
    ReminderLedger ledger;
    auto work = clock(WorkState::Working, at(8h).instant);
    auto study = clock(WorkState::Working, at(9h).instant);
    // The ledger has to tell the two apart, so the second clock needs an id of its own.
    study.id = 2;
    study.name = "勉強";
    auto first = due_reminders({work, study}, at(18h), kDefaults, ledger);
    // At 18:00 work has run ten hours and study nine, so only work is due. An hour later study
    // reaches ten, while work is silent because it was reminded already. At 20:00 the time rule
    // would fit both, but both have had their reminder.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].category_id, 1);
    auto second = due_reminders({work, study}, at(19h), kDefaults, ledger);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].category_id, 2);
    EXPECT_EQ(second[0].title, "勉強の計測が続いています");
    EXPECT_TRUE(due_reminders({work, study}, at(20h), kDefaults, ledger).empty());
}

// The date and start are the same for every item; what the test follows into the reminder is the
// text, which is passed in ready-made.
tray::PublishedForgotten forgotten(std::int64_t id, std::string name, std::string state, std::string text) {
    return {id, std::move(name), "2025-03-02", "2025-03-02T09:00:00+09:00", std::move(state), std::move(text)};
}

// At start, each forgotten clock-out the time clock lists is one reminder with the notice's text; "終了を記録"
// only where the category's buttons offer "終了" now.
TEST(Reminders, ForgottenClockOutsWithTheNoticesText) {
    ReminderLedger ledger;
    auto work = clock(WorkState::Working, at(9h, 0min, days{-1}).instant);
    auto study = clock(WorkState::OnBreak, at(9h, 0min, days{-1}).instant);
    study.id = 2;
    auto gym = clock(WorkState::NotStarted, std::nullopt);
    gym.id = 3;
    // Four items for three categories. The second item of category 1 yields no reminder of its
    // own, so three are expected, with the text of the first.
    const std::vector<tray::PublishedForgotten> list = {
        forgotten(1, "仕事", "Working", "3月2日 09:00から計測中のままです。終了が記録されていません。"),
        forgotten(1, "仕事", "Working", "an older day of the same category"),
        forgotten(2, "勉強", "OnBreak", "3月2日 09:00から休憩中のままです。終了が記録されていません。"),
        forgotten(3, "運動", "Working", "3月1日 18:00から計測中のままです。終了が記録されていません。")};
    auto due = forgotten_reminders(list, {work, study, gym}, at(8h), kDefaults, ledger);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].rule, Rule::forgotten);
    EXPECT_EQ(due[0].title, "「仕事」の終了が記録されていません");
    EXPECT_EQ(due[0].body, "3月2日 09:00から計測中のままです。終了が記録されていません。");
    const auto keys = [](const Reminder& r) {
        std::vector<std::string> out;
        for (const auto& a : r.actions) out.push_back(a.key);
        return out;
    };
    // Only the working clock has "out" among its actions. The one on a break offers "back" and the
    // one not started "in", so those two reminders can do no more than show the window.
    EXPECT_EQ(keys(due[0]), (std::vector<std::string>{"record-out", "show"}));
    EXPECT_EQ(due[1].category_id, 2);
    EXPECT_EQ(keys(due[1]), std::vector<std::string>{"show"});
    EXPECT_EQ(due[2].category_id, 3);
    EXPECT_EQ(keys(due[2]), std::vector<std::string>{"show"});
    // Reminded of today: the time rule is quiet for them, and so is a second look.
    EXPECT_TRUE(due_reminders({work}, at(20h), kDefaults, ledger).empty());
    EXPECT_TRUE(forgotten_reminders(list, {work, study, gym}, at(9h), kDefaults, ledger).empty());
    // An unused ledger, so that the empty answer comes from the switch and not from the reminders
    // given above.
    ReminderLedger fresh;
    EXPECT_TRUE(forgotten_reminders(list, {work}, at(8h), kOff, fresh).empty());
}

// A send that delivered entries says how many, with 表示 alone and no category; every such send, but none that
// delivered nothing, and none at all with reminders off.
TEST(SentReminder, SaysHowManyEntriesReachedTheService) {
    auto sent = sent_reminder(3, kDefaults);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->rule, Rule::entries_sent);
    // Zero stands for no category, as the count may span several.
    EXPECT_EQ(sent->category_id, 0);
    EXPECT_EQ(sent->title, "オフラインの記録を送信しました");
    EXPECT_EQ(sent->body, "3件の記録をサービスに送信しました。");
    ASSERT_EQ(sent->actions.size(), 1u);
    EXPECT_EQ(sent->actions[0].key, "show");
    EXPECT_EQ(sent->actions[0].label, "表示");
    EXPECT_TRUE(sent_reminder(1, kDefaults));
    // Nothing delivered and reminders switched off both give an empty optional, each tested with
    // the other condition favourable.
    EXPECT_FALSE(sent_reminder(0, kDefaults));
    EXPECT_FALSE(sent_reminder(2, kOff));
}

}  // namespace
}  // namespace tarnwick::features::reminders
