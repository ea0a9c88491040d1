/*
 * Runs a throwaway message bus and the fake services on it, all through GDBus. A fake's
 * constructor opens its connection, adds its objects and calls start(), which runs the service
 * thread and then claims the bus name. GDBus delivers calls and property reads on that thread to
 * on_method and on_property, which pass them to the fake's own method() and property(). The test
 * thread changes the answers through setters, so both sides take mutex_ around the shared state.
 * Teardown runs the other way: the thread ends first, then the objects are unregistered and the
 * connection is closed.
 */
#include "support/fake_dbus.hpp"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwick::test {

namespace {

namespace bus = platform::idle::bus;

// The MESSAGE_BUS_CONNECTION flag makes GDBus say Hello to the daemon, which gives the connection
// its unique name; without it the bus would refuse the later calls and signals. Failure throws, so
// callers have no null connection to handle.
bus::Ref<GDBusConnection> connect_to(const std::string& address) {
    GError* error = nullptr;
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) throw std::runtime_error("cannot connect to " + address + ": " + bus::take_message(error));
    return bus::Ref<GDBusConnection>(c);
}

}  // namespace

// The daemon prints its address on descriptor 3, and address() hands out that line rather than the
// string built here. dir_ is declared before daemon_, so on destruction the daemon goes before the
// directory that holds its socket.
PrivateBus::PrivateBus() {
    const std::string address = "unix:path=" + (dir_.path() / "bus").string();
    daemon_ = std::make_unique<Daemon>(TARNWICK_DBUS_DAEMON,
                                       std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--nosyslog",
                                                                "--address=" + address, "--print-address=3"});
}

FakeService::FakeService(const std::string& address, const char* name) : name_(name), connection_(connect_to(address)) {}

// A fake's destructor has called stop() already, and this second call finds no registrations left.
// It matters when a fake's constructor throws halfway: then only this destructor runs, and it
// still unregisters what was added. The node descriptions go last, after the objects that use
// them.
FakeService::~FakeService() {
    stop();
    for (auto* node : nodes_) g_dbus_node_info_unref(node);
}

// The thread ends before the objects go, so no handler is running while leave() takes the
// registrations apart.
void FakeService::stop() {
    thread_.stop();
    leave();
}

// The list of registrations doubles as the "still on the bus" mark: it is emptied here, so a later
// call, such as the one from stop() after a test has called leave() itself, returns at once and
// does not close the connection again.
void FakeService::leave() {
    if (registrations_.empty()) return;
    for (auto id : registrations_) g_dbus_connection_unregister_object(connection_.get(), id);
    registrations_.clear();
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

std::string FakeService::last_caller() const {
    std::lock_guard lock(mutex_);
    return last_caller_;
}

// GDBus gets `this` as plain user data with no release function, so the fake must outlive the
// registration. The vtable has no setter, which leaves the properties read-only. The node is
// stored before the object is registered, so the destructor frees it even if registration throws.
void FakeService::add_object(const char* path, const char* interface_xml) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, &error);
    if (!node) throw std::runtime_error("bad interface: " + bus::take_message(error));
    nodes_.push_back(node);
    static const GDBusInterfaceVTable vtable = {&FakeService::on_method, &FakeService::on_property, nullptr, {}};
    // Registered while the service's context is the default: calls are dispatched on its thread.
    bus::ContextThread::Pushed pushed(thread_.context());
    const guint id = g_dbus_connection_register_object(connection_.get(), path, node->interfaces[0], &vtable, this,
                                                       nullptr, &error);
    if (id == 0) throw std::runtime_error("cannot register " + std::string(path) + ": " + bus::take_message(error));
    registrations_.push_back(id);
}

// The thread is started before the name is requested, so a client that sees the name appear finds
// a service that already answers. The bus call itself waits at most 5000 ms.
void FakeService::start() {
    thread_.start();
    GError* error = nullptr;
    // Flag 4: do not queue; answer 1: now the primary owner.
    GVariant* reply = g_dbus_connection_call_sync(connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name_.c_str(), 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) throw std::runtime_error("cannot own " + name_ + ": " + bus::take_message(error));
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // A second fake of the same service on one bus ends here: the first holds the name, the bus
    // answers 3 (exists) instead of 1, and the constructor throws rather than leave the test
    // talking to the wrong fake.
    if (answer != 1) throw std::runtime_error(name_ + " is owned already");
}

