/*
 * Offers the pieces for one running instance per session bus: claiming or testing a name, asking
 * its owner to come forward, running requests in it, and starting it and waiting for its name. Bus
 * name, object path and interface derive from one identifier, so server and clients meet without
 * further settings. InstanceServer works from main loop callbacks: a request comes in, the bus is
 * asked for the caller's user, and only then does the handler see it. The client functions block
 * their thread instead.
 */
#include "platform/desktop/instance.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/desktop/messages.hpp"
#include "platform/log.hpp"

// POSIX leaves this declaration to the program. posix_spawn gets it below, so the started instance
// inherits the caller's environment.
extern char** environ;

namespace tarnwick::platform::desktop {

namespace {

constexpr auto kBus = "org.freedesktop.DBus";
constexpr auto kBusPath = "/org/freedesktop/DBus";
// Ten seconds for calls to the bus and for Activate; Run takes its caller's limit instead.
constexpr int kBusCallMs = 10000;

// Takes the error over and frees it, so the caller must not use it again. Stripping removes the
// "GDBus.Error:<name>: " prefix and leaves the message itself.
std::string error_text(GError* error) {
    g_dbus_error_strip_remote_error(error);
    std::string text = error->message;
    g_error_free(error);
    return text;
}

std::string interface_of(std::string_view id) { return std::string(id) + ".CommandLine"; }

// Calls the bus itself and waits for its answer of `type`; the answer is the caller's to unref.
std::expected<GVariant*, std::string> ask_bus(const SessionBus& bus, const char* method, GVariant* parameters,
                                              const char* type) {
    // The call consumes the floating parameters. A reply of another type than the one asked for
    // arrives as an error, so callers unpack it without checking.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus.connection(), kBus, kBusPath, kBus, method, parameters,
                                                  G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, kBusCallMs, nullptr, &error);
    if (!reply) return std::unexpected(error_text(error));
    return reply;
}

}  // namespace

// "org.example.my-app" gives "/org/example/my_app". GApplication maps its identifier to a path the
// same way, and activate_instance relies on that to find it.
std::string application_path(std::string_view id) {
    std::string path = "/";
    for (char c : id) path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

// The name belongs to this connection and is given up when it closes, so the connection must stay
// open for as long as the name is to be held. Claiming again on the same connection still gives
// ours.
std::expected<Claim, std::string> claim_name(const SessionBus& bus, std::string_view name) {
    constexpr guint32 kDoNotQueue = 0x4;
    auto reply = ask_bus(bus, "RequestName", g_variant_new("(su)", std::string(name).c_str(), kDoNotQueue), "(u)");
    if (!reply) return std::unexpected(reply.error());
    guint32 answer = 0;
    g_variant_get(*reply, "(u)", &answer);
    g_variant_unref(*reply);
    // 1: now the primary owner; 4: already it. 3: another connection owns it (2, in the queue, is never the
    // answer without queueing).
    return answer == 1 || answer == 4 ? Claim::ours : Claim::taken;
}

// Only a snapshot: the owner can leave, or another arrive, before the caller acts on it.
// claim_name asks and takes in one step.
std::expected<bool, std::string> name_has_owner(const SessionBus& bus, std::string_view name) {
    auto reply = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", std::string(name).c_str()), "(b)");
    if (!reply) return std::unexpected(reply.error());
    gboolean owned = FALSE;
    g_variant_get(*reply, "(b)", &owned);
    g_variant_unref(*reply);
    return owned != FALSE;
}

std::expected<void, std::string> activate_instance(const SessionBus& bus, std::string_view id) {
    GVariantBuilder data;
    // The type is given up front because neither variable may be set, and an empty dictionary is
    // still a valid argument.
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    // What the desktop gave this start to hand focus on (X11 startup notification, Wayland's activation): the
    // window brought forward may then take it.
    if (const char* startup = std::getenv("DESKTOP_STARTUP_ID"); startup && *startup)
        g_variant_builder_add(&data, "{sv}", "desktop-startup-id", g_variant_new_string(startup));
    if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token && *token)
        g_variant_builder_add(&data, "{sv}", "activation-token", g_variant_new_string(token));
    GError* error = nullptr;
    // g_variant_new ends the builder, so it needs no clearing on either path.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.connection(), std::string(id).c_str(), application_path(id).c_str(), "org.freedesktop.Application",
        "Activate", g_variant_new("(a{sv})", &data), nullptr, G_DBUS_CALL_FLAGS_NONE, kBusCallMs, nullptr, &error);
    if (!reply) return std::unexpected(error_text(error));
    g_variant_unref(reply);
    return {};
}

