/*
 * Runs the idle watch through scripted timelines and compares what it asks and what an answer
 * would record. Each case is a list of timed steps; the test body moves a manual clock to a step's
 * moment, applies it to the fake source or the watch, and turns the resulting updates and actions
 * into offsets from the start so they can be compared as plain data. Separate tests cover the
 * polling delay, the threshold handed to the source, the log lines and the wording of a question.
 * Time moves only when a test advances the clock, so edges such as exactly ten minutes are exact.
 */
#include "features/idle/watch.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "support/log_capture.hpp"

namespace tarnwick::features::idle {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using platform::idle::SleepEvent;

// 09:00 in Tokyo.
const Instant kStart = sys_days(2025y / March / 3) + 0h;

// An idle source that reports what the test says; it answers nothing while `answers` is false.
class FakeSource final : public platform::idle::IdleSource {
public:
    std::optional<Instant> input = kStart;
    bool answers = true;
    // Keeps the thresholds in the order they were told, including one that arrives before a test
    // changes the settings.
    std::vector<milliseconds> watched;

    std::string_view name() const override { return "fake"; }
    // An input that happens while the source is silent is still stored, and becomes visible once
    // the source answers again.
    std::optional<Instant> last_input() override { return answers ? input : std::nullopt; }
    void watch_for(milliseconds threshold) override { watched.push_back(threshold); }
};

// One thing that happens, `at` after the start.
struct Step {
    enum class Do { input, poll, sleep, resume, states, answer, settings, source_fails, source_answers };
    Do what;
    seconds at;
    // The fields from here on matter to one kind of step each; their defaults let the helpers
    // below fill in just what their step uses.
    std::vector<CategoryState> states = {};
    Answer answer = Answer::keep;
    Settings settings = {};
};
Step input(seconds at) { return {Step::Do::input, at}; }
Step poll(seconds at) { return {Step::Do::poll, at}; }
Step sleep(seconds at) { return {Step::Do::sleep, at}; }
Step resume(seconds at) { return {Step::Do::resume, at}; }
Step states(seconds at, std::vector<CategoryState> s) { return {Step::Do::states, at, std::move(s)}; }
Step answer(seconds at, Answer a) { return {Step::Do::answer, at, {}, a}; }
Step settings(seconds at, Settings s) { return {Step::Do::settings, at, {}, Answer::keep, s}; }
Step source_fails(seconds at) { return {Step::Do::source_fails, at}; }
Step source_answers(seconds at) { return {Step::Do::source_answers, at}; }

// An update the watch gave, with its moments as offsets from the start.
struct Seen {
    Update::Kind kind;
    seconds since = {};
    seconds back = {};
    std::vector<std::int64_t> categories = {};
    bool slept = false;
    bool operator==(const Seen&) const = default;
    // Lets a failed comparison print the update in seconds instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        os << "{kind " << static_cast<int>(s.kind) << ", since " << s.since.count() << "s, back " << s.back.count()
           << "s, categories";
        for (auto id : s.categories) os << " " << id;
        return os << (s.slept ? ", slept}" : "}");
    }
};
// The defaults fit the usual case, category 1 and no sleep, so a case spells out just what
// differs.
Seen ask(seconds since, seconds back, std::vector<std::int64_t> categories = {1}, bool slept = false) {
    return {Update::Kind::ask, since, back, std::move(categories), slept};
}
Seen extend(seconds since, seconds back, std::vector<std::int64_t> categories = {1}, bool slept = false) {
    return {Update::Kind::extend, since, back, std::move(categories), slept};
}
// A withdrawal carries no moments or categories here; the test body drops the question that came
// with it, so the zero defaults compare equal.
Seen withdraw() { return {Update::Kind::withdraw}; }

struct Recorded {
    std::int64_t category_id;
    std::string action;
    seconds at;
    bool operator==(const Recorded&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Recorded& r) {
        return os << r.category_id << ":" << r.action << "@" << r.at.count() << "s";
    }
};

