#pragma once
// Driving the window from outside: a WebDriver session (webkit2gtk-driver) in a window started with
// --automation, and WebKit's inspector, which anything that reaches its port can use to run script in the
// page and so call every command. Only tests drive the window; a normal start keeps both closed.
#include <array>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tarnwick::hosts::window {

class Page;

// Each makes WebKit serve its inspector on the address it names (the WebDriver sets the first for the
// program it starts).
inline constexpr std::array<std::string_view, 2> kInspectorVariables = {"WEBKIT_INSPECTOR_SERVER",
                                                                          "WEBKIT_INSPECTOR_HTTP_SERVER"};

// Removes the inspector variables from the process's environment, each with a log line, so that neither
// WebKit nor its page processes open an inspector. Before WebKit starts, while this is the only thread.
void keep_inspector_closed();

// Lets a WebDriver session drive the window: its view, once.
class Automation {
public:
    explicit Automation(const Page& page) : page_(page) {}
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    // Before the first view of `context` exists.
    void allow(WebKitWebContext* context);

    // The view a session asks for: the window's own, the first time; none for another window.
    WebKitWebView* view_for_session();

private:
    const Page& page_;
    bool view_handed_out_ = false;
};

}  // namespace tarnwick::hosts::window
