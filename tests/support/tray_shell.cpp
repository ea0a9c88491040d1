/*
 * Plays the panel's side of a tray item over D-Bus: it reads the item's properties, fetches its
 * menu layout and sends click events. labels() and click() both start from a fresh menu(), and the
 * menu's path is asked for again before each call, so they see the item's current state. The
 * GVariants received are unreferenced here, after the text in them has been copied.
 */
#include "support/tray_shell.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tarnwick::test {

namespace {

constexpr auto kItem = "org.kde.StatusNotifierItem";
constexpr auto kMenu = "com.canonical.dbusmenu";

// Takes over the caller's reference. The string lies inside the value, so it is copied before the
// unref.
std::string text_of(GVariant* value) {
    std::string text = value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr)
                                                                                     : "(none)";
    if (value) g_variant_unref(value);
    return text;
}

// A label as a shell shows it: in com.canonical.dbusmenu "__" is an underscore and a single "_" marks the
// access key, and is not shown.
std::string shown_label(std::string_view label) {
    // "_Open__all" becomes "Open_all"; a lone "_" at the end is dropped.
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '_') {
            out += label[i];
        } else if (i + 1 < label.size() && label[i + 1] == '_') {
            out += '_';
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string Shell::property(const char* name) { return text_of(peer_.property(item_.service, item_.path, kItem, name)); }

std::string Shell::menu_path() {
    GVariant* value = peer_.property(item_.service, item_.path, kItem, "Menu");
    // The path is a D-Bus object path, which text_of() would turn into "(none)" because it accepts
    // only plain strings.
    std::string path = value ? g_variant_get_string(value, nullptr) : "";
    if (value) g_variant_unref(value);
    return path;
}

std::vector<ShellItem> Shell::menu() {
    // Parent 0 is the root, depth -1 asks for all levels, and the empty name list asks for all
    // properties.
    GVariant* reply = peer_.call(item_.service, menu_path(), kMenu, "GetLayout",
                                 g_variant_new("(iias)", 0, -1, nullptr));
    std::vector<ShellItem> items;
    // A failed call looks like an empty menu, so click() then reports a missing item.
    if (!reply) return items;
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    // Child 2 of (ia{sv}av) is the list of children. Only this top level is read; submenus are
    // not.
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        ShellItem item;
        GVariant* props = nullptr;
        g_variant_get(child, "(i@a{sv}av)", &item.id, &props, nullptr);
        const gchar* text = nullptr;
        // "&s" points into props, so the text must be copied before props is released. Properties
        // that are absent leave the defaults standing.
        if (g_variant_lookup(props, "label", "&s", &text)) item.label = shown_label(text);
        gboolean enabled = TRUE;
        if (g_variant_lookup(props, "enabled", "b", &enabled)) item.enabled = enabled;
        const gchar* type = nullptr;
        if (g_variant_lookup(props, "type", "&s", &type)) item.separator = g_strcmp0(type, "separator") == 0;
        gboolean visible = TRUE;
        // Hidden items are left out, so click() cannot find them either; an item that does not say
        // is taken as visible.
        if (!g_variant_lookup(props, "visible", "b", &visible) || visible) items.push_back(item);
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return items;
}

std::vector<std::string> Shell::labels() {
    std::vector<std::string> out;
    for (const auto& i : menu()) out.push_back(i.separator ? "-" : i.enabled ? i.label : "(" + i.label + ")");
    return out;
}

void Shell::click(const std::string& label) {
    for (const auto& i : menu()) {
        // Compared with the bare label, without the parentheses labels() puts around a disabled
        // item. The first match is pressed.
        if (i.label != label) continue;
        std::string error;
        GVariant* reply = peer_.call(item_.service, menu_path(), kMenu, "Event",
                                     g_variant_new("(isvu)", i.id, "clicked", g_variant_new_int32(0), 0u), &error);
        // A failed ASSERT returns from this function only, which is why click() has to return
        // void; the calling test goes on.
        ASSERT_TRUE(reply) << error;
        g_variant_unref(reply);
        return;
    }
    FAIL() << "no item " << label;
}

}  // namespace tarnwick::test
