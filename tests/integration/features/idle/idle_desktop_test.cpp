// The away-from-the-desk question in the window program's desktop, against a fake Mutter IdleMonitor and a
// fake notification server on the test's private session bus, a stand-in system bus with a fake logind, and
// the reference backend. The test plays the page (publishing the time clock's state, answering through the
// registry) and the user (input times through the fake monitor, buttons on the notification); the clock is
// injected, and the desktop polls when the test ticks it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <fstream>

#include <fmt/format.h>
#include <mutex>

#include "app/commands.hpp"
#include "app/desktop.hpp"
#include "bridge/task_runner.hpp"
#include "features/idle/desk.hpp"
#include "shared/json/write.hpp"
#include "shared/time/rfc3339.hpp"
#include "support/bus_peer.hpp"
#include "support/desktop_fakes.hpp"
#include "support/fake_dbus.hpp"
#include "support/fake_notification_server.hpp"
#include "support/log_capture.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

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

std::int64_t ms(system_clock::time_point t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }

// "HH:MM" in Tokyo.
std::string tokyo_hh_mm(system_clock::time_point t) {
    const auto local = floor<minutes>(t + 9h);
    const hh_mm_ss hm(local - floor<days>(local));
    return fmt::format("{:02}:{:02}", hm.hours().count(), hm.minutes().count());
}

class IdleDesktopTest : public testing::Test {
protected:
    // The session began an hour before the test's clock, which starts a little before the backend's own.
    const system_clock::time_point start_ = floor<seconds>(system_clock::now()) - 30min;

