/*
 * Turns GLib's callback-driven D-Bus interface into calls that return a result. A method starts an
 * asynchronous operation, then spins the default main context until its callback has filled in a
 * small record, so call() and own() run on the thread that iterates that context. property() is
 * built on call(), while emit() needs no answer and only flushes.
 */
#include "support/bus_peer.hpp"

#include <stdexcept>

namespace tarnwick::test {

// The alarm is a source on the same context, so the blocking iteration wakes at the limit even
// when nothing else happens. `done` is evaluated repeatedly, also once after the loop, so it must
// bear being asked again.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    bool late = false;
    guint alarm = g_timeout_add(static_cast<guint>(limit.count()),
                                [](gpointer data) {
                                    *static_cast<bool*>(data) = true;
                                    return G_SOURCE_REMOVE;
                                },
                                &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    // An alarm that fired has already removed itself by returning G_SOURCE_REMOVE; removing its id
    // again would make GLib complain.
    if (!late) g_source_remove(alarm);
    // The condition decides, not the alarm: if both come true in one iteration, the result is
    // still true.
    return done();
}

void spin_ready() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

BusPeer::BusPeer() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) throw std::runtime_error("no private session bus: run the test under desktop_session.sh");
    GError* error = nullptr;
    // Opens a separate connection, where g_bus_get_sync would hand back the one shared within the
    // process. The message bus flag makes GLib say Hello to the bus, which is what gives the
    // connection its unique name.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
        std::string text = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot connect to the session bus: " + text);
    }
}

BusPeer::~BusPeer() {
    if (owner_) g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

std::string BusPeer::unique_name() const { return g_dbus_connection_get_unique_name(connection_); }

// A floating `parameters` is consumed by the call. No reply type is demanded, so a reply of
// another shape reaches the caller as it is.
GVariant* BusPeer::call(const std::string& service, const std::string& path, const std::string& interface,
                        const std::string& method, GVariant* parameters, std::string* error_text) {
    struct Result {
        bool done = false;
        GVariant* reply = nullptr;
        std::string error;
    } result;
    g_dbus_connection_call(
        connection_, service.c_str(), path.c_str(), interface.c_str(), method.c_str(), parameters, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            r->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
            if (error) {
                r->error = error->message;
                g_error_free(error);
            }
            r->done = true;
        },
        &result);
    // The call itself ends in the limit above; this only waits for its callback.
    spin_until([&] { return result.done; }, std::chrono::seconds(30));
    // Written on success too, as an empty string, so text from an earlier call does not linger.
    if (error_text) *error_text = result.error;
    return result.reply;
}

GVariant* BusPeer::property(const std::string& service, const std::string& path, const std::string& interface,
                            const std::string& name) {
    GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface.c_str(), name.c_str()));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    // Unpacking "v" gives a new reference to the inner value, which therefore outlives the reply
    // released next.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

void BusPeer::emit(const std::string& path, const std::string& interface, const std::string& signal,
                   GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), interface.c_str(), signal.c_str(), parameters,
                                  nullptr);
    // Emitting only queues the message; the flush blocks until it has been written out.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void BusPeer::own(const std::string& name) {
    // Clears the answer for an earlier name, which would otherwise end the wait below at once.
    owning_ = {};
    owner_ = g_bus_own_name_on_connection(
        connection_, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* o = static_cast<Owning*>(data);
            o->done = o->owned = true;
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            // Also reached when another connection already holds the name: the wait ends with
            // `owned` false and own() throws.
            auto* o = static_cast<Owning*>(data);
            o->done = true;
            o->owned = false;
        },
        &owning_, nullptr);
    spin_until([&] { return owning_.done; });
    if (!owning_.owned) throw std::runtime_error("cannot own " + name);
}

}  // namespace tarnwick::test