// --- the server ------------------------------------------------------------------------------------------

struct InstanceServer::Impl {
    GDBusConnection* bus = nullptr;
    // Zero until registration succeeds; the destructor then has nothing to unregister.
    guint object = 0;
    Handler handler;
    GCancellable* alive = g_cancellable_new();

    // A lookup still under way gets its callback later, from the main loop, when this object no
    // longer exists. Cancelling it here is how on_caller_known can tell.
    ~Impl() {
        g_cancellable_cancel(alive);
        g_object_unref(alive);
        if (object) g_dbus_connection_unregister_object(bus, object);
        g_object_unref(bus);
    }

    struct Call {
        Impl* self;
        GDBusMethodInvocation* invocation;  // one reference
        std::string request;
    };

    // First half of a call. The lookup is asynchronous, so the main loop is not held up and
    // several calls can be under way at once.
    static void on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const gchar* request = nullptr;
        // "&s" only borrows the text from parameters; Call keeps a copy for the callback.
        g_variant_get(parameters, "(&s)", &request);
        auto* call = new Call{self, G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), request};
        // Who is asking, from the bus: a caller cannot say it of itself.
        g_dbus_connection_call(connection, kBus, kBusPath, kBus, "GetConnectionUnixUser", g_variant_new("(s)", sender),
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusCallMs, self->alive,
                               &Impl::on_caller_known, call);
    }

    static void on_caller_known(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Only the destructor cancels, so when this is true call->self points to a destroyed Impl
        // and must not be touched. GTask reports the cancellation even if a reply had already come
        // in.
        const bool cancelled = !reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        guint32 uid = 0;
        bool known = false;
        if (reply) {
            g_variant_get(reply, "(u)", &uid);
            g_variant_unref(reply);
            known = true;
        } else {
            g_error_free(error);
        }
        const char* sender = g_dbus_method_invocation_get_sender(call->invocation);
        // A failed lookup is refused like a foreign user. uid is still 0 then, which would match a
        // program run as root, so known has to be tested as well.
        if (cancelled || !known || uid != ::geteuid()) {
            if (!cancelled)
                log::warn(messages::kInstanceTarget, fmt::runtime(messages::kForeignCaller), sender ? sender : "?",
                          known ? std::to_string(uid) : "?");
            g_dbus_method_invocation_return_dbus_error(call->invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                       "only the user who runs the program may call it");
            g_object_unref(call->invocation);
            return;
        }
        // The reply may come after the server has gone (the program quitting): it holds the invocation only.
        auto invocation = std::shared_ptr<GDBusMethodInvocation>(call->invocation, [](GDBusMethodInvocation* i) {
            if (i) g_object_unref(i);
        });
        // An invocation may be answered only once. Copies of the reply function share this flag,
        // so a second reply through any of them is dropped.
        auto answered = std::make_shared<bool>(false);
        call->self->handler(std::move(call->request), [invocation, answered](InstanceReply r) {
            if (std::exchange(*answered, true)) return;
            g_dbus_method_invocation_return_value(
                G_DBUS_METHOD_INVOCATION(g_object_ref(invocation.get())),
                g_variant_new("(is)", static_cast<gint32>(r.status), r.output.c_str()));
        });
    }
};

