#pragma once
// Desktop notifications, spoken directly to org.freedesktop.Notifications over the session bus.
//
// Directly rather than through GNotification or libnotify: GNotification needs a registered GApplication and
// routes actions through the application's actions, which the program does not have while it runs without
// one (the stdio host, a window started before it registers); libnotify would add a library for what is three
// calls here, and it does not say which server answered, which the action check below needs.
//
// Before each notification the server is asked for its capabilities (notifications are a few a day, and the
// server may have been replaced since the last one): actions are sent only when it advertises "actions"
// (elsewhere the notification is the plain text alone), and the body is escaped when it advertises
// "body-markup", so that a category named "R&D <夜>" reads as written. An action's callback runs when the
// server that showed the notification sends ActionInvoked for it; the same signal from any other sender on
// the bus is ignored (and logged), so another program cannot press "終了を記録" for the user.
//
// Main thread only, under the default main context; callbacks are called from the main loop.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/session_bus.hpp"

namespace tarnwick::platform::desktop {

struct NotificationAction {
    std::string key;    // the action's identifier on the bus ("default" is the click on the notification itself)
    std::string label;  // the button's text
    std::function<void()> invoked;
};

struct Notification {
    std::string title;  // plain text
    std::string body;   // plain text; escaped where the server reads markup
    std::vector<NotificationAction> actions;
    // The server's id of a notification this one replaces in place (0: a new one).
    std::uint32_t replaces = 0;
};

struct NotifierOptions {
    std::string app_name;  // "tarnwick"
    std::string icon;      // an icon name or an absolute file; the program's identifier names its icon
    std::string desktop_entry;  // the desktop entry's name without ".desktop" (the identifier)
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows the notification; `done`, when given, gets the server's id for it or why it was not shown.
    using Done = std::function<void(std::expected<std::uint32_t, std::string>)>;
    virtual void notify(Notification notification, Done done = {}) = 0;
    // Takes a notification it showed away (the server's id); its actions are no longer answered.
    virtual void close(std::uint32_t id) = 0;
};

// Notifications on this bus; without a bus (nullptr) a notifier that shows nothing and says so once.
std::unique_ptr<Notifier> open_notifier(const SessionBus* bus, NotifierOptions options);

}  // namespace tarnwick::platform::desktop