void FakeService::on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<FakeService*>(self);
    {
        std::lock_guard lock(service->mutex_);
        service->last_caller_ = sender ? sender : "";
    }
    // The lock is released before this call because the overrides take mutex_ themselves; a
    // std::mutex locked twice by one thread would deadlock.
    service->method(path, method, parameters, invocation);
}

GVariant* FakeService::on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                                   GError**, gpointer self) {
    return static_cast<FakeService*>(self)->property(path, name);
}

// ---------------------------------------------------------------------------------------------------------

FakeMutterIdleMonitor::FakeMutterIdleMonitor(const std::string& address) : FakeService(address, "org.gnome.Mutter.IdleMonitor") {
    add_object("/org/gnome/Mutter/IdleMonitor/Core", R"(<node><interface name="org.gnome.Mutter.IdleMonitor">
          <method name="GetIdletime"><arg type="t" name="idletime" direction="out"/></method>
        </interface></node>)");
    // Last in the constructor, because calls can arrive as soon as the thread runs. By now the
    // members have their initial values and the virtual calls reach this class.
    start();
}

// Once the thread has ended nothing more is added to unanswered_, so it can be walked without the
// lock. Each kept invocation still holds the reference GDBus handed over, which is dropped here
// without a reply.
FakeMutterIdleMonitor::~FakeMutterIdleMonitor() {
    stop();
    for (auto* invocation : unanswered_) g_object_unref(invocation);
}

// Clearing last_input_ puts the fixed value back in force; method() prefers last_input_ whenever
// it is set.
void FakeMutterIdleMonitor::set_idletime_ms(std::uint64_t ms) {
    std::lock_guard lock(mutex_);
    idletime_ = ms;
    last_input_.reset();
}

// A moment is stored, not a duration, so the answer grows by itself: with `ago` at 10 s, a call 2
// s later answers about 12000.
void FakeMutterIdleMonitor::set_last_input_ago(std::chrono::milliseconds ago) {
    std::lock_guard lock(mutex_);
    last_input_ = std::chrono::steady_clock::now() - ago;
}

void FakeMutterIdleMonitor::set_mode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

int FakeMutterIdleMonitor::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// The interface declares one method and GDBus turns away undeclared ones, so the name is not
// looked at. Calls are counted in whichever mode. The handler owns the invocation, and each case
// must dispose of it once: the return functions take it over, wrong_type releases it by hand, and
// silent keeps it for the destructor.
void FakeMutterIdleMonitor::method(const std::string&, const std::string&, GVariant*, GDBusMethodInvocation* invocation) {
    std::lock_guard lock(mutex_);
    ++calls_;
    switch (mode_) {
        case Mode::answer: {
            auto idle = idletime_;
            if (last_input_)
                idle = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - *last_input_)
                                                      .count());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", static_cast<guint64>(idle)));
            return;
        }
        case Mode::error:
            g_dbus_method_invocation_return_dbus_error(invocation, "org.gnome.Mutter.IdleMonitor.Error", "no such monitor");
            return;
        case Mode::wrong_type: {
            // Past GDBus's own check of the declared reply type, as a broken or hostile peer would send it.
            GDBusMessage* reply = g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
            g_dbus_message_set_body(reply, g_variant_new("(s)", "ten minutes"));
            g_dbus_connection_send_message(connection(), reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
            g_object_unref(reply);
            // The reply was sent as a bare message, so no return function has taken over this
            // reference.
            g_object_unref(invocation);
            return;
        }
        case Mode::silent: unanswered_.push_back(invocation); return;
    }
}

// ---------------------------------------------------------------------------------------------------------

FakeLogind::FakeLogind(const std::string& address, std::string session_id)
    : FakeService(address, "org.freedesktop.login1"), session_id_(std::move(session_id)) {
    add_object("/org/freedesktop/login1", R"(<node><interface name="org.freedesktop.login1.Manager">
          <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
          <method name="Inhibit">
            <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
            <arg type="s" direction="in"/><arg type="h" direction="out"/>
          </method>
          <signal name="PrepareForSleep"><arg type="b"/></signal>
        </interface></node>)");
    add_object(kSessionPath, R"(<node><interface name="org.freedesktop.login1.Session">
          <property name="IdleHint" type="b" access="read"/>
          <property name="IdleSinceHint" type="t" access="read"/>
        </interface></node>)");
    start();
}

