/*
 * Holds one WebKit reply and its script context by reference count until the answer is sent or, if
 * none is, until destruction.
 */
#include "hosts/window/script_reply.hpp"

#include <webkit2/webkit2.h>

#include <utility>

#include "bridge/protocol.hpp"

namespace tarnwick::hosts::window {

// The context is only borrowed from the value, so it needs a reference of its own to outlast the
// message handler.
ScriptReply::ScriptReply(JSCValue* value, WebKitScriptMessageReply* reply)
    : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))) {}

// Leaves the source with null pointers, so its destructor releases nothing and each reference is
// dropped once.
ScriptReply::ScriptReply(ScriptReply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), js_(std::exchange(other.js_, nullptr)) {}

ScriptReply::~ScriptReply() { release(); }

void ScriptReply::send(const Json& message) {
    if (!reply_) return;
    const auto text = bridge::to_line(message);
    JSCValue* result = jsc_value_new_string(js_, text.c_str());
    webkit_script_message_reply_return_value(reply_, result);
    g_object_unref(result);
    release();
}

void ScriptReply::release() {
    // Each pointer is cleared as it is released, so the destructor's call after send() finds
    // nothing left to do.
    if (reply_) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    if (js_) g_object_unref(std::exchange(js_, nullptr));
}

}  // namespace tarnwick::hosts::window
