#pragma once
// A stand-in for the desktop's org.kde.StatusNotifierWatcher on the test's private session bus, as a panel
// runs it: items register with it (RegisterStatusNotifierItem, with a bus name or an object path as
// libappindicator sends it), and it says whether a host (the panel that draws the icons) is registered.
// Its one fault mode is the one that matters to a tray: a watcher with no host, and a host that comes later.
//
//   test::FakeStatusNotifierWatcher watcher;                 // owns the name when this returns
//   test::spin_until([&] { return !watcher.items().empty(); });
//   auto [service, path] = watcher.items().front();
#include <string>
#include <vector>

#include "support/bus_peer.hpp"

namespace tarnwick::test {

struct WatchedItem {
    std::string service;  // the unique bus name of the item's connection
    std::string path;     // its object path
};

class FakeStatusNotifierWatcher {
public:
    explicit FakeStatusNotifierWatcher(bool host_registered = true);
    ~FakeStatusNotifierWatcher();

    std::vector<WatchedItem> items() const { return items_; }
    // Changes IsStatusNotifierHostRegistered and sends StatusNotifierHostRegistered / ...Unregistered.
    void set_host_registered(bool registered);

private:
    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer data);

    BusPeer peer_;
    guint object_ = 0;
    bool host_registered_;
    std::vector<WatchedItem> items_;
};

}  // namespace tarnwick::test
