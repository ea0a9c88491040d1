#include "features/config/commands.hpp"

#include "features/config/messages.hpp"
#include "features/config/records.hpp"
#include "features/config/service.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::config {
namespace {

namespace msg = messages;
using bridge::Answer;
constexpr std::string_view T = "quorvel_lib::features::config::commands";

Answer<ConfigResponse> get_user_config(const bridge::NoArgs&, platform::Context& ctx) {
    log::info(T, "{}", msg::kGetStart);
    auto loaded = load(ctx.env);
    if (!loaded) {
        auto text = loaded.error().display();
        log::error(T, msg::kGetFailed, text);
        return ConfigResponse{false, std::move(text), std::nullopt};
    }
    if (!*loaded) {
        log::info(T, "{}", msg::kGetNotFound);
        return ConfigResponse{true, std::string(msg::kNotFound), std::nullopt};
    }
    log::info(T, "{}", msg::kGetSucceeded);
    log::debug(T, msg::kGetConfig, masked(**loaded));
    return ConfigResponse{true, std::string(msg::kLoaded), std::move(*loaded)};
}

// The record is part of the argument's type: a malformed one is refused as the bridge refuses any argument of
// the wrong type.
Answer<ConfigResult> set_user_config(const ConfigArgs& a, platform::Context& ctx) {
    log::info(T, "{}", msg::kSetStart);
    log::debug(T, msg::kSetConfig, masked(a.config));
    if (auto saved = save(ctx.env, a.config); !saved) {
        auto text = saved.error().display();
        log::error(T, msg::kSetFailed, text);
        return ConfigResult{false, std::move(text)};
    }
    log::info(T, "{}", msg::kSetSucceeded);
    return ConfigResult{true, std::string(msg::kSaved)};
}

}  // namespace

bridge::CommandList commands() {
    return {
        bridge::command("get_user_config", get_user_config),
        bridge::command("set_user_config", set_user_config),
    };
}

}  // namespace tarnwick::features::config
