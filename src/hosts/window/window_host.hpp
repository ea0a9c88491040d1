#pragma once
// The desktop window: a GTK window hosting a WebKit view on the embedded UI, the command bridge between
// the page and the registry, native dialogs and the opener. GTK and WebKit are touched only on the main
// thread; commands run on the host's workers and hand results back through the main loop.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/registry.hpp"
#include "bridge/task_runner.hpp"
#include "platform/background.hpp"
#include "platform/dialog.hpp"
#include "platform/events.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace tarnwick::hosts::window {

inline constexpr std::string_view kScheme = "tarnwick";
inline constexpr std::string_view kOrigin = "tarnwick://localhost";

struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
};

// A shell plug-in: a name and the script it adds to every page, registered in order.
struct Plugin {
    std::string name;
    std::string page_script;
};

// Plug-ins of the window, in registration order.
std::vector<Plugin> standard_plugins();

// One window and everything that belongs to it: the view, the workers that run its calls and the way
// back to the main loop. It is also the program's event sink (events before the window exists are dropped
// with a log line) and its native dialog (callable from worker threads).
class WindowHost final : public platform::EventSink, public platform::Dialog, public platform::Background {
public:
    // Sets up the process's environment for the page (view_settings.hpp): make the host before the process
    // has a second thread.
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

    // Lets a WebDriver session (webkit2gtk-driver) drive the window. Only for tests: while it is allowed,
    // anything that reaches the inspector port WebKit opens can drive the program. Call before run().
    void allow_automation() { automation_ = true; }

    void emit(std::string_view event, const Json& payload) override;
    bool confirm(std::string_view title, std::string_view message) override;

    // Runs a background task on the window's workers (the update check, a sign-in waiting for its redirect).
    std::expected<void, std::string> spawn(std::function<void()> task) override { return tasks_->spawn(std::move(task)); }

    // Queues fn on the main loop, behind whatever it is doing.
    static void post(std::function<void()> fn);

private:
    struct Callbacks;

    WindowConfig window_;
    std::vector<Plugin> plugins_;
    const bridge::Registry& registry_;
    platform::Context* ctx_ = nullptr;
    std::atomic<WebKitWebView*> view_{nullptr};  // published once it exists; used on the main thread only
    std::function<void()> after_first_load_;
    bool automation_ = false;
    bool view_handed_to_automation_ = false;
    // Calls still in flight when the window closes end with the process instead of holding up its exit.
    std::unique_ptr<bridge::TaskRunner> tasks_ = std::make_unique<bridge::TaskRunner>();
};

}  // namespace tarnwick::hosts::window
