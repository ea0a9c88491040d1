#include <gtest/gtest.h>

#include "features/tray/clock.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::tray {
namespace {

using namespace std::chrono;

constexpr std::string_view kToday = "2025-03-03";

Instant jst(const std::string& hh_mm) { return rfc3339::parse(std::string(kToday) + "T" + hh_mm + ":00+09:00").value(); }

DayRecord rec(const std::string& action, const std::string& hh_mm, std::optional<std::int64_t> category = 1,
              std::string date = std::string(kToday)) {
    return {category, std::move(date), std::string(kToday) + "T" + hh_mm + ":00+09:00", action};
}

const std::vector<Category> kWork = {{1, "仕事", CategoryKind::duration}};

struct ClockCase {
    const char* name;
    std::vector<DayRecord> records;
    std::string now;
    WorkState state;
    std::optional<std::string> session_start = {};  // hh:mm
    std::optional<std::string> since = {};          // hh:mm
    minutes worked{0};
    bool timed = false;
    friend void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }
};

class ClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockTest, FollowsTheDaysRecords) {
    const auto& c = GetParam();
    auto clocks = derive_clocks(kWork, c.records, kToday, jst(c.now));
    ASSERT_EQ(clocks.size(), 1u);
    const auto& clock = clocks[0];
    EXPECT_EQ(clock.name, "仕事");
    EXPECT_EQ(clock.state, c.state);
    EXPECT_EQ(clock.session_start, c.session_start ? std::optional(jst(*c.session_start)) : std::nullopt);
    EXPECT_EQ(clock.state_since, c.since ? std::optional(jst(*c.since)) : std::nullopt);
    EXPECT_EQ(duration_cast<minutes>(clock.session_worked), c.worked);
    EXPECT_EQ(clock.timed, c.timed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockTest,
    testing::Values(
        ClockCase{"nothing_today", {}, "09:00", WorkState::NotStarted},
        ClockCase{"working_since_in", {rec("in", "10:00")}, "11:23", WorkState::Working, "10:00", "10:00", 83min, true},
        // The time clock's own example: in, break, back gives Working; the break is not worked time.
        ClockCase{"back_from_a_break",
                  {rec("in", "10:00"), rec("break", "12:00"), rec("back", "13:00")},
                  "15:00", WorkState::Working, "10:00", "13:00", 240min, true},
        ClockCase{"on_a_break",
                  {rec("in", "10:00"), rec("break", "12:00")},
                  "12:30", WorkState::OnBreak, "10:00", "12:00", 120min, true},
        ClockCase{"finished_after_out",
                  {rec("in", "10:00"), rec("break", "12:00"), rec("back", "13:00"), rec("out", "18:00")},
                  "19:00", WorkState::Finished, std::nullopt, "18:00"},
        // A second session counts from its own "in".
        ClockCase{"second_session", {rec("in", "09:00"), rec("out", "12:00"), rec("in", "13:00")},
                  "14:00", WorkState::Working, "13:00", "13:00", 60min, true},
        // Records come in any order; the instant decides, whatever the offset it is written in.
        ClockCase{"ordered_by_instant_across_offsets",
                  {rec("out", "18:00"), {1, std::string(kToday), "2025-03-03T01:00:00Z", "in"}, rec("break", "12:00")},
                  "19:00", WorkState::Finished, std::nullopt, "18:00"},
        ClockCase{"other_days_do_not_count", {rec("in", "10:00", 1, "2025-03-02")}, "11:00", WorkState::NotStarted},
        ClockCase{"records_without_a_category_do_not_count", {rec("in", "10:00", std::nullopt)}, "11:00",
                  WorkState::NotStarted},
        ClockCase{"other_categories_do_not_count", {rec("in", "10:00", 2)}, "11:00", WorkState::NotStarted},
        // A session begun on an earlier day: today's "back" works on, its start is unknown.
        ClockCase{"back_without_in", {rec("back", "08:00")}, "09:30", WorkState::Working, std::nullopt, "08:00", 90min,
                  true},
        ClockCase{"break_without_in", {rec("break", "08:00")}, "08:10", WorkState::OnBreak, std::nullopt, "08:00", 0min,
                  true},
        // Records of one instant keep the order they came in.
        ClockCase{"same_instant_keeps_order", {rec("in", "10:00"), rec("out", "10:00")}, "11:00", WorkState::Finished,
                  std::nullopt, "10:00"},
        // A time that cannot be read still moves the state (it sorts last) but hides the running time.
        ClockCase{"unreadable_time",
                  {{1, std::string(kToday), "yesterday-ish", "break"}, rec("in", "10:00")},
                  "11:00", WorkState::OnBreak, "10:00", std::nullopt, 0min, false},
        ClockCase{"unknown_action_resets", {rec("in", "10:00"), rec("log", "11:00")}, "12:00", WorkState::NotStarted,
                  std::nullopt, "11:00"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Clock, EveryCategoryInItsOrderWithItsKind) {
    const std::vector<Category> categories = {
        {3, "読書", CategoryKind::one_shot}, {1, "仕事", CategoryKind::duration}, {2, "勉強", CategoryKind::duration}};
    auto clocks = derive_clocks(categories, {rec("in", "10:00", 2), rec("log", "10:30", 3)}, kToday, jst("11:00"));
    ASSERT_EQ(clocks.size(), 3u);
    EXPECT_EQ(clocks[0].id, 3);
    EXPECT_EQ(clocks[0].kind, CategoryKind::one_shot);
    EXPECT_EQ(clocks[1].state, WorkState::NotStarted);
    EXPECT_EQ(clocks[2].state, WorkState::Working);
    EXPECT_EQ(kind_of("one_shot"), CategoryKind::one_shot);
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

}  // namespace
}  // namespace tarnwick::features::tray