    void SetUp() override {
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under desktop_session.sh --display";
        env_.set("HOME", home_.path().string());
        for (const auto& [name, value] : backend_.client_env())
            if (value) env_.set(name, *value);
        env_.set("DBUS_SESSION_BUS_ADDRESS", session_address_);
        env_.set("DBUS_SYSTEM_BUS_ADDRESS", system_.address());
        auto store = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        fs::create_directories(store);
        // A signed-in session: the bearer token and the cached profile (the offline queue keeps actions for the
        // user the profile names).
        const auto user = backend_.sign_in();
        std::ofstream(store / "tarnwick-secure.json")
            << json({{"api_jwt_token", user.jwt}, {"google_user_profile", user.user}}).dump(2);
        auto made = call("create_category", {{"name", "仕事"}, {"categoryType", "duration"}, {"color", "#007aff"}, {"sortOrder", 1}});
        work_id_ = made["category"]["id"].get<std::int64_t>();
        // Working since an hour before the clock's start, as the page would show it.
        call("record", {{"action", "in"}, {"categoryId", work_id_}, {"memo", nullptr}, {"slackUserId", nullptr}, {"value", nullptr}});
        const auto in = records().at(0);
        call("update_record", {{"id", in["id"]}, {"categoryId", work_id_}, {"action", "in"},
                               {"datetime", rfc3339::format_utc(start_ - 1h)}, {"memo", ""}});
        mutter_.set_idletime(0ms);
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

    void start() {
        desktop_ = std::make_unique<app::Desktop>(registry_, ctx_, workers_, *board_, window_, &bus_,
                                                  app::DesktopOptions{"com.brovane.tarnwick", home_.path() / "icons"});
        desktop_->watch_idle(desk_);
        ASSERT_TRUE(spin_until([&] { return desk_->started(); }));
        publish("Working");
    }

    void publish(std::string state) {
        PublishedCategory c;
        c.id = work_id_;
        c.name = "仕事";
        c.category_type = "duration";
        c.state = std::move(state);
        c.actions = c.state == "Working" ? std::vector<std::string>{"break", "out"} : std::vector<std::string>{"back"};
        c.session_started_at = ms(start_ - 1h);
        ClockState s;
        s.signed_in = true;
        s.user_id = "demo-user";
        s.work_day = "2025-03-03";
        s.categories = {c};
        call("publish_clock_state", {{"state", tarnwick::json::write(s)}});
        test::spin_ready();
    }

    // The user leaves no input for `away`, then comes back: the desktop polls at each step.
    void away_for(minutes away) {
        clock_.advance(away);
        mutter_.set_idletime(away);
        desktop_->tick();
        mutter_.set_idletime(0ms);
        clock_.advance(5s);
        desktop_->tick();
    }

    // The records of the month of the test's start, in Tokyo (where the backend dates them), oldest first.
    json records() {
        const year_month_day day{floor<days>(start_ + 9h)};
        auto history = call("get_record_history", {{"year", static_cast<int>(day.year())}, {"month", static_cast<unsigned>(day.month())}});
        return history["records"];
    }

    // "action@instant" of the records after the first "in".
    std::vector<std::string> after_in() {
        std::vector<std::string> out;
        const auto all = records();
        for (size_t i = 1; i < all.size(); ++i) {
            auto at = rfc3339::parse(all[i]["datetime"].get<std::string>());
            out.push_back(all[i]["action"].get<std::string>() + "@" + (at ? rfc3339::format_utc(*at) : "?"));
        }
        return out;
    }

    static std::string at(const std::string& action, system_clock::time_point t) { return action + "@" + rfc3339::format_utc(t); }

    test::LogCapture log_;
    test::ReferenceBackend backend_;
    test::TempDir home_;
    const std::string session_address_ = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    test::FakeMutterIdleMonitor mutter_{session_address_};
    test::PrivateBus system_;
    test::FakeLogind logind_{system_.address()};
    platform::MapEnv env_;
    platform::ManualClock clock_{start_};
    Events events_;
    bridge::TaskRunner workers_;
    platform::Context ctx_{env_, clock_, events_,
                           platform::HttpSettings{backend_.ca_file(), std::chrono::milliseconds(10000)},
                           [this] { return platform::ServiceUrls{backend_.auth_url(), backend_.record_url()}; }, &workers_};
    std::shared_ptr<features::tray::ClockBoard> board_ = std::make_shared<features::tray::ClockBoard>();
    std::shared_ptr<features::idle::Desk> desk_ = std::make_shared<features::idle::Desk>();
    const bridge::Registry registry_ = app::build_registry(board_, desk_);
    Window window_;
    platform::desktop::SessionBus bus_ = platform::desktop::SessionBus::connect(platform::ProcessEnv{}).value();
    std::int64_t work_id_ = 0;
    std::unique_ptr<app::Desktop> desktop_;
};

// Twelve minutes without input past the ten of the preferences: on the return the window comes forward and a
// notification asks; its "休憩として記録" records a break at the last input and a back at the answer, closes
// the notification and the window's question, and tells the page.
TEST_F(IdleDesktopTest, TheNotificationsBreakRecordsABreakAtTheIdleStartAndABackNow) {
    test::FakeNotificationServer server({"actions", "body"});
    start();
    away_for(12min);
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 1; }));
    const auto& asked = server.received()[0];
    EXPECT_EQ(asked.summary, tokyo_hh_mm(start_) + "から12分間操作がありませんでした");
    EXPECT_EQ(asked.actions, (std::vector<std::string>{"idle-keep", "そのまま記録", "idle-break", "休憩として記録",
                                                       "idle-end", tokyo_hh_mm(start_) + "で終了", "default",
                                                       asked.summary}));
    EXPECT_EQ(window_.presented, 1);
    const auto question = desk_->shown();
    ASSERT_TRUE(question);
    EXPECT_EQ(call("get_idle_question")["question"]["message"], asked.summary);

    const auto answered_at = clock_.now();
    server.invoke(asked.id, "idle-break");
    // The answer is taken on the main loop, then recorded on a worker.
    ASSERT_TRUE(spin_until([&] { return !desk_->shown(); }));
    workers_.wait_idle();
    EXPECT_EQ(after_in(), (std::vector<std::string>{at("break", start_), at("back", answered_at)}));
    EXPECT_TRUE(spin_until([&] { return server.closed() == std::vector<std::uint32_t>{asked.id}; }));
    EXPECT_TRUE(events_.saw(R"(records-changed {"origin":"idle"})"));
    EXPECT_TRUE(events_.saw(R"(idle-question {"question":null})"));
    EXPECT_EQ(call("get_idle_question"), json({{"question", nullptr}}));
}

