/*
 * Decides which links leave the window, and opens those outside. Links come in two ways: as the
 * page's "open" message, which passes only while one of the program's own pages is shown, and as
 * WebKit's navigation decisions, which decide_navigation sorts. Both end in open_outside. The
 * signal handlers hold the Links object as a raw pointer, so it must outlive their connections.
 */
#include "hosts/window/links.hpp"

#include <webkit2/webkit2.h>

#include "hosts/window/messages.hpp"
#include "hosts/window/page.hpp"
#include "hosts/window/scheme.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/page_policy.hpp"

namespace tarnwick::hosts::window {
namespace {

// A message without a reply comes as a WebKitJavascriptResult in this API version (the reply variant of the
// signal passes the value itself).
void on_open(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
    const auto& links = *static_cast<const Links*>(user);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    // The string is a new allocation that belongs to this handler, hence the g_free after the
    // call.
    gchar* url = jsc_value_to_string(value);
    links.open_from_page(url);
    g_free(url);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user) {
    const auto& links = *static_cast<const Links*>(user);
    // A response decision is no navigation decision, so the cast below would not fit it; FALSE
    // leaves it to WebKit.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(request);
    // A link the user clicked opens in the browser instead.
    bool clicked = webkit_navigation_action_is_user_gesture(nav) ||
                   webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (platform::decide_navigation(uri ? uri : "", kOrigin, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                        clicked)) {
        case platform::Navigation::stay:
            return FALSE;
        case platform::Navigation::open_outside:
            links.open_outside(uri);
            break;
        case platform::Navigation::refuse:
            log::debug(msg::kTarget, msg::kNavigationBlockedLog, uri ? uri : "");
            break;
    }
    // Reached for links opened outside and for refused ones. Without the ignore, and TRUE to say
    // the decision is made, WebKit would go on to load the link itself.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

// The signal's detail and the registered name must both be "open". Connecting first means no
// message can arrive before its handler is there.
void Links::attach(WebKitUserContentManager* content) {
    g_signal_connect(content, "script-message-received::open", G_CALLBACK(on_open), this);
    webkit_user_content_manager_register_script_message_handler(content, "open");
}

void Links::attach(WebKitWebView* view) { g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this); }

void Links::open_from_page(const char* url) const {
    if (page_.shows_app_page()) open_outside(url);
}

// A null URL is passed on as an empty string. A failure ends in the log; the caller learns nothing
// of it.
void Links::open_outside(const char* url) const {
    if (auto opened = platform::open_url(env_, url ? url : ""); !opened) log::warn(msg::kTarget, "{}", opened.error());
}

}  // namespace tarnwick::hosts::window
