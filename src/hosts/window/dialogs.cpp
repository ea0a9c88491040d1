/*
 * Shows modal GTK message boxes for the page's scripts and for the program's own questions, both
 * through run_dialog. A script's dialog arrives as a WebKit signal and is shown right there, while
 * confirm() first moves to the main thread and blocks its caller until the answer is in. The
 * signal holds the Dialogs object as a raw pointer, so it must outlive the connection.
 */
#include "hosts/window/dialogs.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "hosts/window/main_thread.hpp"
#include "hosts/window/page.hpp"

namespace tarnwick::hosts::window {
namespace {

int run_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const char* title, const char* message) {
    // The message is passed as an argument to "%s", so a percent sign in a page's text is not read
    // as a format directive.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", message);
    if (title && *title) gtk_window_set_title(GTK_WINDOW(dialog), title);
    // Runs a nested main loop, so other handlers can run before it returns. Closing the box gives
    // a response other than OK, which both confirmations count as Cancel.
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user) {
    const auto& page = static_cast<const Dialogs*>(user)->page();
    const char* text = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            run_dialog(page.window(), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, nullptr, text);
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(
                dialog, run_dialog(page.window(), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, nullptr, text) ==
                            GTK_RESPONSE_OK);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void Dialogs::attach(WebKitWebView* view) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

bool Dialogs::confirm(std::string_view title, std::string_view message) {
    // The copies give c_str() a terminated string, which a string_view does not promise.
    return on_main_and_wait<bool>([this, t = std::string(title), m = std::string(message)] {
        return run_dialog(page_.window(), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, t.c_str(), m.c_str()) ==
               GTK_RESPONSE_OK;
    });
}

}  // namespace tarnwick::hosts::window
