/*
 * Plays the tray's watcher on the bus: items register with it, and it announces them and reports
 * them as a property. on_call fills items_, on_get reads that list and the host flag, and the test
 * flips the flag through set_host_registered. Calls are dispatched in the main context that was
 * the thread's default at construction, which the test must keep running.
 */
#include "support/fake_status_notifier_watcher.hpp"

#include <stdexcept>

namespace tarnwick::test {

namespace {

constexpr auto kInterface = "org.kde.StatusNotifierWatcher";
constexpr auto kPath = "/StatusNotifierWatcher";

constexpr auto kXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

GDBusInterfaceInfo* interface_info() {
    // Parsed once and never freed, so the description stays valid for later watchers as well.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    return node->interfaces[0];
}

}  // namespace

// Exporting comes before owning the name, so a client that waits for the name can register at
// once.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(bool host_registered) : host_registered_(host_registered) {
    static const GDBusInterfaceVTable vtable = {&FakeStatusNotifierWatcher::on_call, &FakeStatusNotifierWatcher::on_get,
                                                nullptr, {}};
    object_ = g_dbus_connection_register_object(peer_.connection(), kPath, interface_info(), &vtable, this, nullptr,
                                                nullptr);
    if (!object_) throw std::runtime_error("cannot export the watcher");
    peer_.own("org.kde.StatusNotifierWatcher");
}

// The body runs before peer_ is destroyed, so the connection is still there to unregister from.
FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    g_dbus_connection_unregister_object(peer_.connection(), object_);
}

// The flag changes before the signal goes out, so a client that reads the property on hearing the
// signal gets the new value.
void FakeStatusNotifierWatcher::set_host_registered(bool registered) {
    host_registered_ = registered;
    peer_.emit(kPath, kInterface, registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered",
               nullptr);
}

void FakeStatusNotifierWatcher::on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                        gpointer data) {
    auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
    const gchar* service = nullptr;
    // Decoded before the method is known, which works because both declared methods take a single
    // string. A host's registration gets an empty reply and leaves host_registered_ as it was.
    g_variant_get(parameters, "(&s)", &service);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        // libappindicator sends its object path; other items send a bus name and sit at /StatusNotifierItem.
        WatchedItem item = service[0] == '/' ? WatchedItem{sender, service} : WatchedItem{service, "/StatusNotifierItem"};
        self->items_.push_back(item);
        // The announced name is service and path run together: "/org/example/Menu" sent by ":1.5"
        // becomes ":1.5/org/example/Menu", while "org.example.Item" becomes
        // "org.example.Item/StatusNotifierItem". on_get must join them in the same way, so that
        // clients can match the signal with the property.
        self->peer_.emit(kPath, kInterface, "StatusNotifierItemRegistered",
                         g_variant_new("(s)", (item.service + item.path).c_str()));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeStatusNotifierWatcher::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                            const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(self->host_registered_);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    // What remains is RegisteredStatusNotifierItems, the third declared property. Giving the array
    // type up front lets an empty list still come out as a valid empty array.
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : self->items_) g_variant_builder_add(&items, "s", (item.service + item.path).c_str());
    return g_variant_builder_end(&items);
}

}  // namespace tarnwick::test