struct Case {
    // Also becomes the suffix of the test's name, so it must be unique within the table and
    // consist of ASCII letters, digits and underscores.
    const char* name;
    std::vector<Step> steps;
    std::vector<Seen> updates;
    std::vector<Recorded> actions = {};
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const CategoryState kWorking{1, WorkState::working};

class IdleWatch : public testing::TestWithParam<Case> {};

// Category 1 is working from the start unless the steps say otherwise; the threshold is ten minutes.
TEST_P(IdleWatch, AsksWhenTheUserComesBackAndAnswersAsData) {
    platform::ManualClock clock(kStart);
    FakeSource source;
    Watch watch(&source, clock);
    watch.set_categories({kWorking});
    std::vector<Seen> updates;
    std::vector<Recorded> actions;
    for (const auto& step : GetParam().steps) {
        // Equal times are allowed, so several steps can share a moment and run in list order. A
        // step that went back would otherwise turn into a negative advance.
        ASSERT_GE(kStart + step.at, clock.now()) << "steps go forward";
        // The clock moves before the step acts, so the step sees its own time as now.
        clock.advance(kStart + step.at - clock.now());
        // Starts out as no update; input, answer and the two source steps leave it that way and
        // are skipped below.
        Update u;
        switch (step.what) {
            case Step::Do::input: source.input = clock.now(); break;
            // A poll sees idle time as now minus the last input. With input at 9:59, a poll at
            // 19:58 finds 9:59 and stays below ten minutes; after new input at 20:00 the next poll
            // finds zero. The gap was 10:01, yet no question follows, because no poll saw the
            // threshold crossed.
            case Step::Do::poll: u = watch.poll(); break;
            // The signal itself can start a stretch, even below the threshold: input at 3 min and
            // sleep at 5 min give a start of 5 min. If a poll has already found the user away, the
            // earlier start stays, as with idle from 0 and sleep at 20 min.
            case Step::Do::sleep: u = watch.sleep_event({SleepEvent::Kind::going_to_sleep, clock.now()}); break;
            // A resume can ask at once, without waiting for input or a poll. It needs the earlier
            // sleep signal and a long enough stretch: 30 seconds of sleep gives nothing. With a
            // question already open it extends that one and marks it as slept.
            case Step::Do::resume: u = watch.sleep_event({SleepEvent::Kind::resumed, clock.now()}); break;
            // A change of states can withdraw an open question once none of its categories is
            // working. If one of two stops, no update is given, but the later answer leaves the
            // stopped one out.
            case Step::Do::states: u = watch.set_categories(step.states); break;
            // Switching off withdraws an open question, and an answer after that yields no
            // actions.
            case Step::Do::settings: u = watch.set_settings(step.settings); break;
            // While the source is silent a poll cannot judge idleness. In the last case input
            // arrives at 30 min, answers resume at 40 min, and the poll at 50 min finds 20 minutes
            // idle, so the stretch starts at 30 min.
            case Step::Do::source_fails: source.answers = false; break;
            case Step::Do::source_answers: source.answers = true; break;
            case Step::Do::answer:
                // An answer returns actions, not an update. For a stretch from 0 to 30 min
                // answered at 31 min, as_break gives break at 0 and back at 31, the moment of the
                // answer and not of the return; end gives just out at 0; keep gives none. A second
                // answer finds no open question and gives none either.
                for (const auto& a : watch.answer(step.answer))
                    actions.push_back({a.category_id, std::string(a.action), duration_cast<seconds>(a.at - kStart)});
                break;
        }
        if (u.kind == Update::Kind::none) continue;
        const auto& q = u.question;
        updates.push_back(u.kind == Update::Kind::withdraw
                              ? withdraw()
                              : Seen{u.kind, duration_cast<seconds>(q.idle_since - kStart),
                                     duration_cast<seconds>(q.came_back - kStart), q.categories, q.slept});
    }
    // The whole lists are compared, so an extra, missing or reordered update fails the case as
    // well.
    EXPECT_EQ(updates, GetParam().updates);
    EXPECT_EQ(actions, GetParam().actions);
}

const CategoryState kOnBreak{1, WorkState::on_break};
// The threshold equals the default, so the switch alone makes the difference.
const Settings kOff{false, 10min};

// Each row reads as steps, then updates, then actions; a row without actions expects none. In the
// extending case the first absence runs from 0 to 12 min and the second from 14 to 40 min. The
// open question is kept and stretched to 0 to 40 min, so the two active minutes between fall
// inside it and one answer covers both. In the case with a resume at 70 min, the poll at 75 min
// still sees input from minute 1, and must not take those 74 minutes for a new absence.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleWatch,
    testing::Values(
        Case{"below_the_threshold_nothing", {poll(9min + 59s), input(9min + 59s), poll(19min + 58s), input(20min), poll(20min)}, {}},
        Case{"at_the_threshold_one_question_from_the_last_input",
             {poll(5min), poll(10min), poll(11min), input(12min), poll(12min + 2s), poll(13min), poll(30min)},
             {ask(0s, 12min)}},
        // The poll that noticed came late; the stretch began at the last input all the same.
        Case{"the_start_is_the_last_input_not_the_poll", {input(3min), poll(40min), input(41min), poll(41min)}, {ask(3min, 41min)}},
        Case{"no_question_before_the_return", {poll(10min), poll(50min), poll(90min)}, {}},
        Case{"as_break_records_break_at_the_start_and_back_now",
             {poll(10min), input(30min), poll(30min), answer(31min, Answer::as_break)},
             {ask(0s, 30min)},
             {{1, "break", 0s}, {1, "back", 31min}}},
        Case{"end_records_out_at_the_start",
             {input(2min), poll(15min), input(45min), poll(45min), answer(46min, Answer::end)},
             {ask(2min, 45min)},
             {{1, "out", 2min}}},
        Case{"keep_records_nothing", {poll(10min), input(30min), poll(30min), answer(31min, Answer::keep)}, {ask(0s, 30min)}},
        Case{"a_second_answer_records_nothing",
             {poll(10min), input(30min), poll(30min), answer(31min, Answer::end), answer(32min, Answer::end),
              answer(33min, Answer::as_break)},
             {ask(0s, 30min)},
             {{1, "out", 0s}}},
        Case{"sleep_counts_from_the_signal_and_asks_at_resume",
             {input(3min), sleep(5min), resume(65min), poll(65min)},
             {ask(5min, 65min, {1}, true)}},
        Case{"sleep_after_idle_keeps_the_earlier_start",
             {poll(12min), sleep(20min), resume(80min), answer(81min, Answer::as_break)},
             {ask(0s, 80min, {1}, true)},
             {{1, "break", 0s}, {1, "back", 81min}}},
        Case{"a_sleep_of_seconds_is_no_stretch", {sleep(3min), resume(3min + 30s), poll(4min)}, {}},
        Case{"a_resume_without_its_sleep_signal_says_nothing", {input(5min), resume(60min)}, {}},
        // After the resume the source may still count from before the sleep: that is not a new stretch.
        Case{"no_stretch_reaches_back_behind_a_resume",
             {input(1min), sleep(2min), resume(70min), poll(70min), poll(75min), input(76min), poll(76min)},
             {ask(2min, 70min, {1}, true)}},
        Case{"a_second_stretch_extends_the_open_question",
             {poll(10min), input(12min), poll(12min), input(14min), poll(24min), input(40min), poll(40min),
              answer(41min, Answer::as_break)},
             {ask(0s, 12min), extend(0s, 40min)},
             {{1, "break", 0s}, {1, "back", 41min}}},
        Case{"a_sleep_extends_the_open_question",
             {poll(10min), input(12min), poll(12min), sleep(13min), resume(50min)},
             {ask(0s, 12min), extend(0s, 50min, {1}, true)}},
        Case{"a_category_on_a_break_is_never_asked_about",
             {states(0s, {kOnBreak}), poll(10min), input(30min), poll(30min), sleep(31min), resume(90min)},
             {}},
        Case{"only_the_working_category_is_asked_about",
             {states(0s, {{1, WorkState::on_break}, {2, WorkState::working}, {3, WorkState::finished}}), poll(10min),
              input(30min), poll(30min), answer(30min, Answer::end)},
             {ask(0s, 30min, {2})},
             {{2, "out", 0s}}},
        Case{"two_working_categories_each_get_their_pair",
             {states(0s, {{4, WorkState::working}, {7, WorkState::working}}), poll(10min), input(20min), poll(20min),
              answer(21min, Answer::as_break)},
             {ask(0s, 20min, {4, 7})},
             {{4, "break", 0s}, {4, "back", 21min}, {7, "break", 0s}, {7, "back", 21min}}},
        Case{"nothing_working_nothing_asked",
             {states(0s, {{1, WorkState::not_started}}), poll(10min), input(30min), poll(30min)},
             {}},
        // The user ended the category by hand while the question was open: an answer must not record after it.
        Case{"a_category_that_stopped_withdraws_the_question",
             {poll(10min), input(30min), poll(30min), states(31min, {{1, WorkState::finished}}), answer(32min, Answer::as_break)},
             {ask(0s, 30min), withdraw()}},
        Case{"a_category_that_stopped_is_left_out_of_the_answer",
             {states(0s, {{1, WorkState::working}, {2, WorkState::working}}), poll(10min), input(30min), poll(30min),
              states(31min, {{1, WorkState::working}, {2, WorkState::on_break}}), answer(32min, Answer::end)},
             {ask(0s, 30min, {1, 2})},
             {{1, "out", 0s}}},
        Case{"a_category_that_stopped_while_away_is_not_asked_about",
             {poll(10min), states(20min, {{1, WorkState::finished}}), input(30min), poll(30min)},
             {}},
        Case{"switched_off_nothing_for_idle_or_sleep",
             {settings(0s, kOff), poll(10min), input(30min), poll(30min), sleep(31min), resume(90min)},
             {}},
        Case{"switching_off_withdraws_the_open_question",
             {poll(10min), input(30min), poll(30min), settings(31min, kOff), answer(32min, Answer::end)},
             {ask(0s, 30min), withdraw()}},
        Case{"a_longer_threshold", {settings(0s, {true, 30min}), poll(29min), input(29min + 30s), poll(29min + 30s), poll(60min),
                                    input(61min), poll(61min)},
             {ask(29min + 30s, 61min)}},
        Case{"a_source_that_cannot_answer_is_asked_again",
             {source_fails(0s), poll(10min), input(30min), source_answers(40min), poll(50min), input(55min), poll(55min)},
             {ask(30min, 55min)}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IdleWatchPolls, WaitsUntilTheThresholdCouldBeReachedAndLooksOftenWhileAway) {
    platform::ManualClock clock(kStart);
    FakeSource source;
    Watch watch(&source, clock);
    EXPECT_EQ(watch.next_poll(), std::nullopt) << "nothing working";
    watch.set_categories({kWorking});
    // With a category working but no reading yet, the first poll is due at once.
    EXPECT_EQ(watch.next_poll(), 0ms) << "never read";
    clock.advance(4min);
    watch.poll();
    // The last input is 4 minutes old, so the ten-minute threshold cannot be reached for another
    // 6.
    EXPECT_EQ(watch.next_poll(), milliseconds(6min));
    clock.advance(6min);
    watch.poll();
    // Once the user is away the wait no longer depends on the threshold: a short interval lets the
    // return be noticed soon.
    EXPECT_EQ(watch.next_poll(), 2s) << "away";
    watch.set_settings(kOff);
    EXPECT_EQ(watch.next_poll(), std::nullopt);

    Watch without_source(nullptr, clock);
    without_source.set_categories({kWorking});
    // Without a source there is nothing to poll, even though a category is working.
    EXPECT_EQ(without_source.next_poll(), std::nullopt);
}

TEST(IdleWatchSettings, TellsTheSourceTheThresholdOfAtLeastAMinute) {
    platform::ManualClock clock(kStart);
    FakeSource source;
    Watch watch(&source, clock);
    watch.set_settings({true, 25min});
    watch.set_settings({true, 0min});
    // The default of ten minutes comes first, ahead of both changes. The zero is raised to one
    // minute, and the source and the stored settings agree on the raised value.
    EXPECT_EQ(source.watched, (std::vector<milliseconds>{10min, 25min, 1min}));
    EXPECT_EQ(watch.settings().threshold, 1min);
}

TEST(IdleWatchLog, SaysWhenItAsksAndWhatTheAnswerRecords) {
    platform::ManualClock clock(kStart);
    FakeSource source;
    Watch watch(&source, clock);
    watch.set_categories({kWorking});
    // Starts after the setup, so the list below holds just what the polls and the answer write.
    test::LogCapture log;
    clock.advance(10min);
    watch.poll();
    clock.advance(5min);
    source.input = clock.now();
    watch.poll();
    watch.answer(Answer::as_break);
    // Noticing the absence at 10 min is a DEBUG line without a length. The question at 15 min and
    // the answer are INFO lines, with moments in UTC whatever the machine's zone.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "DEBUG 離席を検出: 2025-03-03T00:00:00+00:00から, category_ids=1",
                               "INFO 離席の確認: 2025-03-03T00:00:00+00:00から15分間, スリープ=false, category_ids=1",
                               "INFO 離席への回答: 休憩として記録, actions=1:break@2025-03-03T00:00:00+00:00,"
                               "1:back@2025-03-03T00:15:00+00:00",
                           }));
}

