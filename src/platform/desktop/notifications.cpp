/*
 * Shows notifications by asynchronous D-Bus calls and runs the callbacks of the actions the user
 * picks. One notify() is two round trips, GetCapabilities and then Notify, with a heap-allocated
 * Call carrying the notification from callback to callback. Once the server answers with an id,
 * the actions are kept in a bounded list, against which later signals are matched by id and
 * sender. One cancellable covers the calls in flight, so that destroying the notifier silences
 * them. Without a bus, a second notifier answers with an error from the main loop.
 */
#include "platform/desktop/notifications.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <string_view>

#include "platform/desktop/messages.hpp"
#include "platform/log.hpp"

namespace tarnwick::platform::desktop {

namespace {

using namespace std::string_view_literals;

constexpr auto kName = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";
constexpr auto kInterface = "org.freedesktop.Notifications";
// Applies to each call by itself: a notify() may wait 10 s for GetCapabilities and another 10 s
// for Notify before its callback hears of a failure.
constexpr int kCallTimeoutMs = 10000;
// Notifications whose actions are still answered. A server that never says a notification closed must not
// make the list grow without end; the oldest is forgotten first.
constexpr size_t kRemembered = 32;

// Consumes the error: the message is copied out before the free, so the caller must not touch or
// free it afterwards. Stripping removes the "GDBus.Error:name:" prefix that GLib puts before a
// remote error's text.
std::string error_text(GError* error) {
    g_dbus_error_strip_remote_error(error);
    std::string text = error->message;
    g_error_free(error);
    return text;
}

class BusNotifier final : public Notifier {
public:
    BusNotifier(GDBusConnection* bus, NotifierOptions options)
        : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), options_(std::move(options)), alive_(g_cancellable_new()) {
        // The null sender lets signals from any connection through; the handlers compare the
        // sender with the server stored for the notification. `this` is passed bare, so the
        // subscription must not outlive the object.
        signals_ = g_dbus_connection_signal_subscribe(bus_, nullptr, kInterface, nullptr, kPath, nullptr,
                                                      G_DBUS_SIGNAL_FLAGS_NONE, &BusNotifier::on_signal, this, nullptr);
    }

    ~BusNotifier() override {
        // Calls still out come back cancelled and leave `this` alone.
        g_cancellable_cancel(alive_);
        g_object_unref(alive_);
        // Ends the signals that carry `this` while the connection is still held; the reference to
        // the bus goes last.
        g_dbus_connection_signal_unsubscribe(bus_, signals_);
        g_object_unref(bus_);
    }

    void notify(Notification notification, Done done) override {
        auto* call = new Call{this, std::move(notification), std::move(done)};
        g_dbus_connection_call(bus_, kName, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                               G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, alive_, &BusNotifier::capabilities_answered,
                               call);
    }

    void close(std::uint32_t id) override {
        // Forgotten at once: an action of it that the server sends meanwhile is not answered.
        std::erase_if(shown_, [&](const Shown& s) { return s.id == id; });
        g_dbus_connection_call(bus_, kName, kPath, kInterface, "CloseNotification", g_variant_new("(u)", id), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, alive_, &BusNotifier::close_answered, nullptr);
    }

private:
    // Gets no pointer to the notifier, so it can run after the notifier is gone. A failure is only
    // logged, as close() has nobody to report to.
    static void close_answered(GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) return g_variant_unref(reply);
        if (cancelled(error)) return;
        log::warn(messages::kNotifyTarget, fmt::runtime(messages::kNotifyFailed), error_text(error));
    }

    // State of one notify() between its callbacks, owned by GLib's user data while a call is out.
    // `self` is not an owning pointer: after a cancelled call it may dangle, so the callbacks
    // check for cancellation before using it.
    struct Call {
        BusNotifier* self;
        Notification notification;
        Done done;
        bool actions = false;
        bool markup = false;

        void fail(std::string reason) {
            log::warn(messages::kNotifyTarget, fmt::runtime(messages::kNotifyFailed), reason);
            if (done) done(std::unexpected(std::move(reason)));
        }
    };

