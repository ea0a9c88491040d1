#pragma once
// The desktop window: a GTK window hosting a WebKit view on the embedded UI. This puts the window's parts
// together and runs them: the asset scheme (scheme.hpp), the page's scripts (page_scripts.hpp), the command
// bridge (script_bridge.hpp), links (links.hpp), the save dialog (save_dialog.hpp), native dialogs
// (dialogs.hpp) and automation (automation.hpp). GTK and WebKit are touched only on the main thread;
// commands run on the host's workers and hand results back through the main loop.
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "bridge/registry.hpp"
#include "bridge/task_runner.hpp"
#include "hosts/window/page_scripts.hpp"
#include "platform/assets.hpp"
#include "platform/background.hpp"
#include "platform/dialog.hpp"
#include "platform/events.hpp"

namespace tarnwick::hosts::window {

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    // The UI the window shows, served from memory; it must outlive the host.
    std::span<const platform::Asset> assets = {};
    // Lets a WebDriver session (webkit2gtk-driver) drive the window, and WebKit's inspector open. Only for
    // tests: while it is allowed, anything that reaches the inspector port can drive the program.
    bool automation = false;
};

// How the window runs.
struct RunOptions {
    // Runs once on the main thread before the window is made.
    std::function<void()> setup;
    // Starts without showing the window (the autostart entry's --hidden): it loads its page all the same, and
    // shows when activated or asked to (present()).
    bool hidden = false;
    // Runs as a GtkApplication under this identifier, whose name on the session bus the caller owns; empty:
    // GTK's plain loop (application.hpp).
    std::string application_id;
    // Asked on the main thread when the user closes the window: true hides it instead (to the tray), and the
    // program runs on. Unset or false: the window closes and the program ends.
    std::function<bool()> close_hides;
    // Called on the main thread after each command call from the page has been answered, with its name and
    // reply envelope ({"ok": …} or {"error": …}).
    std::function<void(std::string_view cmd, const Json& envelope)> answered;
};

// One window and everything that belongs to it: the view, the workers that run its calls and the way
// back to the main loop. It is also the program's event sink (events before the window exists are dropped
// with a log line) and its native dialog (callable from worker threads).
class WindowHost final : public platform::EventSink, public platform::Dialog, public platform::Background {
public:
    // Sets up the process's environment for the page (view_settings.hpp) and, without automation, keeps
    // WebKit's inspector closed (automation.hpp): make the host before the process has a second thread.
    WindowHost(WindowConfig window, std::vector<Plugin> plugins, const bridge::Registry& registry);
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;
    ~WindowHost() override;

    // Builds the window and runs the main loop until the window closes. Returns a process exit code: 1 when
    // no display could be opened.
    int run(platform::Context& ctx, RunOptions options, int argc, char** argv);

    // Main thread, while run() runs. Shows the window and brings it forward.
    void present();
    // Closes the window, which ends run().
    void close();

    // Runs `fn` once on the main thread when the page has first finished loading (or failed to): work that
    // can wait, so that it does not compete with WebKit's start for the processor. Call before run().
    void after_first_load(std::function<void()> fn) { after_first_load_ = std::move(fn); }

    void emit(std::string_view event, const Json& payload) override;
    bool confirm(std::string_view title, std::string_view message) override;

    // Runs a background task on the window's workers (the update check, a sign-in waiting for its redirect).
    std::expected<void, std::string> spawn(std::function<void()> task) override { return tasks_->spawn(std::move(task)); }

    // Queues fn on the main loop, behind whatever it is doing.
    static void post(std::function<void()> fn);

private:
    struct Parts;
    void build(platform::Context& ctx);

    WindowConfig window_;
    std::vector<Plugin> plugins_;
    const bridge::Registry& registry_;
    std::unique_ptr<Parts> parts_;
    std::function<void()> after_first_load_;
    RunOptions options_;
    void* window_widget_ = nullptr;  // the GtkWindow, while it exists
    // Calls still in flight when the window closes end with the process instead of holding up its exit.
    std::unique_ptr<bridge::TaskRunner> tasks_ = std::make_unique<bridge::TaskRunner>();
};

}  // namespace tarnwick::hosts::window
