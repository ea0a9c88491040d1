/*
 * Opens the window, serves the embedded UI to its web view over the program's own scheme and
 * carries messages both ways. run sets up the scheme, scripts and message handlers before it
 * creates the view, since the page needs them from its first load. A page call enters on_invoke,
 * goes to bridge::dispatch, and its result returns through on_main to answer. Events and dialogs
 * take the on_main route too when asked for on another thread, because g_view and the widgets
 * belong to the main thread.
 */
#include "platform/shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "platform/assets.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"

namespace tarnwick::shell {
namespace {

constexpr std::string_view kTarget = "quorvel_lib::shell";

// The one web view, published for event delivery once it exists. Read on the main thread only.
std::atomic<WebKitWebView*> g_view{nullptr};

// Runs fn on the main thread (queued behind whatever the main loop is doing).
void on_main(std::function<void()> fn) {
    // GLib calls the function at once if the calling thread already owns the default context, and
    // queues it otherwise, so a caller must not rely on fn being still pending or already done
    // when on_main returns.
    auto* boxed = new std::function<void()>(std::move(fn));  // owned by the main-loop callback below
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A null address, which a view has before its first load, counts as foreign.
bool from_app_origin(const char* uri) {
    return uri && std::string_view(uri).starts_with(std::string(kOrigin) + "/");
}

// Defines window.__TARNWICK__ before any page script runs: the page's side of events.
constexpr const char* kBridgeScript = R"JS((() => {
  const listeners = new Map();
  const api = {
    emit(event, payload) {
      for (const fn of [...(listeners.get(event) ?? [])]) {
        try { fn({ event, payload }); } catch (e) { console.error(e); }
      }
    },
    listen(event, fn) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(fn);
      return () => listeners.get(event)?.delete(fn);
    },
  };
  Object.defineProperty(window, '__TARNWICK__', { value: Object.freeze(api) });
})();)JS";

// A primary click (no Meta, no Alt) on a link with target "_blank", or on any link with Ctrl or Shift held,
// opens http, https, mailto and tel links outside the window.
constexpr const char* kOpenerScript = R"JS(document.addEventListener('click', (e) => {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
  const link = e.target instanceof Element ? e.target.closest('a[href]') : null;
  if (!link || !(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
  let url;
  try { url = new URL(link.href, location.href); } catch { return; }
  if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
  e.preventDefault();
  window.webkit.messageHandlers.open.postMessage(url.href);
}, true);)JS";

struct ShellState {
    // Borrowed from the caller of run; the handlers read it for as long as the main loop runs.
    const ShellSpec* spec;
    std::unique_ptr<bridge::TaskRunner> tasks = std::make_unique<bridge::TaskRunner>();
};