    // Id and server identify an entry together, because each server numbers its own notifications
    // and one that takes over the name may hand out the same id again.
    struct Shown {
        std::uint32_t id;
        std::string server;  // the unique name that answered Notify
        std::vector<NotificationAction> actions;
    };

    // Frees the error only when it returns true. On false the caller still owns it and passes it
    // on to error_text.
    static bool cancelled(GError* error) {
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
        g_error_free(error);
        return true;
    }

    static void capabilities_answered(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            // The notifier is gone: the Call is freed here and `done` is never called.
            if (cancelled(error)) return;
            return call->fail(error_text(error));
        }
        GVariantIter* caps = nullptr;
        g_variant_get(reply, "(as)", &caps);
        const gchar* cap = nullptr;
        // "&s" borrows each string from the reply, so the reply is released only after the loop.
        while (g_variant_iter_loop(caps, "&s", &cap)) {
            if (cap == "actions"sv) call->actions = true;
            if (cap == "body-markup"sv) call->markup = true;
        }
        g_variant_iter_free(caps);
        g_variant_unref(reply);
        // `call->self` is evaluated before the argument is moved from, an order C++ has guaranteed
        // since C++17.
        call->self->send(std::move(call));
    }

    void send(std::unique_ptr<Call> call) {
        const Notification& n = call->notification;
        GVariantBuilder actions;
        g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
        // The array is flat, with keys and labels alternating: two actions give four strings, key,
        // label, key, label. Without the capability it is sent empty.
        if (call->actions) {
            for (const auto& action : n.actions) {
                g_variant_builder_add(&actions, "s", action.key.c_str());
                g_variant_builder_add(&actions, "s", action.label.c_str());
            }
        }
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        if (!options_.desktop_entry.empty())
            g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(options_.desktop_entry.c_str()));
        // Both branches allocate with GLib, so the one g_free below fits either.
        gchar* body = call->markup ? g_markup_escape_text(n.body.c_str(), -1) : g_strdup(n.body.c_str());

        GDBusMessage* message = g_dbus_message_new_method_call(kName, kPath, kInterface, "Notify");
        // g_variant_new ends and consumes both builders and copies the strings. The last argument,
        // -1, leaves the display time to the server.
        g_dbus_message_set_body(message, g_variant_new("(susssasa{sv}i)", options_.app_name.c_str(), n.replaces,
                                                       options_.icon.c_str(), n.title.c_str(), body, &actions, &hints,
                                                       -1));
        g_free(body);
        // Sent as a message, not a call, to learn the unique name of the server that answered: only it may
        // invoke the notification's actions.
        g_dbus_connection_send_message_with_reply(bus_, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallTimeoutMs,
                                                  nullptr, alive_, &BusNotifier::notify_answered, call.release());
        g_object_unref(message);
    }

    static void notify_answered(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GDBusMessage* reply =
            g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!reply) {
            if (cancelled(error)) return;
            return call->fail(error_text(error));
        }
        // An error reply also arrives as a message here, unlike with g_dbus_connection_call, so it
        // has to be turned into a GError explicitly.
        if (g_dbus_message_to_gerror(reply, &error)) {
            g_object_unref(reply);
            return call->fail(error_text(error));
        }
        GVariant* body = g_dbus_message_get_body(reply);
        // The body is null when the reply has no arguments, and g_variant_get needs the exact
        // type.
        if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
            g_object_unref(reply);
            return call->fail("the notification server answered Notify without an id");
        }
        std::uint32_t id = 0;
        g_variant_get(body, "(u)", &id);
        const char* sender = g_dbus_message_get_sender(reply);
        BusNotifier* self = call->self;
        log::debug(messages::kNotifyTarget, fmt::runtime(messages::kNotified), id, call->actions);
        // Remembered before `done` runs, so that a callback that closes this id at once finds the
        // entry and removes it.
        if (call->actions && !call->notification.actions.empty())
            self->remember({id, sender ? sender : "", std::move(call->notification.actions)});
        // `sender` belongs to the reply and has been copied by now.
        g_object_unref(reply);
        // Comes last: nothing after it touches the notifier, which the callback may destroy.
        if (call->done) call->done(id);
    }

    // A notification that replaced another under the same id takes over its entry and moves to the
    // back as the newest. With 32 held, a 33rd drops the front one.
    void remember(Shown shown) {
        std::erase_if(shown_, [&](const Shown& s) { return s.id == shown.id && s.server == shown.server; });
        shown_.push_back(std::move(shown));
        if (shown_.size() > kRemembered) shown_.pop_front();
    }

    static void on_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
                          GVariant* parameters, gpointer data) {
        auto* self = static_cast<BusNotifier*>(data);
        // The type is checked before unpacking, since any sender can emit a signal of this name
        // with other arguments.
        if (signal == "ActionInvoked"sv && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            std::uint32_t id = 0;
            const gchar* key = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &key);
            self->invoked(sender ? sender : "", id, key);
        } else if (signal == "NotificationClosed"sv && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            std::uint32_t id = 0, reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            // Another sender's NotificationClosed for the same id leaves the entry alone.
            std::erase_if(self->shown_, [&](const Shown& s) { return s.id == id && s.server == (sender ? sender : ""); });
        }
    }

    void invoked(const std::string& sender, std::uint32_t id, std::string_view key) {
        auto shown = std::find_if(shown_.begin(), shown_.end(),
                                  [&](const Shown& s) { return s.id == id && s.server == sender; });
        if (shown == shown_.end()) {
            // Warns only when the id is one of ours under another server. An unknown id passes
            // silently: it may belong to another program's notification or to one already
            // forgotten.
            if (std::any_of(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.id == id; }))
                log::warn(messages::kNotifyTarget, fmt::runtime(messages::kForeignAction), sender);
            return;
        }
        for (const auto& action : shown->actions) {
            // The first action with the key wins. The entry stays after the call, until it is
            // closed, replaced or pushed out.
            if (action.key != key) continue;
            // A copy: the callback may show another notification, which may forget this one.
            if (auto call = action.invoked) call();
            return;
        }
    }

    GDBusConnection* bus_;
    NotifierOptions options_;
    GCancellable* alive_;
    guint signals_ = 0;
    std::deque<Shown> shown_;
};

