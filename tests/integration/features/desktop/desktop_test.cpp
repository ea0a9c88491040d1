// The window program's desktop against fakes of the desktop's services on a private session bus (a
// StatusNotifierWatcher with its host, a notification server) and the reference backend: the test plays the
// page, publishing the time clock's state onto the board as the page does, and reads and presses the tray as a
// desktop shell does. What the tray, the reminders and the command line's requests record goes through the
// real registry's `record` to the backend.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>

#include "app/commands.hpp"
#include "app/desktop.hpp"
#include "features/offline/records.hpp"
#include "shared/json/write.hpp"
#include "bridge/task_runner.hpp"
#include "support/bus_peer.hpp"
#include "support/desktop_fakes.hpp"
#include "support/fake_notification_server.hpp"
#include "support/fake_status_notifier_watcher.hpp"
#include "support/log_capture.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"
#include "support/tray_shell.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using features::tray::ClockState;
using features::tray::PublishedCategory;
using json = nlohmann::ordered_json;
using test::spin_until;
using Events = test::RecordedEvents;
using Window = test::CountedWindow;

// 2025-03-03 09:00 in Tokyo (the test runs with TZ=Asia/Tokyo).
const system_clock::time_point kMorning = sys_days{2025y / March / 3} + 0h;

std::int64_t ms(system_clock::time_point t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }

class DesktopTest : public testing::Test {
protected:
    void SetUp() override {
        // The reminders read the wall clock where the user is: Tokyo here.
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under desktop_session.sh --display";
        env_.set("HOME", home_.path().string());
        for (const auto& [name, value] : backend_.client_env())
            if (value) env_.set(name, *value);
        auto store = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        fs::create_directories(store);
        std::ofstream(store / "tarnwick-secure.json") << json({{"api_jwt_token", backend_.jwt()}}).dump(2);
        auto made = call("create_category", {{"name", "仕事"}, {"categoryType", "duration"}, {"color", "#007aff"}, {"sortOrder", 1}});
        work_id_ = made["category"]["id"].get<std::int64_t>();
        made = call("create_category",
                    {{"name", "読書"}, {"categoryType", "one_shot"}, {"color", "#ff9500"}, {"sortOrder", 2}, {"unit", "ページ"}});
        reading_id_ = made["category"]["id"].get<std::int64_t>();
    }

    void TearDown() override {
        desktop_.reset();
        workers_.wait_idle();
    }

    json call(const std::string& name, const json& args = json::object()) {
        auto result = registry_.call(name, args, ctx_);
        EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
        return result ? *result : json();
    }

    void start(milliseconds state_wait = seconds(20)) {
        desktop_ = std::make_unique<app::Desktop>(registry_, ctx_, workers_, *board_, window_, &bus_,
                                                  app::DesktopOptions{"com.brovane.tarnwick", home_.path() / "icons",
                                                                      state_wait});
    }

    void preferences(const json& changes) {
        auto dir = home_.path() / "Library/Application Support/tarnwick";
        fs::create_directories(dir);
        std::ofstream(dir / "preferences.json") << changes.dump();
    }

    PublishedCategory work(std::string state, system_clock::time_point started = kMorning) {
        PublishedCategory c;
        c.id = work_id_;
        c.name = "仕事";
        c.category_type = "duration";
        c.state = std::move(state);
        if (c.state == "Working") {
            c.actions = {"break", "out"};
            c.session_started_at = ms(started);
        } else if (c.state == "OnBreak") {
            c.actions = {"back"};
            c.session_started_at = ms(started);
            c.break_started_at = ms(clock_.now());
        } else {
            c.actions = {"in"};
        }
        return c;
    }

    PublishedCategory reading() {
        PublishedCategory c;
        c.id = reading_id_;
        c.name = "読書";
        c.category_type = "one_shot";
        c.state = "NotStarted";
        c.actions = {"log"};
        return c;
    }

    // What the page does whenever the state changes.
    void publish(std::vector<PublishedCategory> categories, std::vector<features::tray::PublishedForgotten> forgotten = {},
                 std::string user = "demo-user") {
        ClockState s;
        s.signed_in = true;
        s.user_id = std::move(user);
        s.work_day = "2025-03-03";
        s.categories = std::move(categories);
        s.forgotten = std::move(forgotten);
        call("publish_clock_state", {{"state", tarnwick::json::write(s)}});
        test::spin_ready();
    }

