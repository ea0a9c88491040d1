/*
 * Drives a Desk with a hand-moved clock and a fake idle source, and checks the questions it shows,
 * the ids that answers must match and the actions that reach the recorder. The fixture moves time,
 * polls, renews the last input and polls again, which is how an absence becomes a question. A
 * listener counts announcements while the recorder collects actions, so a test can see both
 * effects of an answer. A small table at the end checks the local timestamp text.
 */
#include "features/idle/desk.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "support/log_capture.hpp"

namespace tarnwick::features::idle {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const Instant kStart = sys_days(2025y / March / 3) + 0h;  // 09:00 in Tokyo

class FakeSource final : public platform::idle::IdleSource {
public:
    std::optional<Instant> input = kStart;
    std::string_view name() const override { return "fake"; }
    std::optional<Instant> last_input() override { return input; }
};

// The desk the window and the notification share: each question has an id that an extend keeps; exactly one
// answer closes it and hands its actions to the recorder; an answer to any other id records nothing.
class DeskTest : public testing::Test {
protected:
    void SetUp() override {
        desk.listen([this] { ++told; });
        desk.set_recorder([this](const std::vector<Action>& actions) {
            recorded.insert(recorded.end(), actions.begin(), actions.end());
            return AnswerResult{true, "記録しました", static_cast<std::int64_t>(actions.size()), 0};
        });
        // The fixed nine-hour offset keeps the expected texts independent of the zone of the
        // machine that runs the test.
        desk.start(&source, clock, {}, [](Instant) { return seconds(9h); });
        desk.set_categories({{7, WorkState::working}});
    }

    // No input for `away`, then input again.
    void away(minutes away) {
        clock.advance(away);
        // This poll has to see the absence before the input returns: idle time is the clock minus
        // the last input, so renewing the input first would hide the stretch.
        desk.poll();
        source.input = clock.now();
        desk.poll();
    }

    test::LogCapture log;
    platform::ManualClock clock{kStart};
    FakeSource source;
    Desk desk;
    int told = 0;
    std::vector<Action> recorded;
};

TEST_F(DeskTest, AQuestionKeepsItsIdWhenExtendedAndIsAnsweredOnce) {
    away(12min);
    auto asked = desk.shown();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->message, "09:00から12分間操作がありませんでした");
    EXPECT_EQ(asked->end, "09:00で終了");
    EXPECT_EQ(asked->idle_since, "2025-03-03T00:00:00+00:00");
    EXPECT_EQ(told, 1);
    away(10min);
    ASSERT_TRUE(desk.shown());
    EXPECT_EQ(desk.shown()->id, asked->id);
    // The second absence, from minute 12 to minute 22, is joined to the first, so the length still
    // counts from 09:00.
    EXPECT_EQ(desk.shown()->minutes, 22);
    EXPECT_EQ(told, 2);

    EXPECT_FALSE(desk.answer(asked->id + 1, Answer::as_break).success);
    EXPECT_TRUE(recorded.empty());
    const auto now = clock.now();
    const auto result = desk.answer(asked->id, Answer::as_break);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(recorded, (std::vector<Action>{{7, "break", kStart}, {7, "back", now}}));
    EXPECT_FALSE(desk.shown());
    // Closing the question is announced once; the refused answer before it added nothing to the
    // count.
    EXPECT_EQ(told, 3);
    const auto again = desk.answer(asked->id, Answer::end);
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.message, "この確認はすでに閉じられています");
    EXPECT_EQ(recorded.size(), 2u);

    // The next question is a new one.
    away(11min);
    ASSERT_TRUE(desk.shown());
    EXPECT_GT(desk.shown()->id, asked->id);
}

TEST_F(DeskTest, KeepRecordsNothingAndAnUnstartedDeskHasNoQuestion) {
    away(15min);
    ASSERT_TRUE(desk.shown());
    const auto kept = desk.answer(desk.shown()->id, Answer::keep);
    EXPECT_TRUE(kept.success);
    EXPECT_EQ(kept.recorded, 0);
    EXPECT_TRUE(recorded.empty());

    Desk idle;
    EXPECT_FALSE(idle.started());
    EXPECT_EQ(idle.poll().kind, Update::Kind::none);
    EXPECT_EQ(idle.answer(1, Answer::as_break).message, "この確認はすでに閉じられています");
}

TEST(LocalRfc3339, WritesTheMomentWithTheMachinesOffset) {
    const struct {
        seconds offset;
        const char* text;
    } cases[] = {
        {9h, "2025-03-03T09:00:00+09:00"},
        {0s, "2025-03-03T00:00:00+00:00"},
        {-(3h + 30min), "2025-03-02T20:30:00-03:30"},
    };
    // The extra 250 ms must not show in the text. At -03:30, midnight UTC becomes 20:30 on the day
    // before.
    for (const auto& c : cases) EXPECT_EQ(local_rfc3339(kStart + 250ms, c.offset), c.text);
}

}  // namespace
}  // namespace tarnwick::features::idle
