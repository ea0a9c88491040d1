#pragma once
// The window's one view, once it exists, and what the message handlers and dialogs ask of it. Read on the
// main thread.
#include <atomic>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tarnwick::hosts::window {

class Page {
public:
    void set_view(WebKitWebView* view) { view_.store(view); }
    WebKitWebView* view() const { return view_.load(); }
    // Whether the view shows one of the program's own pages: only their messages are taken.
    bool shows_app_page() const;
    // The window holding the view, the parent of dialogs; none before it exists.
    GtkWindow* window() const;

private:
    std::atomic<WebKitWebView*> view_{nullptr};
};

}  // namespace tarnwick::hosts::window