// Calls are dispatched in the main context that is this thread's default now, so make the server
// on the thread that runs the loop. No name is claimed here: clients find the object by id only
// while this connection owns that name.
std::expected<std::unique_ptr<InstanceServer>, std::string> InstanceServer::start(const SessionBus& bus,
                                                                                  std::string_view id, Handler handler) {
    const std::string xml = fmt::format(
        "<node><interface name='{}'><method name='Run'><arg type='s' name='request' direction='in'/>"
        "<arg type='i' name='status' direction='out'/><arg type='s' name='output' direction='out'/>"
        "</method></interface></node>",
        interface_of(id));
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
    if (!node) return std::unexpected(error_text(error));
    std::unique_ptr<InstanceServer> server(new InstanceServer());
    server->impl_ = std::make_unique<Impl>();
    Impl& impl = *server->impl_;
    impl.bus = G_DBUS_CONNECTION(g_object_ref(bus.connection()));
    impl.handler = std::move(handler);
    static const GDBusInterfaceVTable vtable = {&Impl::on_method, nullptr, nullptr, {}};
    // The registration keeps a plain pointer to impl, which stays valid because Impl lives on the
    // heap and unregisters itself when destroyed. It also holds its own reference to the interface
    // description, so node can go right after.
    impl.object = g_dbus_connection_register_object(impl.bus, application_path(id).c_str(), node->interfaces[0],
                                                    &vtable, &impl, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (!impl.object) return std::unexpected(error_text(error));
    return server;
}

// Defined here, below Impl, because destroying impl_ needs the complete type.
InstanceServer::~InstanceServer() = default;

// --- the client ------------------------------------------------------------------------------------------

std::expected<InstanceReply, std::string> call_instance(const SessionBus& bus, std::string_view id,
                                                        std::string_view request, std::chrono::milliseconds limit) {
    GError* error = nullptr;
    // Blocks until the handler on the other side has replied or the limit passes. Called on the
    // thread whose loop serves that same object, it would hold up the very answer it waits for.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.connection(), std::string(id).c_str(), application_path(id).c_str(), interface_of(id).c_str(), "Run",
        g_variant_new("(s)", std::string(request).c_str()), G_VARIANT_TYPE("(is)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(limit.count()), nullptr, &error);
    if (!reply) return std::unexpected(error_text(error));
    gint32 status = 0;
    const gchar* output = nullptr;
    // output points into reply, so it is copied into answer before the unref.
    g_variant_get(reply, "(i&s)", &status, &output);
    InstanceReply answer{status, output};
    g_variant_unref(reply);
    return answer;
}

namespace {

// What the three callbacks of start_instance report to. It lives on that function's stack, so none
// of them may stay registered after it returns.
struct Waiting {
    GMainLoop* loop;
    bool owned = false;
    bool ended = false;
    int status = 0;
};

}  // namespace

std::expected<void, std::string> start_instance(const SessionBus& bus, std::string_view id,
                                                const std::filesystem::path& program,
                                                const std::vector<std::string>& args, std::chrono::milliseconds limit) {
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argv_text, which must not change before the spawn. argv[0] is the
    // program's path and is used as it stands: posix_spawn does not search PATH.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard input, output and error go to /dev/null, so the instance does not hold open a pipe
    // that someone reads the caller's output from.
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: a terminal closing after the command has returned does not end it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) return std::unexpected(fmt::format("{}: {}", program.string(), std::strerror(spawned)));

    // The loop runs the global default context, while the name watch reports to the thread's own
    // default. The two must be the same, so call this where no other context has been pushed.
    // Other sources of that context are dispatched during the wait too.
    Waiting waiting{g_main_loop_new(nullptr, FALSE)};
    // A name that already has an owner is reported as well, so an instance that was there before
    // the spawn also ends the wait with success.
    const guint watch = g_bus_watch_name_on_connection(
        bus.connection(), std::string(id).c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            auto* w = static_cast<Waiting*>(data);
            w->owned = true;
            g_main_loop_quit(w->loop);
        },
        nullptr, &waiting, nullptr);
    // Without this, a program that fails at startup would be noticed only when the limit has
    // passed.
    const guint child = g_child_watch_add(
        pid,
        [](GPid, gint status, gpointer data) {
            auto* w = static_cast<Waiting*>(data);
            w->ended = true;
            w->status = status;
            g_main_loop_quit(w->loop);
        },
        &waiting);
    const guint timer = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer data) {
            g_main_loop_quit(static_cast<Waiting*>(data)->loop);
            return G_SOURCE_REMOVE;
        },
        &waiting);
    g_main_loop_run(waiting.loop);
    g_bus_unwatch_name(watch);
    // A child watch that has fired is already gone, as is a timer that returned G_SOURCE_REMOVE,
    // and GLib complains about removing a source twice. With neither flag set, it was the timer
    // that ended the loop.
    if (!waiting.ended) g_source_remove(child);
    if (waiting.owned || waiting.ended) g_source_remove(timer);
    g_main_loop_unref(waiting.loop);

    // Tested first: a child that took the name and ended in the same round of the loop still
    // counts as started.
    if (waiting.owned) return {};
    // An exit code is shown as it is and a signal as a negative number: exit 3 gives 3, a kill by
    // signal 9 gives -9.
    if (waiting.ended)
        return std::unexpected(fmt::format(fmt::runtime(messages::kInstanceEnded),
                                           WIFEXITED(waiting.status) ? WEXITSTATUS(waiting.status) : -WTERMSIG(waiting.status)));
    // Whole seconds, rounded down: a limit of 2500 ms is reported as 2.
    return std::unexpected(fmt::format(fmt::runtime(messages::kInstanceLate), limit.count() / 1000));
}

}  // namespace tarnwick::platform::desktop