class NoNotifier final : public Notifier {
public:
    NoNotifier() { log::info(messages::kNotifyTarget, fmt::runtime(messages::kNoNotifications), messages::kNoSessionBus); }
    // Removing a source also runs its destroy function, which deletes the Answer; the pending
    // callbacks are dropped uncalled.
    ~NoNotifier() override {
        for (guint source : answers_) g_source_remove(source);
    }
    void close(std::uint32_t) override {}
    void notify(Notification, Done done) override {
        if (!done) return;
        // Answered from the main loop, as a notifier with a bus answers.
        auto* answer = new Answer{this, std::move(done), 0};
        // The source id can be stored after the call because the idle function runs only once
        // control is back in the main loop. The destroy function frees the Answer whether it ran
        // or was removed.
        answer->source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &NoNotifier::answer, answer,
                                         [](gpointer data) { delete static_cast<Answer*>(data); });
        answers_.push_back(answer->source);
    }

private:
    struct Answer {
        NoNotifier* self;
        Done done;
        guint source;
    };
    static gboolean answer(gpointer data) {
        auto* a = static_cast<Answer*>(data);
        // Taken off the list before the callback, which may destroy the notifier: its destructor
        // then leaves the source now running alone.
        std::erase(a->self->answers_, a->source);
        a->done(std::unexpected(std::string(messages::kNoSessionBus)));
        return G_SOURCE_REMOVE;
    }
    std::vector<guint> answers_;
};

}  // namespace

std::unique_ptr<Notifier> open_notifier(const SessionBus* bus, NotifierOptions options) {
    if (!bus) return std::make_unique<NoNotifier>();
    // The notifier takes its own reference to the connection, so `bus` need not outlive this call.
    return std::make_unique<BusNotifier>(bus->connection(), std::move(options));
}

}  // namespace tarnwick::platform::desktop
