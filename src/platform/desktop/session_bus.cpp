/*
 * Finds the session bus the environment announces and wraps GLib's connection to it in a counted
 * handle. GLib is asked only after that check succeeds, and each copy of the handle holds its own
 * reference.
 */
#include "platform/desktop/session_bus.hpp"

#include <sys/stat.h>

#include <gio/gio.h>

#include <fmt/format.h>

#include "platform/desktop/messages.hpp"

namespace tarnwick::platform::desktop {

namespace {

// An empty variable counts as unset. A path that exists but is not a socket does not count as a
// bus.
bool announced(const Env& env) {
    if (auto address = env.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) return true;
    auto runtime = env.get("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return false;
    struct stat st {};
    return ::stat((*runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::expected<SessionBus, std::string> SessionBus::connect(const Env& env) {
    if (!announced(env)) return std::unexpected(std::string(messages::kNoSessionBus));
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::string reason = fmt::format(fmt::runtime(messages::kSessionBusUnreachable), error->message);
        g_error_free(error);
        return std::unexpected(std::move(reason));
    }
    // GLib's shared connection ends the process when the bus goes away. The window does not depend on the bus;
    // it outlives it.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // Hands over the reference g_bus_get_sync returned; the constructor adds none.
    return SessionBus(connection);
}

// With no move constructor declared, moving copies too, so connection_ is never null.
SessionBus::SessionBus(const SessionBus& other) : connection_(G_DBUS_CONNECTION(g_object_ref(other.connection_))) {}

SessionBus& SessionBus::operator=(const SessionBus& other) {
    if (this != &other) {
        g_object_ref(other.connection_);
        g_object_unref(connection_);
        connection_ = other.connection_;
    }
    return *this;
}

SessionBus::~SessionBus() { g_object_unref(connection_); }

}  // namespace tarnwick::platform::desktop
