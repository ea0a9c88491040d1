#include "platform/idle/bus.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

namespace tarnwick::platform::idle::bus {

std::string take_message(GError* error) {
    if (!error) return "unknown error";
    std::string text = error->message ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

std::expected<std::string, std::string> address_of(const Env& env, Bus bus) {
    if (bus == Bus::system) {
        if (auto a = env.get("DBUS_SYSTEM_BUS_ADDRESS"); a && !a->empty()) return *a;
        return std::string("unix:path=/var/run/dbus/system_bus_socket");
    }
    if (auto a = env.get("DBUS_SESSION_BUS_ADDRESS"); a && !a->empty()) return *a;
    // Where the session bus is the user's bus (systemd), its socket is in the runtime directory and the
    // variable may be unset.
    if (auto dir = env.get("XDG_RUNTIME_DIR"); dir && dir->starts_with('/')) {
        std::string path = *dir + "/bus";
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            gchar* escaped = g_dbus_address_escape_value(path.c_str());
            std::string address = fmt::format("unix:path={}", escaped);
            g_free(escaped);
            return address;
        }
    }
    return std::unexpected(std::string("DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is not there"));
}

std::expected<Ref<GDBusConnection>, std::string> connect(const Env& env, Bus bus) {
    auto address = address_of(env, bus);
    if (!address) return std::unexpected(address.error());
    GError* error = nullptr;
    // A private connection: it does not end the process when the bus closes it (exit-on-close is false).
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) return std::unexpected(fmt::format("cannot connect to {}: {}", *address, take_message(error)));
    return Ref<GDBusConnection>(c);
}

std::expected<Variant, std::string> call(GDBusConnection* connection, const Call& c) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, c.destination, c.path, c.interface, c.method, c.parameters,
        c.reply_type ? G_VARIANT_TYPE(c.reply_type) : nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<gint>(c.timeout.count()), nullptr, &error);
    if (!reply) return std::unexpected(fmt::format("{}.{}: {}", c.interface, c.method, take_message(error)));
    return Variant(reply);
}

ContextThread::ContextThread() : context_(g_main_context_new()) {}

ContextThread::~ContextThread() {
    stop();
    g_main_context_unref(context_);
}

void ContextThread::start() {
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        while (!stopping_.load()) g_main_context_iteration(context_, TRUE);
        g_main_context_pop_thread_default(context_);
    });
}

void ContextThread::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    // The wake-up stays pending until the loop takes it, so it is not lost when the thread is not yet waiting.
    g_main_context_wakeup(context_);
    thread_.join();
}

}  // namespace tarnwick::platform::idle::bus
