#include <gtest/gtest.h>

#include "features/tray/menu.hpp"

namespace tarnwick::features::tray {
namespace {

using namespace std::chrono;
using platform::desktop::TrayIcon;

const Instant kNow = sys_days{2025y / March / 3} + 6h;

CategoryClock clock(std::int64_t id, std::string name, WorkState state, CategoryKind kind = CategoryKind::duration) {
    CategoryClock c;
    c.id = id;
    c.name = std::move(name);
    c.kind = kind;
    c.state = state;
    return c;
}

CategoryClock running(std::int64_t id, std::string name, WorkState state, minutes worked, minutes since) {
    CategoryClock c = clock(id, std::move(name), state);
    c.session_start = kNow - 5h;
    c.state_since = kNow - since;
    c.session_worked = worked;
    c.timed = true;
    return c;
}

// "label" per entry, "-" for a separator, "(label)" for a disabled entry.
std::vector<std::string> labels(const TrayMenu& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu.entries) out.push_back(e.separator ? "-" : e.enabled ? e.label : "(" + e.label + ")");
    return out;
}

struct StateCase {
    const char* name;
    CategoryClock clock;
    std::vector<std::string> labels;
    std::vector<std::string> actions;
    friend void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
};

class MenuStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(MenuStateTest, OffersWhatTheTimeClockOffers) {
    const auto& c = GetParam();
    auto menu = build_menu({.clocks = {c.clock}, .signed_in = true, .busy = {}, .now = kNow});
    auto expected = c.labels;
    for (auto fixed : {"-", "ウィンドウを表示", "終了"}) expected.push_back(fixed);
    EXPECT_EQ(labels(menu), expected);
    std::vector<std::string> actions;
    for (const auto& e : menu.entries)
        if (!e.separator && e.category_id == c.clock.id) actions.push_back(e.action);
    EXPECT_EQ(actions, c.actions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuStateTest,
    testing::Values(StateCase{"not_started", clock(1, "仕事", WorkState::NotStarted), {"仕事: 開始"}, {"in"}},
                    StateCase{"working", clock(1, "仕事", WorkState::Working), {"仕事: 休憩", "仕事: 終了"}, {"break", "out"}},
                    StateCase{"on_break", clock(1, "仕事", WorkState::OnBreak), {"仕事: 休憩終了"}, {"back"}},
                    StateCase{"finished", clock(1, "仕事", WorkState::Finished), {"仕事: 開始"}, {"in"}},
                    // A one-shot category logs whatever its records say.
                    StateCase{"one_shot", clock(3, "読書", WorkState::NotStarted, CategoryKind::one_shot), {"読書: 記録…"}, {"log"}},
                    StateCase{"one_shot_after_a_log", clock(3, "読書", WorkState::Working, CategoryKind::one_shot),
                              {"読書: 記録…"}, {"log"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Menu, TimedActionsRecordAndAOneShotOpensTheDialog) {
    auto menu = build_menu({.clocks = {clock(1, "仕事", WorkState::Working), clock(3, "読書", WorkState::NotStarted, CategoryKind::one_shot)},
                            .signed_in = true,
                            .busy = {},
                            .now = kNow});
    ASSERT_EQ(menu.entries.size(), 6u);
    EXPECT_EQ(menu.entries[0].choice, Choice::record);
    EXPECT_EQ(menu.entries[1].choice, Choice::record);
    EXPECT_EQ(menu.entries[2].choice, Choice::open_record_dialog);
    EXPECT_EQ(menu.entries[2].category_id, 3);
    EXPECT_EQ(menu.entries[4].choice, Choice::show_window);
    EXPECT_EQ(menu.entries[5].choice, Choice::quit);
}

TEST(Menu, ABusyCategoryWaitsWhileTheOthersStayOpen) {
    auto menu = build_menu({.clocks = {clock(1, "仕事", WorkState::Working), clock(2, "勉強", WorkState::NotStarted)},
                            .signed_in = true,
                            .busy = {1},
                            .now = kNow});
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"(仕事: 休憩)", "(仕事: 終了)", "勉強: 開始", "-", "ウィンドウを表示", "終了"}));
}

TEST(Menu, SignedOutOrWithoutCategories) {
    EXPECT_EQ(labels(build_menu({.clocks = {clock(1, "仕事", WorkState::Working)}, .signed_in = false, .busy = {}, .now = kNow})),
              (std::vector<std::string>{"ウィンドウを表示", "終了"}));
    EXPECT_EQ(labels(build_menu({.clocks = {}, .signed_in = true, .busy = {}, .now = kNow})),
              (std::vector<std::string>{"(カテゴリーが設定されていません。)", "-", "ウィンドウを表示", "終了"}));
}

struct LookCase {
    const char* name;
    std::vector<CategoryClock> clocks;
    TrayIcon icon;
    std::string tooltip;
    friend void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }
};

class MenuLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(MenuLookTest, IconAndTooltipShowWhatRuns) {
    const auto& c = GetParam();
    auto menu = build_menu({.clocks = c.clocks, .signed_in = true, .busy = {}, .now = kNow});
    EXPECT_EQ(menu.icon, c.icon);
    EXPECT_EQ(menu.tooltip, c.tooltip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLookTest,
    testing::Values(
        LookCase{"nothing", {clock(1, "仕事", WorkState::Finished), clock(3, "読書", WorkState::Working, CategoryKind::one_shot)},
                 TrayIcon::idle, "ターンウィック"},
        LookCase{"working", {running(1, "仕事", WorkState::Working, 83min, 30min)}, TrayIcon::working, "仕事: 計測中 1時間23分"},
        // On a break the tooltip counts the break.
        LookCase{"on_break", {running(1, "仕事", WorkState::OnBreak, 200min, 12min)}, TrayIcon::on_break, "仕事: 休憩中 12分"},
        // Working outranks a break for the icon; every running category has its line.
        LookCase{"both",
                 {running(2, "勉強", WorkState::OnBreak, 10min, 5min), clock(4, "運動", WorkState::NotStarted),
                  running(1, "仕事", WorkState::Working, 45min, 45min)},
                 TrayIcon::working, "勉強: 休憩中 5分\n仕事: 計測中 45分"},
        LookCase{"untimed", {clock(1, "仕事", WorkState::Working), clock(2, "勉強", WorkState::OnBreak)}, TrayIcon::working,
                 "仕事: 計測中\n勉強: 休憩中"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::features::tray
