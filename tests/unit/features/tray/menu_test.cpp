/*
 * Checks how build_menu turns a list of category clocks, a signed-in flag and a set of busy
 * category ids into the tray's entries, icon and tooltip. The clocks are built by hand with fixed
 * durations, so neither a publication nor the current time plays a part. Entries are mostly
 * compared as a flat list of strings, which checks text, order, separators and the enabled state
 * in one step; what an entry does when chosen is checked separately. No test keeps state for
 * another.
 */
#include <gtest/gtest.h>

#include "features/tray/menu.hpp"

namespace tarnwick::features::tray {
namespace {

using namespace std::chrono;
using platform::desktop::TrayIcon;

// A category as the page publishes it: its state and the actions its buttons offer.
CategoryClock clock(std::int64_t id, std::string name, WorkState state, std::vector<std::string> actions,
                    CategoryKind kind = CategoryKind::duration) {
    // The worked and break times stay at their defaults here. Cases whose tooltip shows a duration
    // use working() or on_break(), which fill in the one that belongs to the state.
    CategoryClock c;
    c.id = id;
    c.name = std::move(name);
    c.kind = kind;
    c.state = state;
    c.actions = std::move(actions);
    return c;
}

CategoryClock working(std::int64_t id, std::string name, minutes worked) {
    CategoryClock c = clock(id, std::move(name), WorkState::Working, {"break", "out"});
    c.worked = worked;
    return c;
}

// The minutes are the length of the break so far, not a point in time.
CategoryClock on_break(std::int64_t id, std::string name, minutes since) {
    CategoryClock c = clock(id, std::move(name), WorkState::OnBreak, {"back"});
    c.on_break = since;
    return c;
}

// "label" per entry, "-" for a separator, "(label)" for a disabled entry.
std::vector<std::string> labels(const TrayMenu& menu) {
    // The separator is tested first, so whatever label or enabled flag it carries does not matter.
    std::vector<std::string> out;
    for (const auto& e : menu.entries) out.push_back(e.separator ? "-" : e.enabled ? e.label : "(" + e.label + ")");
    return out;
}

// The name becomes part of the generated test's name, so it must be unique in its suite and hold
// only letters, digits and underscores. PrintTo makes gtest show that name instead of the raw
// bytes of the struct.
struct StateCase {
    const char* name;
    CategoryClock clock;
    std::vector<std::string> labels;
    friend void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }
};

class MenuStateTest : public testing::TestWithParam<StateCase> {};

// The entries are the buttons' actions in their order, under the tray's labels; each carries its action.
TEST_P(MenuStateTest, OffersWhatTheTimeClockOffers) {
    const auto& c = GetParam();
    auto menu = build_menu({.clocks = {c.clock}, .signed_in = true, .busy = {}});
    // The cases list only the category's own labels; the separator and the two fixed entries that
    // end each signed-in menu are added here.
    auto expected = c.labels;
    for (auto fixed : {"-", "ウィンドウを表示", "終了"}) expected.push_back(fixed);
    EXPECT_EQ(labels(menu), expected);
    std::vector<std::string> actions;
    // Picks out the category's entries by id. The fixed entries must therefore carry an id other
    // than the 1 and 3 used by the cases, or their actions would be collected too.
    for (const auto& e : menu.entries)
        if (!e.separator && e.category_id == c.clock.id) actions.push_back(e.action);
    EXPECT_EQ(actions, c.clock.actions);
}

// The category's name in front is what tells its 終了, which ends the work, from the plain 終了 that
// quits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuStateTest,
    testing::Values(StateCase{"not_started", clock(1, "仕事", WorkState::NotStarted, {"in"}), {"仕事: 開始"}},
                    StateCase{"working", clock(1, "仕事", WorkState::Working, {"break", "out"}), {"仕事: 休憩", "仕事: 終了"}},
                    StateCase{"on_break", clock(1, "仕事", WorkState::OnBreak, {"back"}), {"仕事: 休憩終了"}},
                    StateCase{"one_shot", clock(3, "読書", WorkState::NotStarted, {"log"}, CategoryKind::one_shot),
                              {"読書: 記録…"}},
                    // Whatever the page's buttons offer, in their order: the tray adds and drops nothing.
                    StateCase{"as_published", clock(1, "仕事", WorkState::Working, {"out", "break"}),
                              {"仕事: 終了", "仕事: 休憩"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Menu, TimedActionsRecordAndAOneShotOpensTheDialog) {
    auto menu = build_menu({.clocks = {working(1, "仕事", 0min), clock(3, "読書", WorkState::NotStarted, {"log"}, CategoryKind::one_shot)},
                            .signed_in = true,
                            .busy = {}});
    // Two entries for the working category, one for the one-shot, then separator, show and quit
    // make six. The test stops here on any other count, because the indices below go up to 5.
    ASSERT_EQ(menu.entries.size(), 6u);
    EXPECT_EQ(menu.entries[0].choice, Choice::record);
    EXPECT_EQ(menu.entries[1].choice, Choice::record);
    EXPECT_EQ(menu.entries[2].choice, Choice::open_record_dialog);
    EXPECT_EQ(menu.entries[2].category_id, 3);
    EXPECT_EQ(menu.entries[4].choice, Choice::show_window);
    EXPECT_EQ(menu.entries[5].choice, Choice::quit);
}

TEST(Menu, ABusyCategoryWaitsWhileTheOthersStayOpen) {
    // The busy list holds category ids. Both entries of category 1 keep their place and are only
    // disabled, so the menu does not shift while an action is under way.
    auto menu = build_menu({.clocks = {working(1, "仕事", 0min), clock(2, "勉強", WorkState::NotStarted, {"in"})},
                            .signed_in = true,
                            .busy = {1}});
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"(仕事: 休憩)", "(仕事: 終了)", "勉強: 開始", "-", "ウィンドウを表示", "終了"}));
}

