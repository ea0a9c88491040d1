/*
 * Answers the UI's two settings commands by calling load and save of the configuration service and
 * wrapping the outcome in an object with success and message. Service failures become answers
 * whose message is ServiceError::display(). A malformed config argument is the exception: it is
 * returned as an error before anything is logged or saved.
 */
#include "features/config/commands.hpp"

#include <fmt/format.h>

#include "features/config/service.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::config {
namespace {

constexpr std::string_view T = "quorvel_lib::features::config::commands";

bridge::Result get_user_config(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "get_user_config: 設定取得開始");
    auto loaded = load(ctx.env);
    Json answer = Json::object();
    // The error test has to come first, since *loaded may be read only when loading worked. The
    // second test then asks whether the optional inside holds a record.
    if (!loaded) {
        auto text = loaded.error().display();
        log::error(T, "get_user_config: エラー発生 - {}", text);
        answer["success"] = false;
        answer["message"] = text;
        answer["config"] = nullptr;
    } else if (*loaded) {
        log::info(T, "get_user_config: 設定取得成功");
        // Only the log gets the masked form. The answer carries the real token, because a mask
        // sent back through set_user_config would be stored as the token.
        log::debug(T, "get_user_config: config = {}", masked(**loaded));
        answer["success"] = true;
        answer["message"] = "設定を取得しました";
        answer["config"] = to_json(**loaded);
    } else {
        // A missing file is a success with config null, so a caller must test config as well as
        // success.
        log::info(T, "get_user_config: 設定が見つかりません");
        answer["success"] = true;
        answer["message"] = "設定が見つかりません";
        answer["config"] = nullptr;
    }
    return answer;
}

bridge::Result set_user_config(const bridge::Args& args, platform::Context& ctx) {
    // The record is part of the argument's type: a malformed one is refused as the bridge refuses any
    // argument of the wrong type.
    auto config = read_user_config(args.object("config"));
    if (!config)
        return std::unexpected(
            fmt::format("invalid args `config` for command `set_user_config`: {}", config.error()));
    log::info(T, "set_user_config: 設定保存開始");
    log::debug(T, "set_user_config: config = {}", masked(*config));
    Json answer = Json::object();
    if (auto saved = save(ctx.env, *config); !saved) {
        auto text = saved.error().display();
        log::error(T, "set_user_config: 保存エラー - {}", text);
        answer["success"] = false;
        answer["message"] = text;
    } else {
        log::info(T, "set_user_config: 設定保存成功");
        answer["success"] = true;
        answer["message"] = "設定を保存しました";
    }
    return answer;
}

}  // namespace

// The last string of each entry names an interface in result_types(), so a rename has to be made
// in both.
bridge::CommandList commands() {
    using bridge::arg;
    using A = bridge::ArgType;
    return {
        {"get_user_config", {}, get_user_config, "ConfigResponse"},
        {"set_user_config", {arg("config", A::object)}, set_user_config, "ConfigResult"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"UserConfig", R"(interface UserConfig {
  user_id: string;
  user_name: string;
  turso_database_url: string;
  turso_auth_token: string;
  auto_sync: boolean;
})"},
        {"ConfigResponse", R"(interface ConfigResponse {
  success: boolean;
  message: string;
  config: UserConfig | null;
})"},
        {"ConfigResult", R"(interface ConfigResult {
  success: boolean;
  message: string;
})"},
    };
}

}  // namespace tarnwick::features::config