    // The records of this month in Tokyo, where the backend stamps them with its own clock.
    json history() {
        const auto tokyo = floor<days>(system_clock::now() + 9h);
        const year_month_day today{tokyo};
        return call("get_record_history",
                    {{"year", static_cast<int>(today.year())}, {"month", static_cast<unsigned>(today.month())}});
    }

    // The actions of the backend's records, oldest first.
    std::vector<std::string> stored() {
        auto history = this->history();
        std::vector<std::string> actions;
        for (const auto& r : history["records"]) actions.push_back(r["action"].get<std::string>());
        return actions;
    }

    test::LogCapture log_;
    test::ReferenceBackend backend_;
    test::TempDir home_;
    platform::MapEnv env_;
    platform::ManualClock clock_{kMorning};
    Events events_;
    bridge::TaskRunner workers_;
    platform::Context ctx_{env_, clock_, events_,
                           platform::HttpSettings{backend_.ca_file(), std::chrono::milliseconds(10000)},
                           [this] { return platform::ServiceUrls{backend_.auth_url(), backend_.record_url()}; }, &workers_};
    std::shared_ptr<features::tray::ClockBoard> board_ = std::make_shared<features::tray::ClockBoard>();
    const bridge::Registry registry_ = app::build_registry(board_);
    Window window_;
    platform::desktop::SessionBus bus_ = platform::desktop::SessionBus::connect(platform::ProcessEnv{}).value();
    std::int64_t work_id_ = 0;
    std::int64_t reading_id_ = 0;
    std::unique_ptr<app::Desktop> desktop_;
};

// The tray registers with the watcher, and its menu holds what the time clock offers in each published state,
// read over D-Bus as a desktop shell reads it; the tooltip moves on with the clock between publications.
TEST_F(DesktopTest, TheTrayOffersWhatTheTimeClockOffersInEachState) {
    test::FakeStatusNotifierWatcher watcher;
    start();
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    test::Shell shell(watcher.items().front());
    // Nothing published yet: as signed out, nothing to record.
    EXPECT_EQ(shell.labels(), (std::vector<std::string>{"ウィンドウを表示", "終了"}));

    const std::vector<std::pair<std::string, std::vector<std::string>>> states = {
        {"NotStarted", {"仕事: 開始", "読書: 記録…", "-", "ウィンドウを表示", "終了"}},
        {"Working", {"仕事: 休憩", "仕事: 終了", "読書: 記録…", "-", "ウィンドウを表示", "終了"}},
        {"OnBreak", {"仕事: 休憩終了", "読書: 記録…", "-", "ウィンドウを表示", "終了"}},
        {"Finished", {"仕事: 開始", "読書: 記録…", "-", "ウィンドウを表示", "終了"}},
    };
    for (const auto& [state, labels] : states) {
        publish({work(state), reading()});
        EXPECT_TRUE(spin_until([&] { return shell.labels() == labels; })) << state;
    }

    auto working = work("Working");
    working.worked_ms = ms(system_clock::time_point{} + 83min);
    publish({working, reading()});
    ASSERT_TRUE(spin_until([&] { return shell.property("Title") == "仕事: 計測中 1時間23分"; }));
    EXPECT_EQ(shell.property("IconName"), "com.brovane.tarnwick-tray-working");
    clock_.advance(10min);
    desktop_->tick();
    EXPECT_TRUE(spin_until([&] { return shell.property("Title") == "仕事: 計測中 1時間33分"; }));
}

