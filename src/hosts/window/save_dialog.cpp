/*
 * Carries a "saveFile" message from the page to its answer. on_save_file checks the page and the
 * message, reads the request, then either writes at once to the automation path or shows a native
 * dialog and returns to the main loop. In the second case the reply and the content wait in a
 * PendingSave until on_save_response picks them up. The SaveDialog itself is the signal's user
 * data, so it must stay at its address for as long as messages can arrive.
 */
#include "hosts/window/save_dialog.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "hosts/window/messages.hpp"
#include "hosts/window/page.hpp"
#include "hosts/window/save_request.hpp"
#include "hosts/window/script_reply.hpp"
#include "platform/log.hpp"
#include "platform/save_file.hpp"

namespace tarnwick::hosts::window {
namespace {

// A dialog that is open: the page's call waits for it.
struct PendingSave {
    ScriptReply reply;
    std::string content;
};

void on_save_response(GtkNativeDialog* chooser, gint response, gpointer data) {
    // Takes over the object allocated in on_save_file, so it is freed however this handler ends.
    std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
    // Stays the answer for each response other than accept, such as the cancel button or a closed
    // dialog.
    Json message = {{"cancelled", true}};
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        // The file name is null when the choice has no local path; g_free accepts that null too.
        message = file ? save_to(file, pending->content) : Json{{"error", msg::kNotALocalFile}};
        g_free(file);
    }
    pending->reply.send(message);
    // Drops the reference made with the chooser, which on_save_file left alive while the dialog
    // was open.
    g_object_unref(chooser);
}

gboolean on_save_file(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply,
                      gpointer user) {
    const auto& dialog = *static_cast<const SaveDialog*>(user);
    // Made before the checks so that refusals are answered as well. TRUE tells WebKit the message
    // is handled, even where the reply comes later.
    ScriptReply reply(value, message_reply);
    if (!dialog.page().shows_app_page() || !jsc_value_is_string(value)) {
        log::warn(msg::kTarget, msg::kSaveRefusedLog);
        reply.send({{"error", msg::kSaveRefused}});
        return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    auto request = read_save_request(raw);
    // The request has strings of its own, so the raw text can go before the result is looked at.
    g_free(raw);
    if (!request) {
        reply.send({{"error", request.error()}});
        return TRUE;
    }
    if (auto path = automation_save_path(dialog.env(), dialog.automation())) {
        reply.send(save_to(*path, request->content));
        return TRUE;
    }
    const std::string title(msg::kSaveTitle), accept(msg::kSaveAccept), cancel(msg::kSaveCancel);
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), dialog.page().window(),
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, accept.c_str(), cancel.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    // Only a starting text: the user can still change the name, and the path written is the one
    // the chooser returns.
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), platform::safe_file_name(request->suggested_name).c_str());
    // Released in on_save_response.
    auto* pending = new PendingSave{std::move(reply), std::move(request->content)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

}  // namespace

void SaveDialog::attach(WebKitUserContentManager* content) {
    // Connected before the name is registered, so no message can arrive without a handler. The
    // part after "::" must equal the registered name.
    g_signal_connect(content, "script-message-with-reply-received::saveFile", G_CALLBACK(on_save_file), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "saveFile", nullptr);
}

}  // namespace tarnwick::hosts::window
