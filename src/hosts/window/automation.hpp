#pragma once
// Driving the window from outside: a WebDriver session (webkit2gtk-driver) in a window started with
// --automation. Only tests drive the window.
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tarnwick::hosts::window {

class Page;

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