// "仕事: 開始" records against the backend as the dialog would; the page is told, its entries wait for the
// page's new state, the result is a notification, and the menu turns to "休憩"/"終了" with the new state.
TEST_F(DesktopTest, StartFromTheTrayRecordsAndTheMenuFollows) {
    test::FakeStatusNotifierWatcher watcher;
    test::FakeNotificationServer server({"actions", "body"});
    start();
    publish({work("NotStarted"), reading()});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    test::Shell shell(watcher.items().front());
    ASSERT_TRUE(spin_until([&] { return shell.labels().front() == "仕事: 開始"; }));

    shell.click("仕事: 開始");
    ASSERT_TRUE(spin_until([&] { return !server.received().empty(); }));
    EXPECT_EQ(server.received()[0].summary, "仕事: 開始を記録しました");
    EXPECT_EQ(stored(), std::vector<std::string>{"in"});
    EXPECT_EQ(events_.all(), std::vector<std::string>{R"(records-changed {"origin":"tray"})"});
    // Until the page publishes what the record changed, the entries wait: a second press records nothing.
    ASSERT_TRUE(spin_until([&] { return shell.labels().front() == "(仕事: 開始)"; }));

    publish({work("Working"), reading()});
    ASSERT_TRUE(spin_until([&] { return shell.labels().front() == "仕事: 休憩"; }));
    EXPECT_EQ(shell.labels(), (std::vector<std::string>{"仕事: 休憩", "仕事: 終了", "読書: 記録…", "-", "ウィンドウを表示", "終了"}));

    // The one-shot entry shows the window and asks the page for its record dialog.
    shell.click("読書: 記録…");
    ASSERT_TRUE(spin_until([&] { return events_.all().size() == 2; }));
    EXPECT_EQ(events_.all()[1], "open-record-dialog {\"categoryId\":" + std::to_string(reading_id_) + R"(,"action":"log"})");
    EXPECT_EQ(window_.presented, 1);
    shell.click("終了");
    ASSERT_TRUE(spin_until([&] { return window_.closed == 1; }));
}

// A state that changed since the menu was built refuses the stale entry as the dialog's buttons would have.
TEST_F(DesktopTest, ARefusedRecordIsANotificationWithTheReason) {
    test::FakeStatusNotifierWatcher watcher;
    test::FakeNotificationServer server({"body"});
    start();
    publish({work("NotStarted")});
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    test::Shell shell(watcher.items().front());
    ASSERT_TRUE(spin_until([&] { return shell.labels().front() == "仕事: 開始"; }));
    backend_.inject_fault(test::BackendFault::status_answer(test::ReferenceBackend::record_path("desktop/record"), 503));
    shell.click("仕事: 開始");
    ASSERT_TRUE(spin_until([&] { return !server.received().empty(); }));
    EXPECT_EQ(server.received()[0].summary, "記録できませんでした");
    EXPECT_EQ(server.received()[0].body, "記録に失敗しました。しばらくしてから再度お試しください。");
    // A failed record leaves the entries open.
    EXPECT_TRUE(spin_until([&] { return shell.labels().front() == "仕事: 開始"; }));
    EXPECT_TRUE(events_.all().empty());
}

// At the preference's time (on the program's clock) a category still working is reminded of, with its text and
// actions, once that day; "終了を記録" records "out".
TEST_F(DesktopTest, AReminderAtThePreferenceTimeOncePerDay) {
    preferences({{"reminder_time", "18:30"}, {"reminder_after_hours", 12}});
    test::FakeNotificationServer server({"actions", "body"});
    start();
    ASSERT_TRUE(call("record", {{"action", "in"}, {"categoryId", work_id_}}).value("success", false));
    publish({work("Working", kMorning)});
    clock_.advance(9h + 29min);  // 18:29
    desktop_->tick();
    test::spin_ready();
    EXPECT_TRUE(server.received().empty());

    clock_.advance(1min);
    desktop_->tick();
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 1; }));
    const auto& n = server.received()[0];
    EXPECT_EQ(n.summary, "仕事の計測が続いています");
    EXPECT_EQ(n.body, "18:30を過ぎても「仕事」の計測が続いています。終了を忘れていませんか？");
    EXPECT_EQ(n.actions, (std::vector<std::string>{"record-out", "終了を記録", "show", "表示"}));

    for (minutes later : {1min, minutes(3h)}) {
        clock_.advance(later);
        desktop_->tick();
        publish({work("Working", kMorning)});
    }
    test::spin_ready();
    EXPECT_EQ(server.received().size(), 1u);

    server.invoke(n.id, "show");
    ASSERT_TRUE(spin_until([&] { return window_.presented == 1; }));
    server.invoke(n.id, "record-out");
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 2; }));
    EXPECT_EQ(server.received()[1].summary, "仕事: 終了を記録しました");
    EXPECT_EQ(stored(), (std::vector<std::string>{"in", "out"}));
}

TEST_F(DesktopTest, RemindersOffMeansNone) {
    preferences({{"reminders_enabled", false}, {"reminder_time", "18:30"}});
    test::FakeNotificationServer server({"actions", "body"});
    start();
    auto forgotten = features::tray::PublishedForgotten{work_id_, "仕事", "2025-03-02", "2025-03-02T09:00:00+09:00", "Working",
                                                       "3月2日 09:00から計測中のままです。終了が記録されていません。"};
    publish({work("Working", kMorning - 24h)}, {forgotten});
    clock_.advance(12h);
    desktop_->tick();
    test::spin_ready();
    EXPECT_TRUE(server.received().empty());
}

