// logind on the system bus: the session's idle hint, and the signal it sends before the system sleeps and
// after it wakes (PrepareForSleep).
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/idle/bus.hpp"
#include "platform/idle/open.hpp"
#include "platform/owner_files.hpp"

namespace tarnwick::platform::idle {

namespace {

using owner_files::Fd;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The session this program runs in: the one XDG_SESSION_ID names, else the one logind picks for the caller
// ("auto": the caller's own session, or the user's graphical one).
std::expected<std::string, std::string> session_path(GDBusConnection* c, const Env& env, std::chrono::milliseconds timeout) {
    std::string id = "auto";
    if (auto named = env.get("XDG_SESSION_ID"); named && !named->empty()) id = *named;
    auto reply = bus::call(c, {kLogind, kManagerPath, kManager, "GetSession", g_variant_new("(s)", id.c_str()), "(o)", timeout});
    if (!reply) return std::unexpected(reply.error());
    const gchar* path = nullptr;
    g_variant_get(reply->get(), "(&o)", &path);
    return std::string(path);
}

class LogindIdleHint final : public IdleSource {
public:
    LogindIdleHint(bus::Ref<GDBusConnection> connection, std::string session, const Clock& clock,
                   std::chrono::milliseconds timeout)
        : connection_(std::move(connection)), session_(std::move(session)), clock_(clock), timeout_(timeout) {}

    std::string_view name() const override { return kLogindIdleHint; }

    std::optional<Instant> last_input() override {
        auto read = read_hint();
        if (!read) return std::nullopt;
        return *read;
    }

    // The session's idle hint: while it is set, idle since IdleSinceHint (microseconds of wall time); while it
    // is not, the session is in use now.
    std::expected<Instant, std::string> read_hint() {
        auto idle = property("IdleHint", "b");
        if (!idle) return std::unexpected(idle.error());
        const Instant now = clock_.now();
        if (!g_variant_get_boolean(idle->get())) return now;
        auto since = property("IdleSinceHint", "t");
        if (!since) return std::unexpected(since.error());
        const auto us = g_variant_get_uint64(since->get());
        const auto now_us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        // A hint of 0 (never stamped) or from the future says nothing earlier than now.
        if (us == 0 || us >= static_cast<std::uint64_t>(now_us)) return now;
        return input_before(now, (static_cast<std::uint64_t>(now_us) - us) / 1000);
    }

private:
    std::expected<bus::Variant, std::string> property(const char* name, const char* type) {
        auto reply = bus::call(connection_.get(), {kLogind, session_.c_str(), kProperties, "Get",
                                                   g_variant_new("(ss)", kSession, name), "(v)", timeout_});
        if (!reply) return std::unexpected(reply.error());
        GVariant* inner = nullptr;
        g_variant_get(reply->get(), "(v)", &inner);
        bus::Variant value(inner);
        if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE(type)))
            return std::unexpected(fmt::format("{} is of type {}, not {}", name, g_variant_get_type_string(value.get()), type));
        return value;
    }

    bus::Ref<GDBusConnection> connection_;
    std::string session_;
    const Clock& clock_;
    std::chrono::milliseconds timeout_;
};

// Listens for PrepareForSleep on a thread of its own. While awake it holds a delay lock (logind's Inhibit,
// mode "delay"): logind then waits for it to let go, up to its InhibitDelayMaxSec, before the system sleeps,
// so the signal is taken and stamped before the sleep and not, frozen, after the wake-up. The lock is let go
// as soon as the handler has the event, and taken again after the wake-up.
class LogindSleep final : public SleepWatch {
public:
    LogindSleep(bus::Ref<GDBusConnection> connection, const Clock& clock, SleepHandler on_event, const Options& options)
        : connection_(std::move(connection)), clock_(clock), on_event_(std::move(on_event)), options_(options) {}

    ~LogindSleep() override {
        thread_.stop();  // no signal is handled from here on
        if (proxy_) g_signal_handlers_disconnect_by_data(proxy_.get(), this);
        proxy_.reset();
    }
    LogindSleep(const LogindSleep&) = delete;
    LogindSleep& operator=(const LogindSleep&) = delete;

    std::string_view name() const override { return kLogindSleep; }

