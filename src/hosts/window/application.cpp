#include "hosts/window/application.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace tarnwick::hosts::window {

Application::Application(std::string id) : id_(std::move(id)) {}

Application::~Application() {
    if (app_) g_object_unref(app_);
}

int Application::run(const std::function<void()>& startup, const std::function<void(bool first)>& activate) {
    startup_ = startup;
    activate_ = activate;
    if (id_.empty()) {
        startup_();
        activate_(true);
        gtk_main();
        return 0;
    }
    app_ = gtk_application_new(id_.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect_swapped(app_, "startup", G_CALLBACK(+[](Application* self) { self->startup_(); }), this);
    g_signal_connect_swapped(app_, "activate", G_CALLBACK(+[](Application* self) {
                                 self->activate_(!std::exchange(self->activated_, true));
                             }),
                             this);
    // GTK has taken its own options already; the program's are read before the loop runs.
    return g_application_run(G_APPLICATION(app_), 0, nullptr);
}

void Application::hold_window(GtkWindow* window) {
    if (app_) {
        // The application runs while it has a window, shown or hidden, and ends with the last.
        gtk_window_set_application(window, app_);
    } else {
        g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    }
}

}  // namespace tarnwick::hosts::window