// At start, the forgotten clock-out the page lists, as a notification; where the server has no actions, plain text.
TEST_F(DesktopTest, AtStartTheForgottenClockOut) {
    test::FakeNotificationServer server({"body"});
    start();
    auto forgotten = features::tray::PublishedForgotten{work_id_, "仕事", "2025-03-02", "2025-03-02T09:00:00+09:00", "Working",
                                                       "3月2日 09:00から計測中のままです。終了が記録されていません。"};
    publish({work("Working", kMorning - 24h)}, {forgotten});
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 1; }));
    EXPECT_EQ(server.received()[0].summary, "「仕事」の終了が記録されていません");
    EXPECT_EQ(server.received()[0].body, "3月2日 09:00から計測中のままです。終了が記録されていません。");
    EXPECT_TRUE(server.received()[0].actions.empty());
    publish({work("Working", kMorning - 24h)}, {forgotten});
    // A notification of entries sent goes last and is awaited: the bus delivers in order, so a second
    // forgotten clock-out shown before it would have arrived by then.
    desktop_->entries_sent(1);
    ASSERT_TRUE(spin_until([&] { return server.received().size() >= 2; }));
    EXPECT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[1].summary, "オフラインの記録を送信しました");
}

// The day's reminders outlive the program: a start later that day (an update's restart, the autostart after
// logging in again) reminds of nothing already shown, the next day's does, and another account signed in on the
// same machine has its own. A damaged ledger holds nothing back.
TEST_F(DesktopTest, ARestartOnTheSameDayDoesNotRemindAgain) {
    preferences({{"reminder_time", "18:30"}, {"reminder_after_hours", 12}});
    test::FakeNotificationServer server({"actions", "body"});
    const auto forgotten = features::tray::PublishedForgotten{
        work_id_, "仕事", "2025-03-02", "2025-03-02T09:00:00+09:00", "Working",
        "3月2日 09:00から計測中のままです。終了が記録されていません。"};
    const std::string kSent = "オフラインの記録を送信しました";
    // The reminders shown so far. A notification of entries sent goes last and is awaited: the bus delivers in
    // order, so a reminder shown before it has arrived by then.
    std::ptrdiff_t sent = 0;
    const auto shown = [&] {
        desktop_->entries_sent(1);
        ++sent;
        EXPECT_TRUE(spin_until(
            [&] { return std::ranges::count(server.received(), kSent, &test::ReceivedNotification::summary) == sent; }));
        std::vector<std::string> out;
        for (const auto& n : server.received())
            if (n.summary != kSent) out.push_back(n.summary);
        return out;
    };
    // A start: the page publishes the state it finds, and the minute's tick runs.
    const auto restart = [&](std::string user = "demo-user") {
        desktop_.reset();
        start();
        publish({work("Working", kMorning - 24h)}, {forgotten}, std::move(user));
        desktop_->tick();
    };
    const std::string kForgotten = "「仕事」の終了が記録されていません";

    restart();
    EXPECT_EQ(shown(), (std::vector<std::string>{kForgotten}));
    restart();
    clock_.advance(10h);  // 19:00: past the reminder's time, but 仕事 was reminded of today
    restart();
    EXPECT_EQ(shown(), (std::vector<std::string>{kForgotten}));

    restart("another-user");
    EXPECT_EQ(shown(), (std::vector<std::string>{kForgotten, kForgotten}));

    clock_.advance(15h);  // the next day, 10:00
    restart();
    EXPECT_EQ(shown(), (std::vector<std::string>{kForgotten, kForgotten, kForgotten}));

    // Cut short as by a full disk: read as empty, with a warning, so the reminder comes once more.
    std::ofstream(home_.path() / "Library/Application Support/tarnwick/reminders.json", std::ios::trunc) << "{\"day\": ";
    restart();
    EXPECT_EQ(shown(), (std::vector<std::string>{kForgotten, kForgotten, kForgotten, kForgotten}));
    std::size_t warnings = 0;
    for (const auto& l : log_.lines())
        if (l.level == "WARN" && l.message.find("reminders.json を読み込めないため") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);
}

