/*
 * Answers the notification calls of a client under test and keeps what it was sent. GDBus
 * dispatches calls to on_call in the main context that was the thread's default at construction,
 * so the test has to run that context for anything to arrive; the lists are therefore kept without
 * a lock. Notify and CloseNotification append to received_ and closed_, and the two together
 * decide which id the next notification gets. Signals go out through the same peer connection that
 * owns the name.
 */
#include "support/fake_notification_server.hpp"

#include <algorithm>

#include <stdexcept>

namespace tarnwick::test {

namespace {

constexpr auto kInterface = "org.freedesktop.Notifications";
constexpr auto kPath = "/org/freedesktop/Notifications";

// GDBus checks incoming calls against these argument types before on_call runs, so the format
// strings there rely on them and must be changed together with this text.
constexpr auto kXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Parsed once and kept for the life of the process, so servers made one after another share it.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    return node->interfaces[0];
}

}  // namespace

// The object is exported before the name is taken, so a client that reacts to the name appearing
// finds something at the path.
FakeNotificationServer::FakeNotificationServer(std::vector<std::string> capabilities)
    : capabilities_(std::move(capabilities)) {
    static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::on_call, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(peer_.connection(), kPath, interface_info(), &vtable, this, nullptr,
                                                nullptr);
    if (!object_) throw std::runtime_error("cannot export the notification server");
    peer_.own("org.freedesktop.Notifications");
}

// Runs while peer_ is still alive, as members are destroyed after this body. Calls carry a raw
// pointer to this object, so the registration must not outlive it.
FakeNotificationServer::~FakeNotificationServer() { g_dbus_connection_unregister_object(peer_.connection(), object_); }

void FakeNotificationServer::invoke(std::uint32_t id, const std::string& key) {
    peer_.emit(kPath, kInterface, "ActionInvoked", g_variant_new("(us)", id, key.c_str()));
}

void FakeNotificationServer::close(std::uint32_t id, std::uint32_t reason) {
    peer_.emit(kPath, kInterface, "NotificationClosed", g_variant_new("(uu)", id, reason));
}

void FakeNotificationServer::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
        GVariantBuilder caps;
        g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
        for (const auto& cap : self->capabilities_) g_variant_builder_add(&caps, "s", cap.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (g_strcmp0(method, "Notify") == 0) {
        ReceivedNotification n;
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariantIter *actions = nullptr, *hints = nullptr;
        // The & strings are borrowed from the parameters and copied below; the two iterators are
        // owned here and must be freed after the loops.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &n.replaces_id, &icon, &summary, &body, &actions, &hints,
                      &n.expire_timeout);
        n.app_name = app;
        n.icon = icon;
        n.summary = summary;
        n.body = body;
        const gchar* action = nullptr;
        while (g_variant_iter_loop(actions, "&s", &action)) n.actions.emplace_back(action);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The loop releases the previous value on each pass, so the body must neither release it
        // nor leave early. Hints of other types, such as a byte for urgency, are passed over.
        while (g_variant_iter_loop(hints, "{&sv}", &key, &value))
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) n.string_hints[key] = g_variant_get_string(value, nullptr);
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        // A notification that replaces one still shown keeps its id, as servers do.
        const bool replaces = n.replaces_id != 0 && n.replaces_id <= self->received_.size() &&
                              std::find(self->closed_.begin(), self->closed_.end(), n.replaces_id) == self->closed_.end();
        // Two new notifications get 1 and 2. A third that replaces 1 keeps id 1 but is still
        // appended, so the next new one gets 4. Ids therefore need not match positions in
        // received_.
        n.id = replaces ? n.replaces_id : static_cast<std::uint32_t>(self->received_.size() + 1);
        self->received_.push_back(n);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tarnwick tests", "1", "1.2"));
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
        std::uint32_t id = 0;
        g_variant_get(parameters, "(u)", &id);
        self->closed_.push_back(id);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Sent after the reply is queued, so the client gets the answer to its call first and the
        // signal next.
        self->close(id, 3);  // 3: closed by a call to CloseNotification
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace tarnwick::test
