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

    // Builds the window and runs the main loop until the window closes; `setup` runs once on the main thread
    // before the window opens. Returns a process exit code.
    int run(platform::Context& ctx, const std::function<void()>& setup, int argc, char** argv);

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

    WindowConfig window_;
    std::vector<Plugin> plugins_;
    const bridge::Registry& registry_;
    std::unique_ptr<Parts> parts_;
    std::function<void()> after_first_load_;
    // Calls still in flight when the window closes end with the process instead of holding up its exit.
    std::unique_ptr<bridge::TaskRunner> tasks_ = std::make_unique<bridge::TaskRunner>();
};

}  // namespace tarnwick::hosts::window