// A send of the offline queue that delivered entries, on its way to the page, is a reminder saying how many with
// 表示; a send that delivered none, another reason, and reminders off give none. The page hears every event.
TEST_F(DesktopTest, OfflineEntriesSentIsAReminder) {
    test::FakeNotificationServer server({"actions", "body"});
    start();
    app::DesktopEvents events(events_);
    events.attach(desktop_.get());
    const auto changed = [&](std::string reason, std::int64_t sent) {
        events.emit("offline-queue-changed", tarnwick::json::write(features::offline::QueueChanged{std::move(reason), sent, 0, 0}));
    };
    changed("sent", 0);
    changed("queued", 0);
    changed("sent", 2);
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 1; }));
    test::spin_ready();
    ASSERT_EQ(server.received().size(), 1u);
    const auto& n = server.received()[0];
    EXPECT_EQ(n.summary, "オフラインの記録を送信しました");
    EXPECT_EQ(n.body, "2件の記録をサービスに送信しました。");
    EXPECT_EQ(n.actions, (std::vector<std::string>{"show", "表示"}));
    server.invoke(n.id, "show");
    ASSERT_TRUE(spin_until([&] { return window_.presented == 1; }));
    EXPECT_EQ(events_.all().size(), 3u);
    EXPECT_EQ(events_.all()[2], R"(offline-queue-changed {"reason":"sent","sent":2,"refused":0,"unsent":0})");

    preferences({{"reminders_enabled", false}});
    changed("sent", 5);
    test::spin_ready();
    EXPECT_EQ(server.received().size(), 1u);
    events.attach(nullptr);
}

// Without a tray host nothing of the tray is shown, one line says so, and closing the window closes it even
// with 閉じるとトレイに格納 on; with a host and the preference, closing hides it.
TEST_F(DesktopTest, ClosingHidesOnlyWithAHostAndThePreference) {
    preferences({{"close_to_tray", true}});
    {
        start();
        test::spin_ready();
        spin_until([&] { return false; }, 200ms);
        EXPECT_FALSE(desktop_->close_hides());
        std::vector<std::string> tray_lines;
        for (const auto& line : log_.lines())
            if (line.target == "quorvel_lib::platform::desktop::tray") tray_lines.push_back(line.text());
        EXPECT_EQ(tray_lines, std::vector<std::string>{"INFO トレイは表示しません: org.kde.StatusNotifierWatcher がありません"});
        desktop_.reset();
    }
    test::FakeStatusNotifierWatcher watcher;
    start();
    ASSERT_TRUE(spin_until([&] { return !watcher.items().empty(); }));
    ASSERT_TRUE(spin_until([&] { return desktop_->close_hides(); }));
    preferences({{"close_to_tray", false}});
    EXPECT_FALSE(desktop_->close_hides());
}