struct TextCase {
    const char* name;
    Instant since;
    minutes away;
    seconds offset;
    const char* message;
    const char* end;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class IdleQuestionText : public testing::TestWithParam<TextCase> {};

TEST_P(IdleQuestionText, ShowsTheStartInTheMachinesZoneAndWholeMinutes) {
    const auto& c = GetParam();
    // The extra 59 seconds must be cut off, not rounded up: 12 min 59 s away still reads as 12
    // minutes.
    Question q{c.since, c.since + c.away + 59s, {1}, false};
    auto texts = texts_for(q, c.offset);
    EXPECT_EQ(texts.message, c.message);
    EXPECT_EQ(texts.keep, "そのまま記録");
    EXPECT_EQ(texts.as_break, "休憩として記録");
    EXPECT_EQ(texts.end, c.end);
}

// The start is shifted by the offset and its seconds are dropped: 00:05:30 UTC at +9h reads 09:05.
// At -5h, 00:05 becomes 19:05 with no hint of the earlier date, and 600 minutes stay minutes
// instead of turning into hours. The half-hour zone turns 00:45 into 06:15.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdleQuestionText,
    testing::Values(
        TextCase{"tokyo", kStart + 5min + 30s, 12min, 9h, "09:05から12分間操作がありませんでした", "09:05で終了"},
        TextCase{"utc", kStart + 5min, 10min, 0s, "00:05から10分間操作がありませんでした", "00:05で終了"},
        TextCase{"west_of_utc_the_day_before", kStart + 5min, 600min, -5h, "19:05から600分間操作がありませんでした",
                 "19:05で終了"},
        TextCase{"half_hour_zone", kStart + 45min, 1min, 5h + 30min, "06:15から1分間操作がありませんでした", "06:15で終了"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::features::idle
