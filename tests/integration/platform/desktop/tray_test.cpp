// The tray on a private session bus, read and clicked as a desktop shell does: the item registers with the
// StatusNotifierWatcher, its properties say which icon and tooltip it shows, its menu is read with
// com.canonical.dbusmenu's GetLayout and its items are pressed with Event "clicked". Where no watcher or no host
// is, nothing is registered or exported and one INFO line says why; a host that comes later brings the tray.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <filesystem>

#include "features/tray/menu.hpp"
#include "platform/desktop/tray.hpp"
#include "platform/env.hpp"
#include "support/bus_peer.hpp"
#include "support/tray_shell.hpp"
#include "support/fake_status_notifier_watcher.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::platform::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using features::tray::CategoryClock;
using features::tray::CategoryKind;
using features::tray::Choice;
using features::tray::MenuEntry;
using features::tray::WorkState;
using test::Shell;
using test::spin_until;

// The icon names checked below are this id followed by "-tray-" and "idle", "working" or "break".
// Two of them are written out in full in the tests, so changing the id here means changing those
// literals too.
constexpr auto kId = "com.brovane.tarnwick";

// Kind is tested before state, so a one-shot offers "log" whatever state it is in. For a duration
// category, NotStarted and Finished both fall through to the last branch and offer "in". For
// example, a Finished duration clock yields the same single start item as a fresh one.
CategoryClock clock(std::int64_t id, std::string name, WorkState state, CategoryKind kind = CategoryKind::duration) {
    CategoryClock c;
    c.id = id;
    c.name = std::move(name);
    c.kind = kind;
    c.state = state;
    // The actions the page's time clock offers in the state, as it publishes them.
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

// Each test keeps its tray as a local, so it is destroyed before the fixture members that its
// callbacks write to through the captured this.
class TrayTest : public testing::Test {
protected:
    // gtk_init_check reports a missing display by its return value where gtk_init would end the
    // process. A fatal failure in SetUp also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under desktop_session.sh --display"; }

    // Returns only after spinning for the first on_change report, so a test starts with the tray's
    // first decision already in changes_. The wait's own result is not checked here; tests that
    // depend on the decision compare changes_ themselves.
    std::unique_ptr<Tray> open() {
        auto tray = open_tray(&bus_, {.id = kId, .icon_dir = icons_dir(), .on_change = [this](bool shown) {
                                          changes_.push_back(shown);
                                      }});
        spin_until([&] { return !changes_.empty(); });
        return tray;
    }

    fs::path icons_dir() const { return dir_.path() / "icons"; }

    // Shows the menu model for these clocks; each choice lands in chosen_.
    void show(Tray& tray, std::vector<CategoryClock> clocks, std::set<std::int64_t> busy = {}) {
        // The busy set holds category ids, not positions: {1} greys out the items of the clock
        // whose id is 1, wherever it stands in the list.
        auto menu = features::tray::build_menu(
            {.clocks = std::move(clocks), .signed_in = true, .busy = std::move(busy)});
        // chosen_ stores copies of the entries, so a test can still read them after the menu they
        // came from has been replaced.
        tray.show(features::tray::tray_view(menu, [this](const MenuEntry& e) { chosen_.push_back(e); }));
    }

    test::LogCapture log_;
    test::TempDir dir_;
    // The connection is made while the fixture is constructed, so a session bus must already be
    // named in the process environment before SetUp looks for a display.
    SessionBus bus_ = SessionBus::connect(ProcessEnv{}).value();
    std::vector<bool> changes_;
    std::vector<MenuEntry> chosen_;
};

TEST_F(TrayTest, RegistersWithTheWatcherAndShowsItsIconAndTooltip) {
    // The watcher is on the bus before open() runs, so the tray's first report is true. Being
    // declared first, it also outlives the tray.
    test::FakeStatusNotifierWatcher watcher;
    auto tray = open();
    show(*tray, {clock(1, "仕事", WorkState::NotStarted)});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    // Exactly one report: handing over a menu does not announce the tray a second time.
    EXPECT_EQ(changes_, std::vector<bool>{true});
    EXPECT_TRUE(tray->shown());

    Shell shell(watcher.items().front());
    EXPECT_EQ(shell.property("Id"), kId);
    EXPECT_EQ(shell.property("Status"), "Active");
    EXPECT_EQ(shell.property("IconName"), "com.brovane.tarnwick-tray-idle");
    EXPECT_EQ(shell.property("IconThemePath"), icons_dir().string());
    EXPECT_EQ(shell.property("Title"), "ターンウィック");
    // The item names its icon and gives a theme path, so the shell needs real files there. All
    // three must exist from the start, although only the idle one is in use at this point.
    for (auto name : {"idle", "working", "break"}) {
        const auto icon = icons_dir() / (std::string(kId) + "-tray-" + name + ".svg");
        EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
    }

    CategoryClock working = clock(1, "仕事", WorkState::Working);
    // 83 minutes is one hour and 23 minutes, which is what the title and the accessible
    // description must spell out as 1時間23分.
    working.worked = 83min;
    show(*tray, {working});
    // The property is read again on each turn because the shell's view changes only after the tray
    // has handled the new view; the title checks below rely on this wait.
    ASSERT_TRUE(spin_until([&] { return shell.property("IconName") == "com.brovane.tarnwick-tray-working"; }));
    EXPECT_EQ(shell.property("Title"), "仕事: 計測中 1時間23分");
    EXPECT_EQ(shell.property("IconAccessibleDesc"), "仕事: 計測中 1時間23分");

    // Only the tray's own log target counts here, so lines from other parts cannot disturb the
    // comparison. One line is expected even though the menu was shown twice.
    std::vector<std::string> infos;
    for (const auto& line : log_.lines())
        if (line.target == "quorvel_lib::platform::desktop::tray") infos.push_back(line.text());
    EXPECT_EQ(infos, std::vector<std::string>{"INFO トレイを表示します"});
}

// The labels are written as Shell::labels() returns them: a separator is "-" and a disabled item
// stands in parentheses.
struct MenuCase {
    const char* name;
    std::vector<CategoryClock> clocks;
    std::set<std::int64_t> busy;
    std::vector<std::string> labels;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of a
    // dump of the struct's bytes.
    friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }
};