// The thread must end first, since Inhibit replaces lock_read_end_ on it.
FakeLogind::~FakeLogind() {
    stop();
    if (lock_read_end_ >= 0) close(lock_read_end_);
}

// The property carries microseconds since the epoch, so one second past it is stored as 1000000;
// the default `since` gives 0.
void FakeLogind::set_idle_hint(bool idle, std::chrono::system_clock::time_point since) {
    std::lock_guard lock(mutex_);
    idle_ = idle;
    idle_since_us_ = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since.time_since_epoch()).count());
}

void FakeLogind::set_refuse_inhibit(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_inhibit_ = refuse;
}

std::vector<FakeLogind::Inhibitor> FakeLogind::inhibitors() const {
    std::lock_guard lock(mutex_);
    return inhibitors_;
}

// Emitting only queues the signal; the flush returns once it has been written to the bus, though
// clients may not have handled it yet.
void FakeLogind::prepare_for_sleep(bool going_to_sleep) {
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(connection(), nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                       "PrepareForSleep", g_variant_new("(b)", going_to_sleep), &error))
        throw std::runtime_error("emit: " + bus::take_message(error));
    g_dbus_connection_flush_sync(connection(), nullptr, nullptr);
}

// The descriptor is copied under the lock but polled without it, so the service thread can go on
// answering during the wait. The result is false when no lock was handed out or the limit passes
// first. poll reports POLLHUP without being asked for it.
bool FakeLogind::lock_released(std::chrono::milliseconds limit) const {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = lock_read_end_;
    }
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(limit.count())) == 1 && (p.revents & (POLLHUP | POLLIN));
}

// With the default session id, "7" and "auto" get kSessionPath and "8" gets NoSuchSession. What is
// not GetSession is Inhibit, the one other method declared.
void FakeLogind::method(const std::string&, const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    std::lock_guard lock(mutex_);
    if (method == "GetSession") {
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        if (session_id_ == id || std::string("auto") == id) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSuchSession",
                                                       "No session found");
        }
        return;
    }
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    // Recorded before the refusal check, so refused requests show up in inhibitors() too. The
    // strings are borrowed from the parameters and are copied here.
    inhibitors_.push_back({what, who, why, mode});
    if (refuse_inhibit_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied", "Permission denied");
        return;
    }
    // The lock is a pipe's write end: when every copy of it is closed, the read end kept here sees the end.
    int ends[2];
    // O_CLOEXEC keeps programs started by the test from inheriting the write end, which would make
    // the lock look held after the client let it go.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "pipe");
        return;
    }
    GUnixFDList* fds = g_unix_fd_list_new();
    const gint index = g_unix_fd_list_append(fds, ends[1], nullptr);  // a copy
    // The original must go at once: while this process held a write end, lock_released() could not
    // see the pipe hang up. The copy in the list is closed when the list is freed, which leaves
    // the client's.
    close(ends[1]);
    if (lock_read_end_ >= 0) close(lock_read_end_);
    lock_read_end_ = ends[0];
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), fds);
    g_object_unref(fds);
}

GVariant* FakeLogind::property(const std::string&, const std::string& name) {
    std::lock_guard lock(mutex_);
    if (name == "IdleHint") return g_variant_new_boolean(idle_);
    if (name == "IdleSinceHint") return g_variant_new_uint64(idle_since_us_);
    return nullptr;
}

// Path, interface, member and argument match those of FakeLogind::prepare_for_sleep, so a receiver
// can tell this signal apart only by its sender, a fresh connection that does not own the logind
// name.
void send_stray_prepare_for_sleep(const std::string& address, bool going_to_sleep, const char* destination) {
    auto c = connect_to(address);
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(c.get(), destination, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                       "PrepareForSleep", g_variant_new("(b)", going_to_sleep), &error))
        throw std::runtime_error("emit: " + bus::take_message(error));
    // The bus handles a connection's messages in order: once it has answered this call it has routed the signal.
    GVariant* reply = g_dbus_connection_call_sync(c.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) throw std::runtime_error("GetId: " + bus::take_message(error));
    g_variant_unref(reply);
    g_dbus_connection_close_sync(c.get(), nullptr, nullptr);
}

}  // namespace tarnwick::test