// The command line's requests, as the running program answers them: the dialog's checks on the published state,
// the record through the backend, a request after a record waiting for the page's state after it.
TEST_F(DesktopTest, CommandLineRequests) {
    start();
    const auto ask = [&](json request) {
        std::optional<platform::desktop::InstanceReply> reply;
        desktop_->request(request.dump(), [&](platform::desktop::InstanceReply r) { reply = std::move(r); });
        spin_until([&] { return reply.has_value(); });
        return reply.value_or(platform::desktop::InstanceReply{-1, "no reply"});
    };
    publish({work("NotStarted"), reading()});
    const auto refused = [&](json request, std::string text) {
        const auto reply = ask(std::move(request));
        EXPECT_EQ(reply.status, 1) << text;
        EXPECT_EQ(reply.output, text + "\n");
    };
    refused({{"kind", "record"}, {"action", "out"}, {"category", "仕事"}}, "「仕事」は未開始のため「終了」は記録できません");
    refused({{"kind", "record"}, {"action", "in"}, {"category", "読書"}}, "「読書」は単発タイプのため「開始」は記録できません");
    refused({{"kind", "record"}, {"action", "in"}, {"category", "運動"}}, "カテゴリー「運動」が見つかりません");
    refused({{"kind", "record"}, {"action", "log"}, {"category", "読書"}, {"value", -1}}, "値は0以上で入力してください。");
    refused({{"kind", "record"}, {"action", "log"}, {"category", "読書"}, {"memo", std::string(256 * 3, 'a').substr(0, 256)}},
            "メモは255文字以内で入力してください。");
    EXPECT_EQ(ask({{"kind", "sleep"}}).status, 2);
    EXPECT_TRUE(stored().empty());

    // 255 characters of three bytes each are a memo the dialog takes.
    std::string memo;
    for (int i = 0; i < 255; ++i) memo += "あ";
    auto logged = ask({{"kind", "record"}, {"action", "log"}, {"category", "読書"}, {"memo", memo}, {"value", 12.5}});
    EXPECT_EQ(logged.status, 0) << logged.output;
    EXPECT_EQ(logged.output, "読書: 記録を記録しました\n");
    auto history = this->history();
    ASSERT_EQ(history["records"].size(), 1u);
    EXPECT_EQ(history["records"][0]["memo"], memo);
    EXPECT_EQ(history["records"][0]["value"], 12.5);

    // A request after a record waits for the page's state after it: a second "開始" is refused once the page says
    // the category is working, never recorded against the state from before.
    publish({work("NotStarted"), reading()});
    EXPECT_EQ(ask({{"kind", "record"}, {"action", "in"}, {"category", "仕事"}}).output, "仕事: 開始を記録しました\n");
    std::optional<platform::desktop::InstanceReply> status, again;
    desktop_->request(json({{"kind", "status"}}).dump(), [&](platform::desktop::InstanceReply r) { status = std::move(r); });
    desktop_->request(json({{"kind", "record"}, {"action", "in"}, {"category", "仕事"}}).dump(),
                      [&](platform::desktop::InstanceReply r) { again = std::move(r); });
    EXPECT_FALSE(spin_until([&] { return status.has_value() || again.has_value(); }, 500ms));
    publish({work("Working"), reading()});
    ASSERT_TRUE(spin_until([&] { return status.has_value() && again.has_value(); }));
    EXPECT_EQ(status->output, "仕事: 計測中 0分（今日 0分）\n");
    EXPECT_EQ(again->status, 1);
    EXPECT_EQ(again->output, "「仕事」は計測中のため「開始」は記録できません\n");
    EXPECT_EQ(stored(), (std::vector<std::string>{"log", "in"}));

    auto working = work("Working");
    working.worked_ms = ms(system_clock::time_point{} + 5min);
    working.today_ms = ms(system_clock::time_point{} + 65min);
    publish({working, reading()});
    clock_.advance(10min);
    auto text = ask({{"kind", "status"}});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.output, "仕事: 計測中 15分（今日 1時間15分）\n");
    auto report = json::parse(ask({{"kind", "status"}, {"json", true}}).output);
    EXPECT_EQ(report["signed_in"], true);
    EXPECT_EQ(report["text"], "仕事: 計測中 15分");
    EXPECT_EQ(report["categories"][0]["state"], "Working");
    EXPECT_EQ(report["categories"][0]["actions"], json({"break", "out"}));
    EXPECT_EQ(report["categories"][0]["running_seconds"], 900);
    EXPECT_EQ(report["categories"][0]["today_seconds"], 4500);
    EXPECT_EQ(report["categories"][0]["session_started_at"], "2025-03-03T00:00:00Z");
    EXPECT_EQ(report["categories"][1]["category_type"], "one_shot");
    EXPECT_EQ(report["categories"][1]["text"], "");
}

// Without a stored session the answer is at once; with one but no state from the page in time, the reason.
TEST_F(DesktopTest, CommandLineWithoutASessionOrAState) {
    start(500ms);
    const auto ask = [&](json request) {
        std::optional<platform::desktop::InstanceReply> reply;
        desktop_->request(request.dump(), [&](platform::desktop::InstanceReply r) { reply = std::move(r); });
        spin_until([&] { return reply.has_value(); }, 30s);
        return reply.value_or(platform::desktop::InstanceReply{-1, "no reply"});
    };
    const auto late = ask({{"kind", "status"}});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.output, "ターンウィックの状態を取得できませんでした。ウィンドウを開いて確認してください。\n");

    fs::remove(home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json");
    const auto record = ask({{"kind", "record"}, {"action", "in"}, {"category", "仕事"}});
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.output, "ログインが必要です。設定画面からGoogleアカウントでログインしてください。\n");
    const auto status = ask({{"kind", "status"}, {"json", true}});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(json::parse(status.output)["signed_in"], false);
}

}  // namespace
}  // namespace tarnwick
