// The window program as a person and a desktop meet it, on a private session bus and an Xvfb of its own
// (desktop_session.sh), against the reference backend with a signed-in user: one instance, the command line
// through it (and with none running), a second start bringing the window forward, closing to the tray.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/bus_peer.hpp"
#include "support/child.hpp"
#include "support/process.hpp"
#include "support/fake_status_notifier_watcher.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"
#include "support/tray_shell.hpp"

// Last: Xlib's macros (Success, None, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using test::spin_until;

constexpr auto kId = "com.brovane.tarnwick";

// The X display the tests run on: finds the program's window and asks it to close as a window manager would.
class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (display_) XCloseDisplay(display_);
    }
    bool open() const { return display_ != nullptr; }

    // The top-level window titled ターンウィック, if there is one.
    std::optional<Window> app_window() {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
        const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display_, children[i], name, 0, 64, False, utf8, &type, &format, &items, &after, &value) ==
                    Success &&
                value) {
                if (std::string(reinterpret_cast<char*>(value), items) == "ターンウィック") found = children[i];
                XFree(value);
            }
        }
        if (children) XFree(children);
        return found;
    }

    bool viewable() {
        auto w = app_window();
        XWindowAttributes a{};
        return w && XGetWindowAttributes(display_, *w, &a) && a.map_state == IsViewable;
    }

    // WM_DELETE_WINDOW, as a window manager sends it when the user closes the window.
    void close_window() {
        auto w = app_window();
        ASSERT_TRUE(w) << "no window titled ターンウィック";
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = *w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, *w, False, NoEventMask, &e);
        XFlush(display_);
    }

private:
    Display* display_;
};

class Program : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen_.open()) << "no display: run under desktop_session.sh --display";
        const auto user = backend_.sign_in("デモユーザー", "demo@example.com");
        auto store = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        fs::create_directories(store);
        std::ofstream(store / "tarnwick-secure.json")
            << json({{"api_jwt_token", user.jwt}, {"google_user_profile", user.user}}).dump(2);
        env_ = backend_.client_env();
        env_["HOME"] = home_.path().string();
        env_["XDG_CONFIG_HOME"] = (home_.path() / ".config").string();
        env_["NO_COLOR"] = "1";
        env_["TARNWICK_LOG"] = "info";
        env_["TARNWICK_UPDATER_ENDPOINT"] =
            "https://127.0.0.1:9/update?target={{target}}&arch={{arch}}&current_version={{current_version}}";
        json category = {{"name", "仕事"}, {"category_type", "duration"}, {"color", "#007aff"}, {"sort_order", 1}};
        auto c = backend_.client();
        httplib::Headers auth = {{"Authorization", "Bearer " + user.jwt}};
        ASSERT_EQ(c->Post(test::ReferenceBackend::record_path("desktop/categories"), auth, category.dump(), "application/json")->status, 201);
        category = {{"name", "読書"}, {"category_type", "one_shot"}, {"color", "#ff9500"}, {"sort_order", 2}, {"unit", "ページ"}};
        ASSERT_EQ(c->Post(test::ReferenceBackend::record_path("desktop/categories"), auth, category.dump(), "application/json")->status, 201);
        jwt_ = user.jwt;
    }

    void TearDown() override { end_instance(); }

    void preferences(const json& p) {
        auto dir = home_.path() / "Library/Application Support/tarnwick";
        fs::create_directories(dir);
        std::ofstream(dir / "preferences.json") << p.dump();
    }

    struct Ran {
        int status;
        std::string out;
        std::string err;
    };

    // Runs the program to its end, the test's fakes answering meanwhile.
    Ran run(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> extra = {}) {
        auto env = env_;
        for (auto& [k, v] : extra) env[k] = v;
        test::Child child(test::build_path("tarnwick"), std::move(args), env);
        auto status = child.wait(120s);
        EXPECT_TRUE(status) << "still running: " << child.output();
        return {status.value_or(-1), child.out(), child.err()};
    }

    std::unique_ptr<test::Child> start(std::vector<std::string> args) {
        auto app = std::make_unique<test::Child>(test::build_path("tarnwick"), std::move(args), env_);
        EXPECT_TRUE(spin_until([&] { return owned(); })) << app->output();
        return app;
    }

    bool owned() {
        GVariant* reply = peer_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                     g_variant_new("(s)", kId));
        gboolean has = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
        }
        return has;
    }

    // The instance a command line started apart from the test has no parent here to end it: it is found by its
    // name on the bus.
    void end_instance() {
        if (!owned()) return;
        GVariant* reply = peer_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixProcessID", g_variant_new("(s)", kId));
        if (!reply) return;
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        spin_until([&] { return !owned(); }, 10s);
    }

    // The backend's actions of today, oldest first.
    std::vector<std::string> stored() {
        auto c = backend_.client();
        const auto tokyo = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + std::chrono::hours(9));
        const std::chrono::year_month_day today{tokyo};
        auto r = c->Get(test::ReferenceBackend::record_path(
                            "desktop/record/history?year=" + std::to_string(static_cast<int>(today.year())) +
                            "&month=" + std::to_string(static_cast<unsigned>(today.month()))),
                        httplib::Headers{{"Authorization", "Bearer " + jwt_}});
        std::vector<std::string> actions;
        if (!r || r->status != 200) return actions;
        const auto history = json::parse(r->body);
        for (const auto& rec : history["records"]) actions.push_back(rec["action"].get<std::string>());
        return actions;
    }

    Screen screen_;
    test::ReferenceBackend backend_;
    test::TempDir home_;
    std::map<std::string, std::optional<std::string>> env_;
    test::BusPeer peer_;
    std::string jwt_;
};

