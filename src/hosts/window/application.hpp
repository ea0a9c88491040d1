#pragma once
// The program's main loop and its activations. Where the program owns its name on the session bus it runs as a
// GtkApplication under its identifier: a second start asks it to activate (org.freedesktop.Application), which
// brings the window forward instead of opening another. Without a bus, or kept apart from the instance that
// owns the name, it runs GTK's plain loop, as a program without a desktop does. Main thread only.
#include <functional>
#include <string>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace tarnwick::hosts::window {

class Application {
public:
    // `id` empty: the plain loop. Otherwise the caller owns the name on the session bus already.
    explicit Application(std::string id);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the loop: `startup` once, then `activate(true)` for this start and `activate(false)` for each later
    // activation. Returns when the window has closed.
    int run(const std::function<void()>& startup, const std::function<void(bool first)>& activate);

    // The window the loop lives for: closing it ends run().
    void hold_window(GtkWindow* window);

private:
    std::string id_;
    GtkApplication* app_ = nullptr;
    std::function<void()> startup_;
    std::function<void(bool)> activate_;
    bool activated_ = false;
};

}  // namespace tarnwick::hosts::window