// Answers a request on the program's scheme from the embedded assets. A null path is taken as "/".
// A path that does not resolve, or whose bytes cannot be had, ends in a not-found error, so the
// request is finished on both routes.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto resolved = platform::resolve_asset(platform::ui_assets(), path ? path : "/");
    std::optional<std::string> bytes = resolved ? platform::asset_bytes(*resolved->asset) : std::nullopt;
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    if (resolved->fallback) log::debug(kTarget, "asset {} not found, serving index.html", path ? path : "");
    auto size = static_cast<gint64>(bytes->size());
    auto* owned = new std::string(std::move(*bytes));  // released by the GBytes below
    GBytes* data = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, std::string(platform::mime_type(resolved->asset->path)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response holds the stream and the stream holds the bytes, so these calls give up only
    // the local references; the string lives until the last holder lets go.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

// Answers a command call with its JSON envelope, {"ok": ...} or {"error": "..."}, as one string.
void answer(WebKitScriptMessageReply* reply, JSCContext* js, const bridge::json& message) {
    // Invalid UTF-8 becomes U+FFFD here instead of an exception thrown inside a GLib callback.
    // JSON writes a zero byte as an escape, so the C string below is not cut short.
    auto text = message.dump(-1, ' ', false, bridge::json::error_handler_t::replace);
    JSCValue* result = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
}

// Checks a page call of the form {"cmd": "x", "args": {...}} and starts the command without
// waiting for it. Refusals are answered on the spot, while the reply to an accepted call may come
// after this handler has returned TRUE.
gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer user) {
    auto* state = static_cast<ShellState*>(user);
    WebKitWebView* view = g_view.load();
    JSCContext* js = jsc_value_get_context(value);
    if (!view || !from_app_origin(webkit_web_view_get_uri(view)) || !jsc_value_is_string(value)) {
        log::warn(kTarget, "command call refused: not from the application's own page");
        answer(reply, js, {{"error", "command calls are only accepted from the application"}});
        return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    // With exceptions off, bad text gives a discarded value, which then fails the is_object test.
    auto request = bridge::json::parse(raw, nullptr, false);
    g_free(raw);
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        answer(reply, js, {{"error", "invalid command call"}});
        return TRUE;
    }
    auto args = request.contains("args") ? request["args"] : bridge::json::object();
    // WebKit may drop both objects once this handler returns, while the command still runs. The
    // main-thread callback below releases these references, so the result callback must run
    // exactly once: a second run would release them twice, and none would leave the page waiting.
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    bridge::dispatch(*state->spec->registry, *state->spec->context, *state->tasks, request["cmd"].get<std::string>(),
                     std::move(args), [reply, js](bridge::Result result) {
                         bridge::json message = bridge::json::object();
                         if (result) message["ok"] = std::move(*result);
                         else message["error"] = std::move(result.error());
                         // The result can arrive on a worker thread, but the reply and the script
                         // context may be used only on the main one.
                         on_main([reply, js, message = std::move(message)] {
                             answer(reply, js, message);
                             webkit_script_message_reply_unref(reply);
                             g_object_unref(js);
                         });
                     });
    return TRUE;
}

// The receiving end of kOpenerScript. A call from a foreign page or with a value that is not a
// string is ignored without an answer, and a link that fails to open is only logged.
void on_open_link(WebKitUserContentManager*, JSCValue* value, gpointer user) {
    auto* state = static_cast<ShellState*>(user);
    WebKitWebView* view = g_view.load();
    if (!view || !from_app_origin(webkit_web_view_get_uri(view)) || !jsc_value_is_string(value)) return;
    gchar* url = jsc_value_to_string(value);
    if (auto opened = platform::open_url(state->spec->context->env, url); !opened)
        log::warn(kTarget, "{}", opened.error());
    g_free(url);
}

// Keeps the window on the program's own pages. FALSE leaves the decision to WebKit's default, TRUE
// says it was made here. A new-window request never takes the FALSE route, even when its address
// is one of the program's own.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer user) {
    auto* state = static_cast<ShellState*>(user);
    // A response decision is a different type without a navigation action, so it must leave before
    // the cast below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && from_app_origin(uri)) return FALSE;
    // Everything else stays out of the window; a link the user clicked opens in the browser instead.
    bool clicked = webkit_navigation_action_is_user_gesture(nav) ||
                   webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (uri && clicked && platform::is_external_scheme(uri)) {
        if (auto opened = platform::open_url(state->spec->context->env, uri); !opened)
            log::warn(kTarget, "{}", opened.error());
    } else {
        log::debug(kTarget, "navigation blocked: {}", uri ? uri : "");
    }
    // Needed on both routes: a link handed to the browser must not load here as well.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Shows a modal message box and returns GTK's response id. gtk_dialog_run spins a nested main
// loop, so other main-thread work goes on while the box is open. Closing the box without a button
// gives an id other than GTK_RESPONSE_OK, which the confirm callers count as a no.
int run_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const char* title, const char* message) {
    // The "%s" keeps a percent sign in message from being read as a format directive.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", message);
    if (title && *title) gtk_window_set_title(GTK_WINDOW(dialog), title);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response;
}

