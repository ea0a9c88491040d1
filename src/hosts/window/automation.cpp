/*
 * Lets a WebDriver session drive the window's existing view, and takes the inspector variables out
 * of the environment. allow() connects on_automation_started to the context; that connects
 * on_create_web_view to the new session, whose request ends in view_for_session(). The handlers
 * hold the Automation object as a raw pointer, so it must live as long as they can be called.
 */
#include "hosts/window/automation.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "hosts/window/messages.hpp"
#include "hosts/window/page.hpp"
#include "hosts/window/scheme.hpp"
#include "platform/log.hpp"

namespace tarnwick::hosts::window {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user) {
    return static_cast<Automation*>(user)->view_for_session();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(kScheme).c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), user);
    log::warn(msg::kTarget, msg::kAutomationStartedLog);
}

}  // namespace

void keep_inspector_closed() {
    for (auto name : kInspectorVariables) {
        const std::string variable(name);
        // A variable set to an empty string is non-null here, so it is removed too.
        if (!std::getenv(variable.c_str())) continue;
        log::warn(msg::kTarget, msg::kInspectorClosedLog, variable);
        ::unsetenv(variable.c_str());
    }
}

void Automation::allow(WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
}

WebKitWebView* Automation::view_for_session() {
    // The flag is never set back, so a later session gets null as well.
    if (view_handed_out_) return nullptr;
    view_handed_out_ = true;
    return page_.view();
}

}  // namespace tarnwick::hosts::window
