#pragma once
// A program of its own on the test's private session bus (desktop_session.sh): a connection apart from the
// code under test's, as a desktop shell, a notification server or an intruder would have. Calls are made
// asynchronously and waited for by running the default main context, so that the code under test, which
// answers on that same context, keeps answering meanwhile; nothing waits for a time.
//
//   test::BusPeer shell;
//   GVariant* reply = shell.call(service, path, "com.canonical.dbusmenu", "GetLayout",
//                                g_variant_new("(iias)", 0, -1, nullptr));
#include <chrono>
#include <functional>
#include <string>

#include <gio/gio.h>

namespace tarnwick::test {

// Runs the default main context until `done` holds; false when `limit` passed first (a safety net for a test
// that would otherwise hang, not a measure of anything).
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs whatever is ready on the default main context now, without waiting.
void spin_ready();

class BusPeer {
public:
    BusPeer();  // a new connection to DBUS_SESSION_BUS_ADDRESS
    ~BusPeer();
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;

    GDBusConnection* connection() const { return connection_; }
    std::string unique_name() const;

    // The reply (owned by the caller) or nothing, with the error's text in `error`.
    GVariant* call(const std::string& service, const std::string& path, const std::string& interface,
                   const std::string& method, GVariant* parameters, std::string* error = nullptr);
    // A property's value (owned by the caller) or nothing.
    GVariant* property(const std::string& service, const std::string& path, const std::string& interface,
                       const std::string& name);
    void emit(const std::string& path, const std::string& interface, const std::string& signal, GVariant* parameters);
    // Owns a well-known name, waiting until the bus says so.
    void own(const std::string& name);

private:
    struct Owning {
        bool done = false;
        bool owned = false;
    };
    GDBusConnection* connection_;
    guint owner_ = 0;
    Owning owning_;  // what the bus said of the name, written by its callbacks
};

}  // namespace tarnwick::test
