#include "hosts/window/window_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "bridge/protocol.hpp"
#include "hosts/window/view_settings.hpp"
#include "platform/assets.hpp"
#include "platform/handoff.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/page_policy.hpp"
#include "platform/save_file.hpp"
#include "shared/json/parse.hpp"
#include "shared/json/read.hpp"

namespace tarnwick::hosts::window {
namespace {

constexpr std::string_view kTarget = "quorvel_lib::shell";
// How long the main thread waits for a command's answer before it goes back to its loop.
constexpr std::chrono::microseconds kQuickAnswer{200};

bool from_app_origin(const char* uri) { return uri && platform::is_app_page(uri, kOrigin); }

// The content policy travels with every file of the UI, so it holds from the first byte of the page.
void add_security_headers(WebKitURISchemeResponse* response, const std::string& content_type) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(platform::kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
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
    const std::string content_type(platform::mime_type(resolved->asset->path));
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    add_security_headers(response, content_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

// Answers a command call with its reply envelope, as one string.
void answer(WebKitScriptMessageReply* reply, JSCContext* js, const Json& message) {
    auto text = bridge::to_line(message);
    JSCValue* result = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
}

int run_dialog(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const char* title, const char* message) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", message);
    if (title && *title) gtk_window_set_title(GTK_WINDOW(dialog), title);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response;
}

// Runs fn on the main thread and waits for its result (directly when already there).
template <typename T>
T on_main_and_wait(std::function<T()> fn) {
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    auto result = task->get_future();
    WindowHost::post([task] { (*task)(); });
    return result.get();
}

// What the page hands over to be saved: {"suggestedName": …, "content": …}.
struct SaveRequest {
    std::string suggested_name;
    std::string content;
};
constexpr auto describe(json::Of<SaveRequest>) {
    return json::record<SaveRequest>("save request", json::Absent::null,
                                     json::field("suggestedName", &SaveRequest::suggested_name),
                                     json::field("content", &SaveRequest::content));
}

std::expected<SaveRequest, std::string> read_save_request(const char* text) {
    auto parsed = json_parse::parse(text ? text : "");
    if (!parsed) return std::unexpected(parsed.error());
    return json::read<SaveRequest>(*parsed);
}

// Writes the file and gives the page's answer: {"saved": path} or {"error": text}.
Json save_to(const std::filesystem::path& path, std::string_view content) {
    if (auto written = platform::write_chosen_file(path, content); !written) {
        log::warn(kTarget, "saving a file failed: {}", written.error());
        return {{"error", "ファイルの保存に失敗しました: " + written.error()}};
    }
    log::info(kTarget, "file saved: {}", path.string());
    return {{"saved", path.string()}};
}

// A test driving the window cannot click a native dialog. Only in a window started with --automation, this
// variable names the path the save dialog answers with; a normal start never reads it.
constexpr const char* kAutomationSavePath = "TARNWICK_AUTOMATION_SAVE_PATH";

// A save dialog that is open: the page's call waits for it.
struct PendingSave {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    std::string content;
};

}  // namespace

// The view's signal handlers; `user` is the host.
struct WindowHost::Callbacks {
    static WebKitWebView* view_of_app_page(WindowHost& host) {
        WebKitWebView* view = host.view_.load();
        return view && from_app_origin(webkit_web_view_get_uri(view)) ? view : nullptr;
    }

    static gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        JSCContext* js = jsc_value_get_context(value);
        if (!view_of_app_page(host) || !jsc_value_is_string(value)) {
            log::warn(kTarget, "command call refused: not from the application's own page");
            answer(reply, js, {{"error", "command calls are only accepted from the application"}});
            return TRUE;
        }
        gchar* raw = jsc_value_to_string(value);
        auto request = bridge::read_request(raw);
        g_free(raw);
        if (!request) {
            answer(reply, js, bridge::envelope(nullptr, std::unexpected(request.error())));
            return TRUE;
        }
        webkit_script_message_reply_ref(reply);
        g_object_ref(js);
        auto finish = [reply, js](const Json& message) {
            answer(reply, js, message);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };
        auto handoff = std::make_shared<platform::Handoff<Json>>();
        bridge::dispatch(host.registry_, *host.ctx_, *host.tasks_, std::move(request->cmd), std::move(request->args),
                         [finish, handoff](bridge::Result result) {
                             if (auto left = handoff->give(bridge::envelope(nullptr, std::move(result))))
                                 post([finish, message = std::move(*left)] { finish(message); });
                         });
        // A quick call is answered within tens of microseconds. Waiting that long here answers it at once;
        // posted to the loop, its answer would wait for this thread to wake from its poll, which takes longer.
        if (auto message = handoff->wait_for(kQuickAnswer, host.ctx_->clock)) finish(*message);
        return TRUE;
    }

