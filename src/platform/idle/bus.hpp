#pragma once
// The D-Bus pieces the idle and sleep sources share, over GIO's GDBus: a private connection to the bus the
// environment names, a method call with a time limit and a checked reply type, and a thread that runs a
// GLib main context for the signals a source listens to.
//
// Each source has a connection of its own (never GIO's process-wide singleton, whose address comes from the
// process environment and which ends the process when the bus goes away).
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "platform/env.hpp"

namespace tarnwick::platform::idle::bus {

struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// The message of a GError, which it frees.
std::string take_message(GError* error);

enum class Bus { session, system };

// The address of the bus: DBUS_SESSION_BUS_ADDRESS, or the user's bus socket $XDG_RUNTIME_DIR/bus where it
// exists; DBUS_SYSTEM_BUS_ADDRESS, or the standard system bus socket.
std::expected<std::string, std::string> address_of(const Env& env, Bus bus);

// A new connection to that bus, authenticated and registered (it has a unique name).
std::expected<Ref<GDBusConnection>, std::string> connect(const Env& env, Bus bus);

struct Call {
    const char* destination;
    const char* path;
    const char* interface;
    const char* method;
    GVariant* parameters = nullptr;  // floating references are taken
    const char* reply_type = nullptr;  // e.g. "(t)"; a reply of another type is an error
    std::chrono::milliseconds timeout{1000};
};

// Calls a method and waits for its reply, at most `timeout`. Services are never started for the call: a
// name nobody owns is an error at once.
std::expected<Variant, std::string> call(GDBusConnection* connection, const Call& c);

// A GLib main context run by a thread of its own, for the signal subscriptions and proxies made while it is
// the thread-default context (see Pushed).
class ContextThread {
public:
    ContextThread();
    ~ContextThread();  // stops
    ContextThread(const ContextThread&) = delete;
    ContextThread& operator=(const ContextThread&) = delete;

    GMainContext* context() const { return context_; }

    // Makes the context the calling thread's default while it lives, so that what is created meanwhile
    // delivers its callbacks on the context's thread.
    class Pushed {
    public:
        explicit Pushed(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
        ~Pushed() { g_main_context_pop_thread_default(context_); }
        Pushed(const Pushed&) = delete;
        Pushed& operator=(const Pushed&) = delete;

    private:
        GMainContext* context_;
    };

    // Starts running the context, once what it serves is set up.
    void start();
    // Ends the thread after the callback in progress, if any; no callback of the context runs afterwards.
    // The owner calls it before it drops what the context serves.
    void stop();

private:
    GMainContext* context_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tarnwick::platform::idle::bus