TEST(Menu, SignedOutOrWithoutCategories) {
    // Signed out, even a running category is left out, and so is the separator. Signed in without
    // categories, a disabled notice stands in their place and the separator stays.
    EXPECT_EQ(labels(build_menu({.clocks = {working(1, "仕事", 0min)}, .signed_in = false, .busy = {}})),
              (std::vector<std::string>{"ウィンドウを表示", "終了"}));
    EXPECT_EQ(labels(build_menu({.clocks = {}, .signed_in = true, .busy = {}})),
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
    // Always signed in and never busy, so the icon and tooltip can depend only on the clocks.
    auto menu = build_menu({.clocks = c.clocks, .signed_in = true, .busy = {}});
    EXPECT_EQ(menu.icon, c.icon);
    EXPECT_EQ(menu.tooltip, c.tooltip);
}

// A one-shot does not count as running even when its state says Working, so the first case keeps
// the idle icon and the plain title. In the last case the tooltip follows the order of the clocks,
// with the break first although working decides the icon, and the category not started gets no
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuLookTest,
    testing::Values(
        LookCase{"nothing",
                 {clock(1, "仕事", WorkState::Finished, {"in"}), clock(3, "読書", WorkState::Working, {"log"}, CategoryKind::one_shot)},
                 TrayIcon::idle, "ターンウィック"},
        LookCase{"working", {working(1, "仕事", 83min)}, TrayIcon::working, "仕事: 計測中 1時間23分"},
        // On a break the tooltip counts the break.
        LookCase{"on_break", {on_break(1, "仕事", 12min)}, TrayIcon::on_break, "仕事: 休憩中 12分"},
        // Working outranks a break for the icon; every running category has its line.
        LookCase{"both",
                 {on_break(2, "勉強", 5min), clock(4, "運動", WorkState::NotStarted, {"in"}), working(1, "仕事", 45min)},
                 TrayIcon::working, "勉強: 休憩中 5分\n仕事: 計測中 45分"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::features::tray