    static void open_in_browser(WindowHost& host, const char* url) {
        if (auto opened = platform::open_url(host.ctx_->env, url); !opened) log::warn(kTarget, "{}", opened.error());
    }

    static void on_open_link(WebKitUserContentManager*, JSCValue* value, gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        if (!view_of_app_page(host) || !jsc_value_is_string(value)) return;
        gchar* url = jsc_value_to_string(value);
        open_in_browser(host, url);
        g_free(url);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* nav =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(nav);
        const char* uri = webkit_uri_request_get_uri(request);
        // Everything but the program's own pages stays out of the window; a link the user clicked opens in the
        // browser instead.
        bool clicked = webkit_navigation_action_is_user_gesture(nav) ||
                       webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        switch (platform::decide_navigation(uri ? uri : "", kOrigin, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                            clicked)) {
            case platform::Navigation::stay:
                return FALSE;
            case platform::Navigation::open_outside:
                open_in_browser(host, uri);
                break;
            case platform::Navigation::refuse:
                log::debug(kTarget, "navigation blocked: {}", uri ? uri : "");
                break;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        if (event != WEBKIT_LOAD_FINISHED || !host.after_first_load_) return;
        auto fn = std::exchange(host.after_first_load_, nullptr);
        fn();
    }

    // A WebDriver session asks for the view to drive: the window's own, once; a request for another window
    // gets none.
    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        if (host.view_handed_to_automation_) return nullptr;
        host.view_handed_to_automation_ = true;
        return host.view_.load();
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, std::string(kScheme).c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), user);
        log::warn(kTarget, "automation session started: the window is being driven");
    }

    static GtkWindow* main_window(WindowHost& host) {
        WebKitWebView* view = host.view_.load();
        if (!view) return nullptr;
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    }

    // The page's "saveFile" handler: a native save dialog, then the bytes written where the user chose.
    // Answers {"saved": path}, {"cancelled": true} or {"error": text}.
    static gboolean on_save_file(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        JSCContext* js = jsc_value_get_context(value);
        if (!view_of_app_page(host) || !jsc_value_is_string(value)) {
            log::warn(kTarget, "save refused: not from the application's own page");
            answer(reply, js, {{"error", "ファイルの保存はアプリケーションからのみ受け付けます"}});
            return TRUE;
        }
        gchar* raw = jsc_value_to_string(value);
        auto request = read_save_request(raw);
        g_free(raw);
        if (!request) {
            answer(reply, js, {{"error", request.error()}});
            return TRUE;
        }
        if (host.automation_) {
            if (auto path = host.ctx_->env.get(kAutomationSavePath); path && !path->empty()) {
                answer(reply, js, save_to(*path, request->content));
                return TRUE;
            }
        }
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new("保存", main_window(host), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                                    "保存", "キャンセル");
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser),
                                          platform::safe_file_name(request->suggested_name).c_str());
        webkit_script_message_reply_ref(reply);
        g_object_ref(js);
        auto* pending = new PendingSave{reply, js, std::move(request->content)};  // released in on_save_response
        g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
        return TRUE;
    }

    static void on_save_response(GtkNativeDialog* chooser, gint response, gpointer data) {
        std::unique_ptr<PendingSave> pending(static_cast<PendingSave*>(data));
        Json message = {{"cancelled", true}};
        if (response == GTK_RESPONSE_ACCEPT) {
            gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            message = file ? save_to(file, pending->content) : Json{{"error", "保存先がローカルのファイルではありません"}};
            g_free(file);
        }
        answer(pending->reply, pending->js, message);
        webkit_script_message_reply_unref(pending->reply);
        g_object_unref(pending->js);
        g_object_unref(chooser);
    }

    static void register_save_file(WindowHost& host, WebKitUserContentManager* content) {
        g_signal_connect(content, "script-message-with-reply-received::saveFile", G_CALLBACK(on_save_file), &host);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "saveFile", nullptr);
    }

    // window.alert and window.confirm as native dialogs.
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        const char* text = webkit_script_dialog_get_message(dialog);
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                run_dialog(main_window(host), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, nullptr, text);
                return TRUE;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(
                    dialog, run_dialog(main_window(host), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, nullptr,
                                       text) == GTK_RESPONSE_OK);
                return TRUE;
            default:
                return FALSE;  // prompt and before-unload keep WebKit's own dialogs
        }
    }
};