class TrayMenuTest : public TrayTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenuTest, TheShellReadsTheMenuOfTheState) {
    test::FakeStatusNotifierWatcher watcher;
    auto tray = open();
    show(*tray, GetParam().clocks, GetParam().busy);
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    Shell shell(watcher.items().front());
    EXPECT_EQ(shell.labels(), GetParam().labels);
}

// The names given by the lambda become part of the test names, so they must be unique and hold
// nothing but ASCII letters, digits and underscores. In the busy case the id 1 matches the clock's
// id, so both of its items are disabled while the window and quit items stay enabled.
INSTANTIATE_TEST_SUITE_P(
    States, TrayMenuTest,
    testing::Values(
        MenuCase{"not_started", {clock(1, "仕事", WorkState::NotStarted)}, {}, {"仕事: 開始", "-", "ウィンドウを表示", "終了"}},
        MenuCase{"working", {clock(1, "仕事", WorkState::Working)}, {}, {"仕事: 休憩", "仕事: 終了", "-", "ウィンドウを表示", "終了"}},
        MenuCase{"on_break", {clock(1, "仕事", WorkState::OnBreak)}, {}, {"仕事: 休憩終了", "-", "ウィンドウを表示", "終了"}},
        MenuCase{"finished_and_a_one_shot",
                 {clock(1, "仕事", WorkState::Finished), clock(3, "読書", WorkState::NotStarted, CategoryKind::one_shot)},
                 {},
                 {"仕事: 開始", "読書: 記録…", "-", "ウィンドウを表示", "終了"}},
        // An underscore in a name is shown, not taken for a mnemonic.
        MenuCase{"underscore_in_a_name", {clock(5, "side_project", WorkState::NotStarted)}, {},
                 {"side_project: 開始", "-", "ウィンドウを表示", "終了"}},
        MenuCase{"busy", {clock(1, "仕事", WorkState::Working)}, {1}, {"(仕事: 休憩)", "(仕事: 終了)", "-", "ウィンドウを表示", "終了"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TrayTest, AClickCallsItsItemAndTheMenuFollowsTheNewState) {
    test::FakeStatusNotifierWatcher watcher;
    auto tray = open();
    show(*tray, {clock(1, "仕事", WorkState::NotStarted)});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    Shell shell(watcher.items().front());

    // The item is addressed by its visible label, so this string must match what the menu builder
    // produces for the "in" action.
    shell.click("仕事: 開始");
    ASSERT_TRUE(spin_until([&] { return !chosen_.empty(); }));
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].choice, Choice::record);
    EXPECT_EQ(chosen_[0].category_id, 1);
    EXPECT_EQ(chosen_[0].action, "in");

    // What the window host does once the record is stored: the menu turns to the working state's actions.
    show(*tray, {clock(1, "仕事", WorkState::Working)});
    // The count alone tells the menus apart: the first has four rows (start, separator, window,
    // quit), the working one has five because it offers both break and out.
    ASSERT_TRUE(spin_until([&] { return shell.labels().size() == 5; }));
    EXPECT_EQ(shell.labels(), (std::vector<std::string>{"仕事: 休憩", "仕事: 終了", "-", "ウィンドウを表示", "終了"}));

    shell.click("ウィンドウを表示");
    shell.click("終了");
    // Three counts the earlier start click as well, so the two new choices are at index 1 and 2,
    // in the order they were clicked.
    ASSERT_TRUE(spin_until([&] { return chosen_.size() == 3; }));
    EXPECT_EQ(chosen_[1].choice, Choice::show_window);
    EXPECT_EQ(chosen_[2].choice, Choice::quit);
}

TEST_F(TrayTest, ACallbackMayReplaceTheMenuItWasChosenFrom) {
    test::FakeStatusNotifierWatcher watcher;
    auto tray = open();
    int clicks = 0;
    TrayView view;
    // The callback calls show() while it is itself still running, so the view that holds it is
    // replaced in the middle of the call. The tray has to survive this, since a stored record
    // changes the menu in just this way.
    view.items.push_back({.label = "仕事: 開始", .enabled = true, .activate = [&] {
                              ++clicks;
                              TrayView next;
                              next.items.push_back({.label = "仕事: 終了", .enabled = true, .activate = [] {}, .separator = false});
                              tray->show(std::move(next));
                          }, .separator = false});
    tray->show(view);
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    Shell shell(watcher.items().front());
    shell.click("仕事: 開始");
    // Both conditions are needed: the count shows that the callback ran once, the labels that the
    // view it handed over reached the shell.
    ASSERT_TRUE(spin_until([&] { return clicks == 1 && shell.labels() == std::vector<std::string>{"仕事: 終了"}; }));
}

TEST_F(TrayTest, ADisabledItemDoesNothing) {
    test::FakeStatusNotifierWatcher watcher;
    auto tray = open();
    // Only category 1 is busy, so its items are disabled while those of category 2 can still be
    // pressed.
    show(*tray, {clock(1, "仕事", WorkState::Working), clock(2, "勉強", WorkState::NotStarted)}, {1});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    Shell shell(watcher.items().front());
    shell.click("仕事: 終了");
    // The second click is a marker. A test cannot wait for something not to happen, so it waits
    // for this later click to arrive and then checks that the earlier one left no entry.
    shell.click("勉強: 開始");
    ASSERT_TRUE(spin_until([&] { return !chosen_.empty(); }));
    // Handles whatever is still pending, so that a late call from the disabled item would be
    // counted below.
    test::spin_ready();
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].category_id, 2);
}

