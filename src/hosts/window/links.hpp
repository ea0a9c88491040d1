#pragma once
// Where the page's links go. The program's own pages load in the window; a web, mail or phone link the user
// followed, and a link the opener script hands over (target "_blank", Ctrl- or Shift-click), opens outside
// through platform::open_url (BROWSER, else the desktop's handler); everything else is dropped
// (platform::decide_navigation).
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace tarnwick::platform {
class Env;
}

namespace tarnwick::hosts::window {

class Page;

class Links {
public:
    Links(const Page& page, const platform::Env& env) : page_(page), env_(env) {}
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;

    // The opener script's "open" message.
    void attach(WebKitUserContentManager* content);
    // The view's navigation decisions.
    void attach(WebKitWebView* view);

    // A URL the page asks to open: only from one of the program's own pages.
    void open_from_page(const char* url) const;
    void open_outside(const char* url) const;

private:

    const Page& page_;
    const platform::Env& env_;
};

}  // namespace tarnwick::hosts::window