    std::expected<void, std::string> start() {
        GError* error = nullptr;
        {
            // The proxy delivers its signals on the thread's context. It follows the owner of logind's name,
            // and its signals come only from that owner.
            bus::ContextThread::Pushed pushed(thread_.context());
            GDBusProxy* proxy = g_dbus_proxy_new_sync(
                connection_.get(),
                static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES | G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START),
                nullptr, kLogind, kManagerPath, kManager, nullptr, &error);
            if (!proxy) return std::unexpected(bus::take_message(error));
            proxy_.reset(proxy);
            g_signal_connect(proxy, "g-signal", G_CALLBACK(&LogindSleep::on_signal), this);
        }
        gchar* owner = g_dbus_proxy_get_name_owner(proxy_.get());
        const bool running = owner != nullptr;
        g_free(owner);
        if (!running) return std::unexpected(std::string("org.freedesktop.login1 is not on the system bus"));
        take_lock();
        thread_.start();
        return {};
    }

private:
    static void on_signal(GDBusProxy* proxy, const gchar* sender, const gchar* signal, GVariant* parameters, gpointer self) {
        if (g_strcmp0(signal, "PrepareForSleep") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        // Only logind's signal counts: the proxy checks the sender against the name's owner, and so does this,
        // for a name that has no owner at the moment.
        gchar* owner = g_dbus_proxy_get_name_owner(proxy);
        const bool from_logind = owner && g_strcmp0(owner, sender) == 0;
        g_free(owner);
        if (!from_logind) return;
        gboolean going = FALSE;
        g_variant_get(parameters, "(b)", &going);
        static_cast<LogindSleep*>(self)->handle(going != FALSE);
    }

    void handle(bool going_to_sleep) {
        const SleepEvent event{going_to_sleep ? SleepEvent::Kind::going_to_sleep : SleepEvent::Kind::resumed, clock_.now()};
        if (on_event_) on_event_(event);
        if (going_to_sleep) lock_ = Fd();
        else take_lock();
    }

    // Without the lock (logind refuses it, or is of another kind) the watch still reports; the moment of a
    // sleep may then be read only after the wake-up.
    void take_lock() {
        if (lock_) return;
        GError* error = nullptr;
        GUnixFDList* fds = nullptr;
        GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
            connection_.get(), kLogind, kManagerPath, kManager, "Inhibit",
            g_variant_new("(ssss)", "sleep", options_.inhibitor_who.c_str(), options_.inhibitor_why.c_str(), "delay"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(options_.call_timeout.count()),
            nullptr, &fds, nullptr, &error);
        if (!reply) {
            g_clear_error(&error);
            return;
        }
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        g_variant_unref(reply);
        if (fds) {
            lock_ = Fd(g_unix_fd_list_get(fds, index, nullptr));  // a duplicate, ours to close; -1 when missing
            g_object_unref(fds);
        }
    }

    bus::Ref<GDBusConnection> connection_;
    const Clock& clock_;
    SleepHandler on_event_;
    Options options_;
    bus::ContextThread thread_;
    bus::Ref<GDBusProxy> proxy_;
    Fd lock_;  // the delay lock: closing it lets the system sleep
};

}  // namespace

Opened<IdleSource> open_logind_idle_hint(const Env& env, const Clock& clock, const Options& options) {
    auto connection = bus::connect(env, bus::Bus::system);
    if (!connection) return std::unexpected(connection.error());
    auto session = session_path(connection->get(), env, options.call_timeout);
    if (!session) return std::unexpected(session.error());
    auto source = std::make_unique<LogindIdleHint>(std::move(*connection), std::move(*session), clock, options.call_timeout);
    if (auto first = source->read_hint(); !first) return std::unexpected(first.error());
    return source;
}

Opened<SleepWatch> open_logind_sleep(const Env& env, const Clock& clock, SleepHandler on_event, const Options& options) {
    auto connection = bus::connect(env, bus::Bus::system);
    if (!connection) return std::unexpected(connection.error());
    auto watch = std::make_unique<LogindSleep>(std::move(*connection), clock, std::move(on_event), options);
    if (auto started = watch->start(); !started) return std::unexpected(started.error());
    return watch;
}

}  // namespace tarnwick::platform::idle
