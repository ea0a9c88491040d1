/*
 * Hands work to the thread that runs GLib's default main context, and tells whether the caller is
 * that thread.
 */
#include "hosts/window/main_thread.hpp"

#include <glib.h>

namespace tarnwick::hosts::window {

// When the caller already owns the context, `fn` runs before post() returns; otherwise it is
// queued.
void post(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));  // owned by the main-loop callback below
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Ownership is what counts: before the loop has acquired the context, this is false even on the
// thread that will run it.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace tarnwick::hosts::window
