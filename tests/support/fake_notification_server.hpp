#pragma once
// A stand-in for the desktop's notification server (org.freedesktop.Notifications) on the test's private
// session bus. It advertises the capabilities it is given, keeps every notification it was sent, and sends
// ActionInvoked and NotificationClosed when the test says, as a person pressing a button or dismissing the
// notification would make a real one send them.
//
//   test::FakeNotificationServer server({"actions", "body"});
//   ... notify ...
//   test::spin_until([&] { return server.received().size() == 1; });
//   server.invoke(server.received()[0].id, "record-out");
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/bus_peer.hpp"

namespace tarnwick::test {

struct ReceivedNotification {
    std::uint32_t id = 0;
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, ...
    std::map<std::string, std::string> string_hints;
    std::int32_t expire_timeout = 0;
};

class FakeNotificationServer {
public:
    explicit FakeNotificationServer(std::vector<std::string> capabilities);
    ~FakeNotificationServer();

    // Every Notify in order; one that replaced a shown notification carries that one's id.
    const std::vector<ReceivedNotification>& received() const { return received_; }
    // The ids the client closed (CloseNotification), in order.
    const std::vector<std::uint32_t>& closed() const { return closed_; }
    std::string unique_name() const { return peer_.unique_name(); }
    void invoke(std::uint32_t id, const std::string& key);
    void close(std::uint32_t id, std::uint32_t reason = 2);  // 2: dismissed by the user

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);

    BusPeer peer_;
    guint object_ = 0;
    std::vector<std::string> capabilities_;
    std::vector<ReceivedNotification> received_;
    std::vector<std::uint32_t> closed_;
};

}  // namespace tarnwick::test
