#include "hosts/window/script_bridge.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "bridge/protocol.hpp"
#include "hosts/window/main_thread.hpp"
#include "hosts/window/messages.hpp"
#include "hosts/window/page.hpp"
#include "hosts/window/script_reply.hpp"
#include "platform/handoff.hpp"
#include "platform/log.hpp"

namespace tarnwick::hosts::window {
namespace {

// How long the main thread waits for a command's answer before it goes back to its loop. A quick call is
// answered within tens of microseconds; taken here, its answer reaches the page at once, where one posted
// to the loop waits for this thread to wake from its poll. Measured with scripts/bench.sh, the wait keeps
// the bridge round trip at 0.144 ms a call instead of 0.172 with every answer posted (1.20 instead of 1.39
// of the bare window's echo). It can go when posted answers come within 5 % of it on that figure.
constexpr std::chrono::microseconds kQuickAnswer{200};

gboolean on_invoke(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply, gpointer user) {
    const auto& script_bridge = *static_cast<const ScriptBridge*>(user);
    ScriptReply reply(value, message_reply);
    if (!script_bridge.page().shows_app_page() || !jsc_value_is_string(value)) {
        log::warn(msg::kTarget, msg::kCallRefusedLog);
        reply.send({{"error", msg::kCallRefused}});
        return TRUE;
    }
    gchar* raw = jsc_value_to_string(value);
    auto request = bridge::read_request(raw);
    g_free(raw);
    if (!request) {
        reply.send(bridge::envelope(nullptr, std::unexpected(request.error())));
        return TRUE;
    }
    // Shared, so that the workers copy and drop only the pointer; the reply itself is sent on this thread.
    auto pending = std::make_shared<ScriptReply>(std::move(reply));
    std::string cmd = request->cmd;
    script_bridge.call(std::move(request->cmd), std::move(request->args),
                       [pending, observer = script_bridge.observer(), cmd = std::move(cmd)](const Json& message) {
                           pending->send(message);
                           if (observer) observer(cmd, message);
                       });
    return TRUE;
}

}  // namespace

void call_from_main(const bridge::Registry& registry, platform::Context& ctx, bridge::TaskRunner& tasks,
                    std::string cmd, Json args, std::function<void(const Json&)> answer) {
    auto handoff = std::make_shared<platform::Handoff<Json>>();
    bridge::dispatch(registry, ctx, tasks, std::move(cmd), std::move(args), [answer, handoff](bridge::Result result) {
        if (auto left = handoff->give(bridge::envelope(nullptr, std::move(result))))
            post([answer, message = std::move(*left)] { answer(message); });
    });
    if (auto message = handoff->wait_for(kQuickAnswer)) answer(*message);
}

void ScriptBridge::attach(WebKitUserContentManager* content) {
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
}

}  // namespace tarnwick::hosts::window
