// Notifications on a private session bus against a fake notification server: what the server receives
// follows what it advertises (actions only with "actions", an escaped body only with "body-markup"), and an
// ActionInvoked signal reaches the action's callback only when it comes from the server that showed the
// notification.
#include <gtest/gtest.h>

#include "features/reminders/reminders.hpp"
#include "platform/desktop/notifications.hpp"
#include "platform/env.hpp"
#include "support/bus_peer.hpp"
#include "support/fake_notification_server.hpp"
#include "support/log_capture.hpp"

namespace tarnwick::platform::desktop {
namespace {

using test::FakeNotificationServer;
using test::spin_until;

const NotifierOptions kOptions{.app_name = "tarnwick", .icon = "com.brovane.tarnwick", .desktop_entry = "com.brovane.tarnwick"};

class NotificationsTest : public testing::Test {
protected:
    // A reminder as the window host shows one: its actions note which key was pressed.
    Notification reminder(std::string body = "20:00を過ぎても「仕事」の計測が続いています。終了を忘れていませんか？") {
        Notification n{.title = "仕事の計測が続いています", .body = std::move(body), .actions = {}};
        for (auto [key, label] : {std::pair{"record-out", "終了を記録"}, std::pair{"show", "表示"}})
            n.actions.push_back({.key = key, .label = label, .invoked = [this, key = std::string(key)] { pressed_.push_back(key); }});
        return n;
    }

    // Shows it and waits for the server's answer.
    std::expected<std::uint32_t, std::string> notify(Notification n) {
        std::optional<std::expected<std::uint32_t, std::string>> answer;
        notifier_->notify(std::move(n), [&](auto a) { answer = std::move(a); });
        spin_until([&] { return answer.has_value(); });
        return answer.value_or(std::unexpected("no answer"));
    }

    test::LogCapture log_;
    SessionBus bus_ = SessionBus::connect(ProcessEnv{}).value();
    std::unique_ptr<Notifier> notifier_ = open_notifier(&bus_, kOptions);
    std::vector<std::string> pressed_;
};

TEST_F(NotificationsTest, WithActionsWhereTheServerAdvertisesThem) {
    FakeNotificationServer server({"actions", "body"});
    auto id = notify(reminder());
    ASSERT_TRUE(id) << id.error();
    ASSERT_EQ(server.received().size(), 1u);
    const auto& n = server.received()[0];
    EXPECT_EQ(n.id, *id);
    EXPECT_EQ(n.app_name, "tarnwick");
    EXPECT_EQ(n.icon, "com.brovane.tarnwick");
    EXPECT_EQ(n.summary, "仕事の計測が続いています");
    EXPECT_EQ(n.body, "20:00を過ぎても「仕事」の計測が続いています。終了を忘れていませんか？");
    EXPECT_EQ(n.actions, (std::vector<std::string>{"record-out", "終了を記録", "show", "表示"}));
    EXPECT_EQ(n.string_hints.at("desktop-entry"), "com.brovane.tarnwick");
    EXPECT_EQ(n.expire_timeout, -1);

    server.invoke(*id, "record-out");
    ASSERT_TRUE(spin_until([&] { return !pressed_.empty(); }));
    EXPECT_EQ(pressed_, std::vector<std::string>{"record-out"});

    // Closed, it is forgotten: a late signal for it presses nothing.
    server.close(*id);
    server.invoke(*id, "show");
    auto second = notify(reminder());  // a round trip that the signals above have passed
    ASSERT_TRUE(second);
    EXPECT_EQ(pressed_, std::vector<std::string>{"record-out"});
}

TEST_F(NotificationsTest, PlainTextWhereTheServerHasNoActions) {
    FakeNotificationServer server({"body"});
    auto id = notify(reminder());
    ASSERT_TRUE(id) << id.error();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].summary, "仕事の計測が続いています");
    EXPECT_TRUE(server.received()[0].actions.empty());
    // A server that sends an action it never offered presses nothing.
    server.invoke(*id, "record-out");
    ASSERT_TRUE(notify(reminder()));
    EXPECT_TRUE(pressed_.empty());
}

