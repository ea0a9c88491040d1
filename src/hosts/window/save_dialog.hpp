#pragma once
// The page's "saveFile" message: a native save dialog, then the bytes written where the user chose
// (save_request.hpp). The page's call waits for the dialog; it is answered {"saved": path},
// {"cancelled": true} or {"error": text}.
#include "platform/env.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tarnwick::hosts::window {

class Page;

class SaveDialog {
public:
    SaveDialog(const Page& page, const platform::Env& env, bool automation)
        : page_(page), env_(env), automation_(automation) {}
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

    void attach(WebKitUserContentManager* content);

    const Page& page() const { return page_; }
    const platform::Env& env() const { return env_; }
    bool automation() const { return automation_; }

private:
    const Page& page_;
    const platform::Env& env_;
    const bool automation_;
};

}  // namespace tarnwick::hosts::window
