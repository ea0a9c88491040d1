#pragma once
// The desktop window: a GTK window hosting a WebKit view on the embedded UI, the command bridge between
// the page and the registry, native dialogs and the opener. GTK and WebKit are touched only on the main
// thread; commands run on their own tasks and hand results back through the main loop.
#include <functional>
#include <string>
#include <vector>

#include "bridge/registry.hpp"
#include "platform/dialog.hpp"
#include "platform/events.hpp"

namespace tarnwick::shell {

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

// Events from commands to the page. Emitting is safe from any thread; before the window exists events
// are dropped with a log line.
class PageEvents final : public platform::EventSink {
public:
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
};

// Native GTK dialogs, callable from worker threads.
class NativeDialog final : public platform::Dialog {
public:
    bool confirm(std::string_view title, std::string_view message) override;
    void message(std::string_view title, std::string_view message) override;
};

struct ShellSpec {
    WindowConfig window;
    std::vector<Plugin> plugins;
    std::function<void()> setup;  // called once on the main thread before the window opens
    const bridge::Registry* registry = nullptr;
    platform::Context* context = nullptr;
};

// Plug-ins of the shell, in registration order.
std::vector<Plugin> standard_plugins();

// Builds the window and runs the main loop until the window closes. Returns a process exit code.
int run(const ShellSpec& spec, int argc, char** argv);

}  // namespace tarnwick::shell
