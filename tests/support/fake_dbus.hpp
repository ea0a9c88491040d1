#pragma once
// Private D-Bus buses and fakes of the desktop services on them, for the idle and sleep sources: GNOME's
// org.gnome.Mutter.IdleMonitor (on a stand-in session bus) and logind's manager and session (on a stand-in
// system bus, which the program is pointed at with DBUS_SYSTEM_BUS_ADDRESS). Each fake is a real GDBus
// service with a connection of its own, answering on a thread of its own; the test sets what it answers.
//
//   test::PrivateBus session, system;
//   test::FakeMutterIdleMonitor mutter(session.address());
//   mutter.set_idletime(std::chrono::minutes(12));
//   test::FakeLogind logind(system.address());
//   logind.prepare_for_sleep(true);
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/idle/bus.hpp"
#include "support/daemon.hpp"

namespace tarnwick::test {

// dbus-daemon with the session bus's configuration, listening on a socket in a directory of its own.
class PrivateBus {
public:
    PrivateBus();
    const std::string& address() const { return daemon_->ready_line(); }
    void stop() { daemon_->stop(); }

private:
    TempDir dir_;
    std::unique_ptr<Daemon> daemon_;
};

// A service owning a well-known name on a bus. Method calls to its objects run on its thread.
class FakeService {
public:
    FakeService(const std::string& address, const char* name);
    virtual ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Leaves the bus (the name goes with the connection); the object answers nothing afterwards.
    void leave();
    // The unique name of the connection the service's last method call came from.
    std::string last_caller() const;

protected:
    // Registers `interface_xml` (one <node> with one <interface>) at `path`; call from the constructor of the
    // fake, before start().
    void add_object(const char* path, const char* interface_xml);
    void start();  // runs the thread and takes the name
    // Ends the thread and leaves the bus: the destructor of each fake calls it first, so that no call
    // reaches a fake that is half gone.
    void stop();
    GDBusConnection* connection() const { return connection_.get(); }

    // On the service's thread; each call is answered (or kept) by the fake.
    virtual void method(const std::string& path, const std::string& method, GVariant* parameters,
                        GDBusMethodInvocation* invocation) = 0;
    virtual GVariant* property(const std::string& path, const std::string& name) {
        (void)path;
        (void)name;
        return nullptr;
    }

    mutable std::mutex mutex_;  // guards the fakes' state, shared by the test and the service thread

private:
    static void on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                                 GError**, gpointer self);

    std::string name_;
    platform::idle::bus::Ref<GDBusConnection> connection_;
    platform::idle::bus::ContextThread thread_;
    std::vector<GDBusNodeInfo*> nodes_;
    std::vector<guint> registrations_;
    std::string last_caller_;
};

class FakeMutterIdleMonitor final : public FakeService {
public:
    enum class Mode {
        answer,      // GetIdletime answers the idle time
        error,       // it answers an error
        wrong_type,  // it answers a text
        silent,      // it never answers
    };
    explicit FakeMutterIdleMonitor(const std::string& address);
    ~FakeMutterIdleMonitor() override;

    void set_idletime(std::chrono::milliseconds idle) { set_idletime_ms(static_cast<std::uint64_t>(idle.count())); }
    void set_idletime_ms(std::uint64_t ms);
    // From now on the idle time grows as a real monitor's does: GetIdletime answers the time since `ms` before
    // this call, on the steady clock, until the next set_idletime or set_last_input_ago.
    void set_last_input_ago(std::chrono::milliseconds ago);
    void set_mode(Mode mode);
    int calls() const;

private:
    void method(const std::string&, const std::string& method, GVariant*, GDBusMethodInvocation* invocation) override;

    std::uint64_t idletime_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_input_;  // set: the idle time grows
    Mode mode_ = Mode::answer;
    int calls_ = 0;
    std::vector<GDBusMethodInvocation*> unanswered_;
};

// logind: the manager (GetSession, Inhibit, PrepareForSleep) and one session with its idle hint.
class FakeLogind final : public FakeService {
public:
    explicit FakeLogind(const std::string& address, std::string session_id = "7");
    ~FakeLogind() override;

    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_37";  // of session "7"

    void set_idle_hint(bool idle, std::chrono::system_clock::time_point since = {});
    void prepare_for_sleep(bool going_to_sleep);
    // Whether Inhibit hands out locks; when not it answers an error.
    void set_refuse_inhibit(bool refuse);

    struct Inhibitor {
        std::string what, who, why, mode;
    };
    std::vector<Inhibitor> inhibitors() const;  // every Inhibit call, in order
    // Waits, at most `limit`, for the last lock handed out to be let go (every copy of it closed).
    bool lock_released(std::chrono::milliseconds limit) const;

private:
    void method(const std::string& path, const std::string& method, GVariant* parameters,
                GDBusMethodInvocation* invocation) override;
    GVariant* property(const std::string& path, const std::string& name) override;

    std::string session_id_;
    bool idle_ = false;
    std::uint64_t idle_since_us_ = 0;
    bool refuse_inhibit_ = false;
    std::vector<Inhibitor> inhibitors_;
    int lock_read_end_ = -1;  // the other end of the last lock handed out
};

// Sends PrepareForSleep(going) from a connection that is not logind's: to everyone, or to `destination`
// alone. Returns once the bus has routed it.
void send_stray_prepare_for_sleep(const std::string& address, bool going_to_sleep, const char* destination = nullptr);

}  // namespace tarnwick::test