GtkWindow* main_window() {
    WebKitWebView* view = g_view.load();
    if (!view) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // GTK returns the topmost ancestor even when that is no window, hence the type test; the
    // dialog then has no parent.
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// window.alert and window.confirm as native dialogs.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    const char* text = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            run_dialog(main_window(), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, nullptr, text);
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(
                dialog, run_dialog(main_window(), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, nullptr, text) ==
                            GTK_RESPONSE_OK);
            return TRUE;
        default:
            return FALSE;  // prompt and before-unload keep WebKit's own dialogs
    }
}

// Runs fn on the main thread and waits for its result (directly when already there).
template <typename T>
T on_main_and_wait(std::function<T()> fn) {
    // The main thread would wait for itself if it queued fn, so it calls it directly.
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    // std::function needs a copyable target and a packaged_task can only be moved, hence the
    // shared pointer. An exception from fn is stored in the future and thrown again by get.
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    auto result = task->get_future();
    on_main([task] { (*task)(); });
    return result.get();
}

}  // namespace

void PageEvents::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    // Dumping both parts as JSON escapes quotes and yields valid JavaScript literals. Event "done"
    // with payload {"n":1} gives window.__TARNWICK__ && window.__TARNWICK__.emit("done", {"n":1});
    // and the guard turns that into nothing on a page without the bridge.
    std::string script = "window.__TARNWICK__ && window.__TARNWICK__.emit(" + nlohmann::json(event).dump() + ", " +
                         payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ");";
    std::string name(event);
    on_main([script = std::move(script), name = std::move(name)] {
        WebKitWebView* view = g_view.load();
        if (!view) {
            log::warn(kTarget, "event {} dropped: no window", name);
            return;
        }
        // Nothing waits for the script: with no callback, its result and any error are dropped.
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

bool NativeDialog::confirm(std::string_view title, std::string_view message) {
    return on_main_and_wait<bool>([t = std::string(title), m = std::string(message)] {
        return run_dialog(main_window(), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, t.c_str(), m.c_str()) ==
               GTK_RESPONSE_OK;
    });
}

void NativeDialog::message(std::string_view title, std::string_view message) {
    on_main_and_wait<void>([t = std::string(title), m = std::string(message)] {
        run_dialog(main_window(), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, t.c_str(), m.c_str());
    });
}

std::vector<Plugin> standard_plugins() {
    return {
        {"updater", ""},
        {"dialog", ""},  // alert and confirm are answered natively through the view's script-dialog signal
        {"store", ""},
        {"opener", kOpenerScript},
    };
}

int run(const ShellSpec& spec, int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        log::error(kTarget, "アプリケーションの実行に失敗しました: ディスプレイを開けません");
        return 1;
    }
    // Tasks still in flight when the window closes end with the process instead of holding up its exit.
    auto* state = new ShellState{&spec};

    WebKitWebContext* web = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(web, std::string(kScheme).c_str(), serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto add_script = [content](const char* source) {
        // Goes into the top frame only and at document start, so a framed page gets no bridge and
        // the page's own scripts find it already in place.
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                   nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    add_script(kBridgeScript);
    for (const auto& plugin : spec.plugins) {
        log::debug(kTarget, "plug-in registered: {}", plugin.name);
        if (!plugin.page_script.empty()) add_script(plugin.page_script.c_str());
    }
    // Connecting before registering means no message can arrive unheard. The detail after "::"
    // must equal the registered name, which is also the name the page uses under messageHandlers.
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), state);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
    g_signal_connect(content, "script-message-received::open", G_CALLBACK(on_open_link), state);
    webkit_user_content_manager_register_script_message_handler(content, "open");

    if (spec.setup) spec.setup();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, spec.window.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window), spec.window.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), spec.window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.window.width, spec.window.height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    // Published before the load, because on_invoke refuses calls while g_view is null. The pointer
    // is borrowed: the window owns the view once it is added below.
    g_view.store(WEBKIT_WEB_VIEW(view));
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + "/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_main();
    // The loop ends when the window is destroyed, and the view goes with it; code that asks for
    // the view later finds null instead of a dangling pointer.
    g_view.store(nullptr);
    return 0;
}

}  // namespace tarnwick::shell