// Whether this process exports anything under the item's object path.
bool exports_an_item(test::BusPeer& peer, const std::string& unique_name) {
    // Introspects the parent path. An exported item is a child of it, so any child node in the XML
    // means that something is exported; a call without a reply counts as nothing.
    GVariant* reply = peer.call(unique_name, "/org/ayatana/NotificationItem", "org.freedesktop.DBus.Introspectable",
                                "Introspect", nullptr);
    if (!reply) return false;
    const gchar* xml = nullptr;
    // "&s" borrows the string from the reply, so xml is valid only until the unref below.
    g_variant_get(reply, "(&s)", &xml);
    const bool has = std::string(xml).find("<node name=") != std::string::npos;
    g_variant_unref(reply);
    return has;
}

TEST_F(TrayTest, NoWatcherNoTrayUntilOneComes) {
    auto tray = open();
    show(*tray, {clock(1, "仕事", WorkState::NotStarted)});
    // There is no event to wait for when nothing should happen, so the loop gets the chance to run
    // what is ready before the absences are checked.
    test::spin_ready();
    EXPECT_EQ(changes_, std::vector<bool>{false});
    EXPECT_FALSE(tray->shown());
    test::BusPeer peer;
    // Asks the connection the tray was given, by its unique name, since without a tray there is no
    // well-known name to ask.
    EXPECT_FALSE(exports_an_item(peer, g_dbus_connection_get_unique_name(bus_.connection())));
    // The icon files are written only once there is a tray to show.
    EXPECT_FALSE(fs::exists(icons_dir()));
    EXPECT_EQ(log_.texts(), std::vector<std::string>{"INFO トレイは表示しません: org.kde.StatusNotifierWatcher がありません"});

    // The panel starts after the program (as at login): the tray comes with it.
    test::FakeStatusNotifierWatcher watcher;
    // show() is not called again after the watcher appears, so the menu read below proves that the
    // tray kept the view it was given while hidden.
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    EXPECT_EQ(changes_, (std::vector<bool>{false, true}));
    EXPECT_EQ(Shell(watcher.items().front()).labels(), (std::vector<std::string>{"仕事: 開始", "-", "ウィンドウを表示", "終了"}));
}

