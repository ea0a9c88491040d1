#pragma once
// The answer a page's call with reply waits for, sent as one JSON string. Holding it keeps the reply and
// the script context it is made in alive, however long the answer takes (a worker's command, a dialog).
// WebKit's objects are touched on the main thread only: there it is made and sent, and sending lets go of
// them, so that what is left may end on any thread.
#include "platform/json.hpp"

typedef struct _JSCValue JSCValue;
typedef struct _JSCContext JSCContext;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;

namespace tarnwick::hosts::window {

class ScriptReply {
public:
    // `value` is the message the reply answers.
    ScriptReply(JSCValue* value, WebKitScriptMessageReply* reply);
    ScriptReply(ScriptReply&& other) noexcept;
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;
    ScriptReply& operator=(ScriptReply&&) = delete;
    ~ScriptReply();

    // Answers the call and lets go of it; a second send does nothing.
    void send(const Json& message);

private:
    void release();

    WebKitScriptMessageReply* reply_;
    JSCContext* js_;
};

}  // namespace tarnwick::hosts::window