// Answered in the window, the notification is withdrawn and a press on it afterwards records nothing; an
// answer to a question no longer open says so.
TEST_F(IdleDesktopTest, AnsweredInTheWindowTheNotificationGoesAndIsAnsweredOnce) {
    test::FakeNotificationServer server({"actions", "body"});
    start();
    away_for(15min);
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 1; }));
    ASSERT_TRUE(desk_->shown());
    const auto id = desk_->shown()->id;

    EXPECT_EQ(call("answer_idle_question", {{"id", id}, {"answer", "end"}}),
              json({{"success", true}, {"message", "記録しました"}, {"recorded", 1}, {"kept", 0}}));
    EXPECT_EQ(after_in(), std::vector<std::string>{at("out", start_)});
    EXPECT_TRUE(spin_until([&] { return server.closed() == std::vector<std::uint32_t>{server.received()[0].id}; }));

    server.invoke(server.received()[0].id, "idle-break");
    EXPECT_EQ(call("answer_idle_question", {{"id", id}, {"answer", "as_break"}}),
              json({{"success", false}, {"message", "この確認はすでに閉じられています"}, {"recorded", 0}, {"kept", 0}}));
    test::spin_ready();
    workers_.wait_idle();
    EXPECT_EQ(after_in(), std::vector<std::string>{at("out", start_)});
    // An answer that is none of the three is the caller's error.
    auto refused = registry_.call("answer_idle_question", {{"id", id}, {"answer", "later"}}, ctx_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "answer: keep, as_break, end のいずれかを指定してください: later");
}

// A second stretch while the question is open extends it in place (the notification is replaced, not
// repeated); the page showing the category on a break withdraws it from both places and nothing is recorded.
TEST_F(IdleDesktopTest, ASecondStretchExtendsTheQuestionAndABreakWithdrawsIt) {
    test::FakeNotificationServer server({"actions", "body"});
    start();
    away_for(11min);
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 1; }));
    const auto first = server.received()[0].id;
    const auto id = desk_->shown()->id;
    away_for(10min);
    ASSERT_TRUE(spin_until([&] { return server.received().size() == 2; }));
    EXPECT_EQ(server.received()[1].replaces_id, first);
    EXPECT_EQ(server.received()[1].id, first);
    EXPECT_EQ(server.received()[1].summary, tokyo_hh_mm(start_) + "から21分間操作がありませんでした");
    EXPECT_EQ(desk_->shown()->id, id);
    EXPECT_EQ(window_.presented, 1);

    publish("OnBreak");
    EXPECT_TRUE(spin_until([&] { return server.closed() == std::vector<std::uint32_t>{first}; }));
    EXPECT_FALSE(desk_->shown());
    EXPECT_TRUE(after_in().empty());
}

// The record service gone when "休憩として記録" is pressed: the break and the back wait in the offline queue
// with the moment idle began and the answer's, in that order; once the service is back they are sent once,
// each with its moment, and sending again records nothing more.
TEST_F(IdleDesktopTest, ABreakAnsweredOfflineWaitsInTheQueueAndIsSentOnce) {
    test::FakeNotificationServer server({"actions", "body"});
    start();
    away_for(12min);
    ASSERT_TRUE(spin_until([&] { return desk_->shown().has_value(); }));
    const auto id = desk_->shown()->id;
    backend_.stop();

    const auto answered_at = clock_.now();
    const auto answer = call("answer_idle_question", {{"id", id}, {"answer", "as_break"}});
    EXPECT_EQ(answer["success"], true) << answer.dump();
    EXPECT_EQ(answer["recorded"], 0);
    EXPECT_EQ(answer["kept"], 2);
    EXPECT_FALSE(desk_->shown());

    // Each entry as "action@instant", in the order they will be sent.
    const auto queued = [&] {
        std::vector<std::string> out;
        const json queue = call("get_offline_queue");
        for (const auto& e : queue["entries"]) {
            auto moment = rfc3339::parse(e["pressed_at"].get<std::string>());
            out.push_back(e["action"].get<std::string>() + "@" + (moment ? rfc3339::format_utc(*moment) : "?"));
        }
        return out;
    };
    EXPECT_EQ(queued(), (std::vector<std::string>{at("break", start_), at("back", answered_at)}));

    backend_.restart();  // on another port, which the context's service addresses follow
    call("send_offline_queue", {{"now", true}});
    workers_.wait_idle();
    EXPECT_EQ(after_in(), (std::vector<std::string>{at("break", start_), at("back", answered_at)}));
    EXPECT_TRUE(queued().empty());
    call("send_offline_queue", {{"now", true}});
    workers_.wait_idle();
    EXPECT_EQ(after_in(), (std::vector<std::string>{at("break", start_), at("back", answered_at)}));
}

}  // namespace
}  // namespace tarnwick
