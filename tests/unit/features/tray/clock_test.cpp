// The clocks the tray, the command line and the reminders show come from the page's publication: its state
// and actions as they are, its times moved on by the time since it arrived.
#include <gtest/gtest.h>

#include "features/tray/clock.hpp"

namespace tarnwick::features::tray {
namespace {

using namespace std::chrono;

const Instant kAt = sys_days{2025y / March / 3} + 1h;  // 10:00 in Tokyo, when the state arrived

std::int64_t ms(Instant t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }

PublishedCategory category(std::string state, std::vector<std::string> actions) {
    PublishedCategory c;
    c.id = 1;
    c.name = "仕事";
    c.category_type = "duration";
    c.state = std::move(state);
    c.actions = std::move(actions);
    return c;
}

Published published(std::vector<PublishedCategory> categories) {
    Published p;
    p.state.signed_in = true;
    p.state.categories = std::move(categories);
    p.at = kAt;
    p.generation = 1;
    return p;
}

struct MoveCase {
    const char* name;
    PublishedCategory category;
    nanoseconds later;
    seconds worked;
    seconds on_break;
    seconds today;
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class ClockMoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(ClockMoveTest, TimesMoveOnFromThePublication) {
    const auto& c = GetParam();
    const auto clocks = clocks_at(published({c.category}), kAt + c.later);
    ASSERT_EQ(clocks.size(), 1u);
    EXPECT_EQ(clocks[0].worked, c.worked);
    EXPECT_EQ(clocks[0].on_break, c.on_break);
    EXPECT_EQ(clocks[0].today, c.today);
}

PublishedCategory working(bool carried) {
    auto c = category("Working", {"break", "out"});
    c.session_started_at = ms(kAt - 2h);
    c.worked_ms = ms(Instant{} + 90min);
    c.today_ms = ms(Instant{} + 150min);
    c.carried = carried;
    return c;
}

PublishedCategory resting() {
    auto c = category("OnBreak", {"back"});
    c.session_started_at = ms(kAt - 3h);
    c.break_started_at = ms(kAt - 10min);
    c.worked_ms = ms(Instant{} + 170min);
    c.today_ms = ms(Instant{} + 170min);
    return c;
}

PublishedCategory finished() {
    auto c = category("Finished", {"in"});
    c.today_ms = ms(Instant{} + 8h);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockMoveTest,
    testing::Values(
        MoveCase{"working", working(false), 25min + 30s, 115min + 30s, 0s, 175min + 30s},
        // A session begun in an earlier work day counts for that day: today's total stands still.
        MoveCase{"working_carried", working(true), 25min, 115min, 0s, 150min},
        MoveCase{"on_break", resting(), 5min, 170min, 15min, 170min},
        MoveCase{"finished", finished(), 3h, 0s, 0s, 8h},
        // A clock read before the state arrived (set back) shows the state as published.
        MoveCase{"clock_set_back", working(false), -10min, 90min, 0s, 150min}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Clock, EveryPublishedCategoryInItsOrderWithWhatItOffers) {
    auto reading = category("NotStarted", {"log"});
    reading.id = 3;
    reading.name = "読書";
    reading.category_type = "one_shot";
    auto study = category("OnBreak", {"back"});
    study.id = 2;
    study.break_started_at = ms(kAt);
    const auto clocks = clocks_at(published({reading, working(false), study}), kAt);
    ASSERT_EQ(clocks.size(), 3u);
    EXPECT_EQ(clocks[0].kind, CategoryKind::one_shot);
    EXPECT_EQ(clocks[0].actions, std::vector<std::string>{"log"});
    EXPECT_EQ(clocks[1].state, WorkState::Working);
    EXPECT_EQ(clocks[1].session_start, kAt - 2h);
    EXPECT_TRUE(clocks[1].offers("out"));
    EXPECT_FALSE(clocks[1].offers("in"));
    EXPECT_EQ(clocks[2].state, WorkState::OnBreak);
    EXPECT_EQ(clocks[2].break_start, kAt);
    EXPECT_EQ(kind_of("duration"), CategoryKind::duration);
    EXPECT_EQ(kind_of("anything else"), CategoryKind::duration);
}

TEST(Clock, MinutesAsTheTimeClockShowsThem) {
    EXPECT_EQ(format_minutes(0s), "0分");
    EXPECT_EQ(format_minutes(59s), "0分");
    EXPECT_EQ(format_minutes(12min + 30s), "12分");
    EXPECT_EQ(format_minutes(60min), "1時間0分");
    EXPECT_EQ(format_minutes(83min), "1時間23分");
    EXPECT_EQ(format_minutes(-5min), "0分");
}

// The page's state is refused when a member holds what no state has; the board keeps the last one taken and
// counts them, and tells its listener of each.
TEST(Board, KeepsTheLatestAndCountsThem) {
    ClockState bad;
    bad.categories = {category("Running", {"in"})};
    EXPECT_EQ(invalid_member(bad), "categories[1].state: Running");
    bad.categories = {category("Working", {"stop"})};
    EXPECT_EQ(invalid_member(bad), "categories[1].actions: stop");
    EXPECT_EQ(invalid_member(published({working(false), finished()}).state), std::nullopt);

    ClockBoard board;
    int told = 0;
    board.listen([&] { ++told; });
    EXPECT_FALSE(board.latest());
    board.publish(published({working(false)}).state, kAt);
    board.publish(published({finished()}).state, kAt + 1min);
    ASSERT_TRUE(board.latest());
    EXPECT_EQ(board.latest()->generation, 2u);
    EXPECT_EQ(board.latest()->at, kAt + 1min);
    EXPECT_EQ(board.latest()->state.categories[0].state, "Finished");
    EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace tarnwick::features::tray
