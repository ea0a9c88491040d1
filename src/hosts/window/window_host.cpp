#include "hosts/window/window_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "hosts/window/application.hpp"
#include "hosts/window/automation.hpp"
#include "hosts/window/dialogs.hpp"
#include "hosts/window/links.hpp"
#include "hosts/window/main_thread.hpp"
#include "hosts/window/messages.hpp"
#include "hosts/window/page.hpp"
#include "hosts/window/save_dialog.hpp"
#include "hosts/window/scheme.hpp"
#include "hosts/window/script_bridge.hpp"
#include "hosts/window/view_settings.hpp"
#include "platform/log.hpp"

namespace tarnwick::hosts::window {

// What the window is made of once it runs. The page comes first: every other part reads it.
struct WindowHost::Parts {
    Parts(const WindowConfig& window, const bridge::Registry& registry, platform::Context& ctx, bridge::TaskRunner& tasks)
        : bridge(page, registry, ctx, tasks),
          links(page, ctx.env),
          save_dialog(page, ctx.env, window.automation),
          dialogs(page),
          automation(page) {}

    Page page;
    ScriptBridge bridge;
    Links links;
    SaveDialog save_dialog;
    Dialogs dialogs;
    Automation automation;
};

void WindowHost::post(std::function<void()> fn) { window::post(std::move(fn)); }

WindowHost::WindowHost(WindowConfig window, std::vector<Plugin> plugins, const bridge::Registry& registry)
    : window_(std::move(window)), plugins_(std::move(plugins)), registry_(registry) {
    // Here rather than in run(): callers spawn tasks (preparing the HTTPS client) before they run the window,
    // and setenv while another thread reads the environment can free the array that thread is reading.
    tune_process_for_single_page();
    if (!window_.automation) keep_inspector_closed();
}

WindowHost::~WindowHost() {
    // Calls still running when the window has closed end with the process rather than holding up its exit.
    (void)tasks_.release();
}

void WindowHost::emit(std::string_view event, const Json& payload) {
    post([this, script = event_script(event, payload), name = std::string(event)] {
        WebKitWebView* view = parts_ ? parts_->page.view() : nullptr;
        if (!view) {
            log::warn(msg::kTarget, msg::kEventDroppedLog, name);
            return;
        }
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

bool WindowHost::confirm(std::string_view title, std::string_view message) {
    // The parts are made on the main thread when the window runs; a question asked before waits for that,
    // and one that finds no window (the display could not be opened) is answered no.
    return on_main_and_wait<bool>([this, title, message] { return parts_ && parts_->dialogs.confirm(title, message); });
}

int WindowHost::run(platform::Context& ctx, RunOptions options, int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        log::error(msg::kTarget, msg::kNoDisplay);
        return 1;
    }
    options_ = std::move(options);
    Application application(options_.application_id);
    const auto startup = [&] { build(ctx); application.hold_window(GTK_WINDOW(window_widget_)); };
    const auto activate = [&](bool first) {
        if (first && options_.hidden) {
            log::info(msg::kTarget, msg::kStartedHiddenLog);
            return;
        }
        if (!first) log::info(msg::kTarget, msg::kActivatedLog);
        present();
    };
    const int status = application.run(startup, activate);
    parts_->page.set_view(nullptr);
    window_widget_ = nullptr;
    return status;
}

void WindowHost::build(platform::Context& ctx) {
    parts_ = std::make_unique<Parts>(window_, registry_, ctx, *tasks_);
    parts_->bridge.observe(options_.answered);

    WebKitWebContext* web = webkit_web_context_get_default();
    tune_context_for_single_page(web);
    if (window_.automation) parts_->automation.allow(web);
    register_asset_scheme(web, window_.assets);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    add_page_scripts(content, plugins_);
    parts_->bridge.attach(content);
    parts_->links.attach(content);
    parts_->save_dialog.attach(content);

    if (options_.setup) options_.setup();

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window_widget_ = window;
    gtk_widget_set_name(window, window_.label.c_str());
    gtk_window_set_role(GTK_WINDOW(window), window_.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), window_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), window_.width, window_.height);
    auto on_delete = +[](GtkWidget* widget, GdkEvent*, gpointer user) -> gboolean {
        auto& host = *static_cast<WindowHost*>(user);
        if (!host.options_.close_hides || !host.options_.close_hides()) return FALSE;  // closes, and the program ends
        gtk_widget_hide(widget);
        log::info(msg::kTarget, msg::kHiddenLog);
        return TRUE;
    };
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);

    // A driven view must say so when it is made; WebDriver refuses any other.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                              "is-controlled-by-automation", window_.automation ? TRUE : FALSE,
                                              nullptr));
    // Ending a WebDriver session closes the view: the window goes with it.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    tune_settings_for_single_page(webkit_web_view_get_settings(view));
    parts_->links.attach(view);
    parts_->dialogs.attach(view);
    auto on_load_changed = +[](WebKitWebView*, WebKitLoadEvent event, gpointer user) {
        auto& host = *static_cast<WindowHost*>(user);
        if (event != WEBKIT_LOAD_FINISHED || !host.after_first_load_) return;
        auto fn = std::exchange(host.after_first_load_, nullptr);
        fn();
    };
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    parts_->page.set_view(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The view is shown with the window's contents, the window itself only when activated: a hidden start
    // loads its page all the same.
    gtk_widget_show(GTK_WIDGET(view));
    webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
}

void WindowHost::present() {
    if (!window_widget_) return;
    gtk_window_present(GTK_WINDOW(window_widget_));
}

void WindowHost::close() {
    if (window_widget_) gtk_widget_destroy(GTK_WIDGET(window_widget_));
}

}  // namespace tarnwick::hosts::window