TEST_F(TrayTest, AWatcherWithoutAHostShowsNothingUntilAHostRegisters) {
    // The watcher owns its name but reports no host, which must be told apart from having no
    // watcher: the log line gives a different reason.
    test::FakeStatusNotifierWatcher watcher(/*host_registered=*/false);
    auto tray = open();
    show(*tray, {clock(1, "仕事", WorkState::NotStarted)});
    test::spin_ready();
    EXPECT_EQ(changes_, std::vector<bool>{false});
    EXPECT_TRUE(watcher.items().empty());
    EXPECT_EQ(log_.texts(), std::vector<std::string>{"INFO トレイは表示しません: StatusNotifierHost が登録されていません"});

    watcher.set_host_registered(true);
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    EXPECT_EQ(changes_, (std::vector<bool>{false, true}));
    EXPECT_TRUE(tray->shown());

    // The host leaves (the panel quits): shown() says so, for a window deciding whether closing may hide it.
    watcher.set_host_registered(false);
    // The third report follows the earlier false and true, so reaching three means that the loss
    // of the host was noticed.
    ASSERT_TRUE(spin_until([&] { return changes_.size() == 3; }));
    EXPECT_FALSE(tray->shown());
}

TEST_F(TrayTest, WithoutABusNothingAndOneLine) {
    std::vector<bool> changes;
    // The callback writes to a local vector declared before the tray, so the vector outlives it. A
    // null bus still yields a tray object, and show() on it must be harmless.
    auto tray = open_tray(nullptr, {.id = kId, .icon_dir = icons_dir(), .on_change = [&](bool s) { changes.push_back(s); }});
    tray->show({});
    // The report is waited for because it may come from the main loop after open_tray has
    // returned.
    ASSERT_TRUE(spin_until([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_FALSE(tray->shown());
    EXPECT_EQ(log_.texts(), std::vector<std::string>{"INFO トレイは表示しません: セッションバスがありません"});
}

}  // namespace
}  // namespace tarnwick::platform::desktop