void WindowHost::post(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));  // owned by the main-loop callback below
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

WindowHost::WindowHost(WindowConfig window, std::vector<Plugin> plugins, const bridge::Registry& registry)
    : window_(std::move(window)), plugins_(std::move(plugins)), registry_(registry) {
    // Here rather than in run(): callers spawn tasks (preparing the HTTPS client) before they run the window,
    // and setenv while another thread reads the environment can free the array that thread is reading.
    tune_process_for_single_page();
}

WindowHost::~WindowHost() {
    // Calls still running when the window has closed end with the process rather than holding up its exit.
    (void)tasks_.release();
}

void WindowHost::emit(std::string_view event, const Json& payload) {
    std::string script = "window.__TARNWICK__ && window.__TARNWICK__.emit(" + Json(event).dump() + ", " +
                         bridge::to_line(payload) + ");";
    post([this, script = std::move(script), name = std::string(event)] {
        WebKitWebView* view = view_.load();
        if (!view) {
            log::warn(kTarget, "event {} dropped: no window", name);
            return;
        }
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

bool WindowHost::confirm(std::string_view title, std::string_view message) {
    return on_main_and_wait<bool>([this, t = std::string(title), m = std::string(message)] {
        return run_dialog(Callbacks::main_window(*this), GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, t.c_str(),
                          m.c_str()) == GTK_RESPONSE_OK;
    });
}

void WindowHost::message(std::string_view title, std::string_view message) {
    on_main_and_wait<void>([this, t = std::string(title), m = std::string(message)] {
        run_dialog(Callbacks::main_window(*this), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, t.c_str(), m.c_str());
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

int WindowHost::run(platform::Context& ctx, const std::function<void()>& setup, int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        log::error(kTarget, "アプリケーションの実行に失敗しました: ディスプレイを開けません");
        return 1;
    }
    ctx_ = &ctx;

    WebKitWebContext* web = webkit_web_context_get_default();
    tune_context_for_single_page(web);
    if (automation_) {
        webkit_web_context_set_automation_allowed(web, TRUE);
        g_signal_connect(web, "automation-started", G_CALLBACK(Callbacks::on_automation_started), this);
    }
    webkit_web_context_register_uri_scheme(web, std::string(kScheme).c_str(), serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto add_script = [content](const char* source) {
        WebKitUserScript* script =
            webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                   nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    add_script(kBridgeScript);
    for (const auto& plugin : plugins_) {
        log::debug(kTarget, "plug-in registered: {}", plugin.name);
        if (!plugin.page_script.empty()) add_script(plugin.page_script.c_str());
    }
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(Callbacks::on_invoke), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
    g_signal_connect(content, "script-message-received::open", G_CALLBACK(Callbacks::on_open_link), this);
    webkit_user_content_manager_register_script_message_handler(content, "open");
    Callbacks::register_save_file(*this, content);

    if (setup) setup();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, window_.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window), window_.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), window_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), window_.width, window_.height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // A driven view must say so when it is made; WebDriver refuses any other.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                              "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
    // Ending a WebDriver session closes the view: the window goes with it.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    tune_settings_for_single_page(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
    g_signal_connect(view, "decide-policy", G_CALLBACK(Callbacks::on_decide_policy), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(Callbacks::on_script_dialog), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(Callbacks::on_load_changed), this);
    view_.store(WEBKIT_WEB_VIEW(view));
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + "/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_main();
    view_.store(nullptr);
    return 0;
}

}  // namespace tarnwick::hosts::window
