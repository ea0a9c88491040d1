#pragma once
// Native message dialogs, modal over the window: the page's window.alert and window.confirm, and the
// program's own confirmations (the update prompt), which a worker waits for while the main thread shows them.
#include <string_view>

#include "platform/dialog.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace tarnwick::hosts::window {

class Page;

class Dialogs final : public platform::Dialog {
public:
    explicit Dialogs(const Page& page) : page_(page) {}
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // Answers the view's alert and confirm; prompt and before-unload keep WebKit's own dialogs.
    void attach(WebKitWebView* view);

    // OK or Cancel; from any thread, which waits for the answer.
    bool confirm(std::string_view title, std::string_view message) override;

    const Page& page() const { return page_; }

private:
    const Page& page_;
};

}  // namespace tarnwick::hosts::window