// With none running, the command line starts the program without its window and asks it; the page signs in and
// publishes, and the answer is the state it computed.
TEST_F(Program, StatusWithNoneRunningStartsItHidden) {
    auto status = run({"--status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    auto report = json::parse(status.out);
    EXPECT_EQ(report["signed_in"], true);
    ASSERT_EQ(report["categories"].size(), 2u);
    EXPECT_EQ(report["categories"][0]["name"], "仕事");
    EXPECT_EQ(report["categories"][0]["state"], "NotStarted");
    EXPECT_EQ(report["categories"][0]["actions"], json({"in"}));
    EXPECT_EQ(report["categories"][1]["actions"], json({"log"}));
    EXPECT_EQ(report["text"], "ターンウィック");
    EXPECT_TRUE(owned());
    EXPECT_FALSE(screen_.viewable());
}

// A record with none running starts the program hidden, records through it and leaves it running for the next.
TEST_F(Program, RecordWithNoneRunningStartsItHidden) {
    auto recorded = run({"--record", "in", "--category", "仕事", "--memo", "朝"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.out, "仕事: 開始を記録しました\n");
    EXPECT_EQ(stored(), (std::vector<std::string>{"in"}));
    EXPECT_TRUE(owned());
    EXPECT_FALSE(screen_.viewable());
    auto status = run({"--status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    const auto report = json::parse(status.out);
    EXPECT_EQ(report["categories"][0]["state"], "Working");
    EXPECT_EQ(report["categories"][0]["actions"], json({"break", "out"}));
}

// Help and version answer without a display or a session bus, and start nothing.
TEST_F(Program, HelpAndVersionWithoutADisplay) {
    const std::map<std::string, std::optional<std::string>> bare = {{"DISPLAY", std::nullopt},
                                                                     {"WAYLAND_DISPLAY", std::nullopt},
                                                                     {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    auto help = run({"--help"}, bare);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("使い方: tarnwick [オプション]\n")) << help.out;
    EXPECT_NE(help.out.find("--record"), std::string::npos);
    EXPECT_EQ(help.err, "");
    auto version = run({"--version"}, bare);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(version.out.starts_with("tarnwick ") && version.out.ends_with("\n")) << version.out;
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(owned());
}

// Against a running instance: records as the dialog would, refuses what the state does not offer with the
// dialog's texts and a non-zero status, and a second start brings the window forward instead of another.
TEST_F(Program, TheCommandLineThroughTheRunningInstance) {
    auto app = start({"--hidden"});
    auto recorded = run({"--record", "in", "--category", "仕事"});
    EXPECT_EQ(recorded.status, 0) << recorded.err << app->output();
    EXPECT_EQ(recorded.out, "仕事: 開始を記録しました\n");
    // The page's own day machine says, after the record, what the category offers now.
    auto again = run({"--record=in", "--category=仕事"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "「仕事」は計測中のため「開始」は記録できません\n");
    auto text = run({"--status"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "仕事: 計測中 0分（今日 0分）\n");
    auto negative = run({"--record", "log", "--category", "読書", "--value", "-1"});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.err, "値は0以上で入力してください。\n");
    auto unknown = run({"--record", "in", "--category", "運動"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "カテゴリー「運動」が見つかりません\n");
    auto usage = run({"--record", "in"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "tarnwick: オプション --record には --category が必要です\n使い方は tarnwick --help で表示できます。\n");
    auto logged = run({"--record", "log", "--category", "読書", "--value", "12", "--memo", "第3章"});
    EXPECT_EQ(logged.status, 0) << logged.err;
    EXPECT_EQ(logged.out, "読書: 記録を記録しました\n");
    EXPECT_EQ(stored(), (std::vector<std::string>{"in", "log"}));

    EXPECT_FALSE(screen_.viewable());
    auto second = run({});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(spin_until([&] { return screen_.viewable(); })) << app->output();
    EXPECT_TRUE(app->running());
    EXPECT_NE(app->output().find("もう一度起動されました: ウィンドウを前面に表示します"), std::string::npos);
    // A hidden start with one running has nothing to do.
    EXPECT_EQ(run({"--hidden"}).status, 0);

    // No tray host: nothing of the tray is shown, one line says so, and closing the window ends the program,
    // whatever the preference says.
    const auto log = app->output();
    const std::string no_tray = "INFO quorvel_lib::platform::desktop::tray: トレイは表示しません: org.kde.StatusNotifierWatcher がありません";
    EXPECT_NE(log.find(no_tray), std::string::npos) << log;
    EXPECT_EQ(log.find("トレイは表示しません"), log.rfind("トレイは表示しません")) << log;
    preferences({{"close_to_tray", true}});
    screen_.close_window();
    EXPECT_EQ(app->wait(30s), 0) << app->output();
}

// With a tray host and 閉じるとトレイに格納, closing hides the window; the tray's 終了 ends the program.
TEST_F(Program, ClosingHidesToTheTray) {
    preferences({{"close_to_tray", true}});
    test::FakeStatusNotifierWatcher watcher;
    auto app = start({});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty() && screen_.viewable(); })) << app->output();
    test::Shell shell(watcher.items().front());
    ASSERT_TRUE(spin_until([&] { return shell.labels().front() == "仕事: 開始"; })) << app->output();
    screen_.close_window();
    ASSERT_TRUE(spin_until([&] { return !screen_.viewable(); }));
    EXPECT_TRUE(app->running());
    shell.click("ウィンドウを表示");
    ASSERT_TRUE(spin_until([&] { return screen_.viewable(); }));
    shell.click("終了");
    EXPECT_EQ(app->wait(30s), 0) << app->output();
}

// With a tray host but 閉じるとトレイに格納 off (its default), closing ends the program as it always has.
TEST_F(Program, ClosingQuitsWithTheTrayPreferenceOff) {
    test::FakeStatusNotifierWatcher watcher;
    auto app = start({});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty() && screen_.viewable(); })) << app->output();
    screen_.close_window();
    EXPECT_EQ(app->wait(30s), 0) << app->output();
}

// A start driven by WebDriver never hands over to the running instance: it runs apart.
TEST_F(Program, AnAutomationStartStaysApart) {
    auto app = start({"--hidden"});
    test::Child driven(test::build_path("tarnwick"), {"--automation"}, env_);
    ASSERT_TRUE(spin_until([&] { return driven.output().find("このウィンドウは別に起動します") != std::string::npos; }))
        << driven.output();
    EXPECT_TRUE(driven.running());
    EXPECT_TRUE(app->running());
}

// Without a session bus there is no running instance to ask.
TEST_F(Program, TheCommandLineWithoutASessionBus) {
    auto asked = run({"--status"}, {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}});
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.err, "起動中のターンウィックに尋ねられません: セッションバスがありません\n");
}

}  // namespace
}  // namespace tarnwick