TEST_F(NotificationsTest, TheBodyIsEscapedOnlyWhereTheServerReadsMarkup) {
    struct Case {
        std::vector<std::string> caps;
        std::string body;
    };
    for (const auto& c : std::initializer_list<Case>{{{"body", "body-markup"}, "「R&amp;D &lt;夜&gt;」の計測が続いています"},
                                                     {{"body"}, "「R&D <夜>」の計測が続いています"}}) {
        FakeNotificationServer server(c.caps);
        ASSERT_TRUE(notify(reminder("「R&D <夜>」の計測が続いています")));
        ASSERT_EQ(server.received().size(), 1u);
        EXPECT_EQ(server.received()[0].body, c.body);
    }
}

TEST_F(NotificationsTest, AnActionFromAnotherSenderIsIgnored) {
    FakeNotificationServer server({"actions", "body"});
    auto id = notify(reminder());
    ASSERT_TRUE(id);
    // Any program on the bus can send a signal that names the interface and the notification's id.
    test::BusPeer intruder;
    intruder.emit("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                  g_variant_new("(us)", *id, "record-out"));
    ASSERT_TRUE(spin_until([&] {
        for (const auto& line : log_.lines())
            if (line.level == "WARN") return true;
        return false;
    }));
    EXPECT_TRUE(pressed_.empty());
    std::vector<std::string> warnings;
    for (const auto& line : log_.lines())
        if (line.level == "WARN") warnings.push_back(line.message);
    EXPECT_EQ(warnings, std::vector<std::string>{"通知のアクションを無視しました: 送信元 " + intruder.unique_name() +
                                                 " は通知を出したサーバーではありません"});
    // The server's own still counts.
    server.invoke(*id, "show");
    ASSERT_TRUE(spin_until([&] { return !pressed_.empty(); }));
    EXPECT_EQ(pressed_, std::vector<std::string>{"show"});
}

TEST_F(NotificationsTest, NoServerIsAFailureSaidOnce) {
    auto id = notify(reminder());
    ASSERT_FALSE(id);
    EXPECT_NE(id.error().find("org.freedesktop.Notifications"), std::string::npos) << id.error();
    std::vector<std::string> texts = log_.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "WARN 通知を表示できません: " + id.error());
}

TEST(Notifications, WithoutABusNothingIsShownAndItSaysSo) {
    test::LogCapture log;
    auto notifier = open_notifier(nullptr, kOptions);
    std::optional<std::expected<std::uint32_t, std::string>> answer;
    notifier->notify({.title = "t", .body = "b", .actions = {}}, [&](auto a) { answer = std::move(a); });
    EXPECT_FALSE(answer) << "answered from inside notify()";
    ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->error(), "セッションバスがありません");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"INFO 通知は表示しません: セッションバスがありません"});
}

// The reminders' texts and actions, through to the server as a person would see them.
TEST_F(NotificationsTest, AReminderReachesTheServerWithItsActions) {
    using namespace std::chrono;
    FakeNotificationServer server({"actions", "body", "body-markup"});
    features::tray::CategoryClock work;
    work.id = 1;
    work.name = "仕事";
    work.state = features::tray::WorkState::Working;
    work.actions = {"break", "out"};
    work.session_start = sys_days{2025y / March / 3} + 0h;  // 09:00 in Tokyo
    const auto instant = sys_days{2025y / March / 3} + 11h;  // 20:00 in Tokyo
    features::reminders::ReminderLedger ledger;
    auto due = features::reminders::due_reminders(
        {work}, {instant, local_seconds{floor<seconds>(instant).time_since_epoch() + 9h}}, {}, ledger);
    ASSERT_EQ(due.size(), 1u);
    Notification n{.title = due[0].title, .body = due[0].body, .actions = {}};
    for (const auto& a : due[0].actions)
        n.actions.push_back({.key = a.key, .label = a.label, .invoked = [this, key = a.key] { pressed_.push_back(key); }});
    auto id = notify(std::move(n));
    ASSERT_TRUE(id);
    EXPECT_EQ(server.received()[0].summary, "仕事の計測が続いています");
    EXPECT_EQ(server.received()[0].body, "20:00を過ぎても「仕事」の計測が続いています。終了を忘れていませんか？");
    EXPECT_EQ(server.received()[0].actions, (std::vector<std::string>{"record-out", "終了を記録", "show", "表示"}));
    server.invoke(*id, "record-out");
    ASSERT_TRUE(spin_until([&] { return !pressed_.empty(); }));
    EXPECT_EQ(pressed_, std::vector<std::string>{"record-out"});
}

}  // namespace
}  // namespace tarnwick::platform::desktop
