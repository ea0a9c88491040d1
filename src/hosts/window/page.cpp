/*
 * Reads the stored view afresh on each call, so the answers follow navigation and turn to false or
 * null once the view is cleared.
 */
#include "hosts/window/page.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "hosts/window/scheme.hpp"
#include "platform/page_policy.hpp"

namespace tarnwick::hosts::window {

bool Page::shows_app_page() const {
    WebKitWebView* view = view_.load();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && platform::is_app_page(uri, kOrigin);
}

GtkWindow* Page::window() const {
    WebKitWebView* view = view_.load();
    if (!view) return nullptr;
    // For a view not yet inside a window this gives its topmost ancestor or the view itself, hence
    // the type check before the cast.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace tarnwick::hosts::window
