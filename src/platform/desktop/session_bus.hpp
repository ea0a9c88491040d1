#pragma once
// The user's session bus, which the tray and the notifications talk over.
//
// The program looks for the bus a desktop session announces and never starts one of its own: GLib would
// otherwise "autolaunch" a private bus through dbus-launch for a program started outside a session (under
// Xvfb, over ssh, from a test), leaving a daemon behind that no tray or notification server listens on.
// Without a bus the program runs as it does without a desktop: no tray, no notifications.
#include <expected>
#include <string>

#include "platform/env.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace tarnwick::platform::desktop {

class SessionBus {
public:
    // The bus named by DBUS_SESSION_BUS_ADDRESS, else the one at $XDG_RUNTIME_DIR/bus when that is a socket
    // (systemd's user bus), through GLib's shared connection, so the tray library and the program speak over the
    // same one. The reason when there is none, or it cannot be reached.
    static std::expected<SessionBus, std::string> connect(const Env& env);

    SessionBus(const SessionBus& other);
    SessionBus& operator=(const SessionBus& other);
    ~SessionBus();

    GDBusConnection* connection() const { return connection_; }

private:
    explicit SessionBus(GDBusConnection* connection) : connection_(connection) {}
    GDBusConnection* connection_;  // one reference held
};

}  // namespace tarnwick::platform::desktop
