#include "features/oauth/commands.hpp"

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "services/backend/call.hpp"
#include "services/oauth_config/config.hpp"
#include "services/tokens/jwt.hpp"
#include "features/oauth/messages.hpp"
#include "services/profile/user_profile.hpp"
#include "platform/console.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "shared/secure_storage/secure_storage.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
namespace tarnwick::features::oauth {
namespace {

using bridge::arg;
using A = bridge::ArgType;
namespace msg = messages;
using namespace services::oauth_config;
constexpr std::string_view T = "quorvel_lib::features::oauth::commands";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

std::optional<std::string> string_member(const Json& body, const char* name) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

Json profile_json(const api::UserProfile& u) { return json::write(services::profile::from_backend(u)); }

void emit_error(platform::Context& ctx, std::string_view title, std::string_view details) {
    Json payload = Json::object();
    payload["error"] = title;
    payload["details"] = details;
    ctx.events.emit("auth-error", payload);
}

void emit_success(platform::Context& ctx, const Json& user) {
    Json payload = Json::object();
    payload["user"] = user;
    payload["message"] = msg::kLoginDone;
    ctx.events.emit("auth-success", payload);
}

namespace backend = services::backend;

// The effective configuration, or the text a sign-in command fails with.
std::expected<OAuthConfig, std::string> sign_in_config(platform::Context& ctx) {
    return require_config(ctx, msg::kNoOAuthConfig);
}

// --- configuration commands -------------------------------------------------------------------------

bridge::Result get_oauth_config(const bridge::Args&, platform::Context& ctx) {
    auto config = load_effective_config(ctx);
    if (!config) return std::unexpected(config.error());
    return *config ? json::write(**config) : Json(nullptr);
}

std::expected<OAuthConfig, std::string> config_arg(std::string_view command, const bridge::Args& args) {
    auto config = json::read<OAuthConfig>(args.object("config"));
    if (!config) return std::unexpected(fmt::format("invalid args `config` for command `{}`: {}", command, config.error()));
    return config;
}

bridge::Result set_oauth_config(const bridge::Args& args, platform::Context& ctx) {
    auto config = config_arg("set_oauth_config", args);
    if (!config) return std::unexpected(config.error());
    auto manager = OAuthConfigManager::create(ctx);
    if (!manager) return std::unexpected(manager.error());
    if (auto valid = validate(*config); !valid) return std::unexpected(valid.error());
    if (auto saved = manager->save(*config); !saved) return std::unexpected(saved.error());
    auto store = secure_storage::Store::open(ctx.env);
    if (auto cleared = store.clear_token_set("google"); !cleared) return std::unexpected(cleared.error());
    return Json(nullptr);
}

bridge::Result validate_oauth_config(const bridge::Args& args, platform::Context& ctx) {
    auto config = config_arg("validate_oauth_config", args);
    if (!config) return std::unexpected(config.error());
    auto manager = OAuthConfigManager::create(ctx);
    if (!manager) return std::unexpected(manager.error());
    if (auto valid = validate(*config); !valid) return std::unexpected(valid.error());
    return Json(true);
}

Json api_config_status(bool available, std::string_view source, std::string message) {
    Json j = Json::object();
    j["api_available"] = available;
    j["config_source"] = source;
    j["message"] = std::move(message);
    return j;
}

bridge::Result check_api_config_availability(const bridge::Args&, platform::Context& ctx) {
    auto manager = OAuthConfigManager::create(ctx);
    if (!manager) return std::unexpected(manager.error());
    if (!manager->probe_health()) return api_config_status(false, "environment", std::string(msg::kApiUnavailable));
    auto config = manager->load();
    if (!config)
        return api_config_status(false, "environment", fmt::format(msg::kConfigLoadFailed, config.error()));
    if (!*config) return api_config_status(true, "none", std::string(msg::kConfigMissing));
    return api_config_status(true, "api_server", std::string(msg::kConfigFromApi));
}

bridge::Result get_config_details(const bridge::Args&, platform::Context& ctx) {
    auto manager = OAuthConfigManager::create(ctx);
    if (!manager) return std::unexpected(manager.error());
    const bool healthy = manager->probe_health();
    auto config = manager->load();
    if (!config) return std::unexpected(config.error());
    Json j = Json::object();
    j["api_server_healthy"] = healthy;
    j["config_available"] = config->has_value();
    j["config_source"] = healthy && config->has_value() ? "api_server" : "none";
    j["api_base_url"] = *config ? Json((*config)->api_base_url) : Json(nullptr);
    j["test_mode"] = *config ? (*config)->test_mode : false;
    return j;
}

// --- sign-in ------------------------------------------------------------------------------------------

// What the completion task needs; the server is shared with the task so it lives until the task ends.
struct Attempt {
    std::string state;
    std::string code_verifier;
    std::string redirect_uri;
    std::shared_ptr<CallbackServer> server;
};

// The exchange of a code at the backend: the bearer token, Google's refresh token and the user.
bridge::Result exchange_code(platform::Context& ctx, const std::string& code, const std::string& state,
                             const std::string& verifier, const std::string& redirect_uri, std::string_view failed_log,
                             std::function<bridge::Result(const api::Failure&)> on_client_failure,
                             std::function<bridge::Result(const api::Failure&)> on_failure) {
    // The answer as it came (each caller takes the members it uses), a repeated member refused.
    return backend::call<Json>(ctx, {.log = {T},
                                     .request = {.operation = api::Operation::complete_sign_in(code, state, verifier, redirect_uri),
                                                 .service = backend::Service::auth_api,
                                                 .credential = backend::Credential::none},
                                     .reader = backend::as_is(true),
                                     .texts = {.failed = failed_log},
                                     .on_failure = std::move(on_failure),
                                     .on_client_failure = std::move(on_client_failure)});
}

// Waits for the redirect, exchanges the code and tells the UI; the server is stopped in every outcome.
void complete_sign_in(platform::Context& ctx, const Attempt& attempt, std::chrono::milliseconds wait) {
    auto& server = *attempt.server;
    auto finish_with_error = [&](std::string_view title, std::string_view details) {
        emit_error(ctx, title, details);
        (void)server.stop();
    };

    auto result = server.wait_for_result(wait);
    if (!result) {
        log::error(T, msg::kWaitErrorLog, result.error());
        return finish_with_error(msg::kCallbackErrorTitle, result.error());
    }
    if (!result->is_valid) {
        auto message = result->error_message.value_or(std::string(msg::kUnknownError));
        log::error(T, msg::kValidationErrorLog, message);
        return finish_with_error(msg::kAuthErrorTitle, message);
    }
    log::info(T, "{}", msg::kCallbackOkLog);
    if (result->state.value_or("") != attempt.state) {
        log::error(T, "{}", msg::kCsrfLog);
        return finish_with_error(msg::kSecurityErrorTitle, msg::kInvalidState);
    }

    std::optional<std::pair<std::string_view, std::string>> failed;
    auto answer = exchange_code(
        ctx, result->code.value_or(""), *result->state, attempt.code_verifier, attempt.redirect_uri,
        msg::kExchangeFailedLog,
        [&](const api::Failure& f) -> bridge::Result {
            auto details = fmt::format(msg::kClientFailed, f.text);
            log::error(T, "{}", details);
            failed.emplace(msg::kApiErrorTitle, details);
            return std::unexpected(f.text);
        },
        [&](const api::Failure& f) -> bridge::Result {
            failed.emplace(msg::kExchangeErrorTitle, f.text);
            return std::unexpected(f.text);
        });
    if (!answer) {
        // An answer that could not be read is a failed exchange too.
        if (!failed) {
            log::error(T, msg::kExchangeFailedLog, answer.error());
            failed.emplace(msg::kExchangeErrorTitle, answer.error());
        }
        return finish_with_error(failed->first, failed->second);
    }
    log::info(T, "{}", msg::kTokenOkLog);

    auto tokens = api::read_refresh_answer(*answer);
    if (!services::tokens::is_jwt_form(tokens.access_token)) {
        log::error(T, "{}", msg::kNotJwt);
        return finish_with_error(msg::kBadTokenTitle, msg::kNotJwt);
    }
    auto store = secure_storage::Store::open(ctx.env);
    if (auto saved = store.set_string("api_jwt_token", tokens.access_token); !saved)
        log::error(T, msg::kTokenSaveFailedLog, saved.error());
    if (tokens.refresh_token) {
        if (auto saved = store.set_string("google_refresh_token", *tokens.refresh_token); saved)
            log::info(T, "{}", msg::kRefreshSavedLog);
        else
            log::error(T, msg::kRefreshSaveFailedLog, saved.error());
    }
    if (tokens.user) {
        auto profile = profile_json(*tokens.user);
        (void)store.set_json("google_user_profile", profile);
        emit_success(ctx, profile);
    } else {
        log::warn(T, "{}", msg::kNoProfileLog);
        emit_success(ctx, nullptr);
    }
    (void)server.stop();
}

bridge::Result start_google_login_via_api(const SignInSettings& settings, platform::Context& ctx) {
    auto config = sign_in_config(ctx);
    if (!config) return std::unexpected(config.error());
    if (!ctx.background) return fail("バックグラウンド処理を開始できません");

    auto started = CallbackServer::start(ctx.clock, settings.server);
    if (!started) return std::unexpected(started.error());
    std::shared_ptr<CallbackServer> server = std::move(*started);
    const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", server->port());

    // A client that cannot be made leaves the server to be discarded (which shuts it down) with the text as is.
    bool client_failed = false;
    auto answer = backend::call<Json>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::start_sign_in(redirect_uri),
                          .service = backend::Service::auth_api,
                          .credential = backend::Credential::none},
              .reader = backend::as_is(true),
              .on_client_failure = [&](const api::Failure& f) -> bridge::Result {
                  client_failed = true;
                  return std::unexpected(f.text);
              }});
    if (!answer) {
        if (client_failed) return std::unexpected(answer.error());
        (void)server->stop();
        std::fputs(fmt::format(msg::kStartFailedPrint, answer.error()).c_str(), stderr);
        return std::unexpected(fmt::format(msg::kStartFailed, answer.error()));
    }

    Attempt attempt{string_member(*answer, "state").value_or(""), string_member(*answer, "code_verifier").value_or(""),
                    redirect_uri, server};
    const auto auth_url = string_member(*answer, "auth_url");

    auto store = secure_storage::Store::open(ctx.env);
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"oauth_state", attempt.state},
                                     {"oauth_code_verifier", attempt.code_verifier},
                                     {"oauth_redirect_uri", redirect_uri},
                                     {"oauth_server_port", std::to_string(server->port())}})
        if (auto saved = store.set_string(key, value); !saved) return std::unexpected(saved.error());

    server->validator().register_state(attempt.state);

    if (auth_url) {
        // Only a web page is opened: any other scheme from the backend could start another handler.
        auto opened = platform::is_web_url(*auth_url) ? platform::open_url(ctx.env, *auth_url)
                                                      : std::expected<void, std::string>(std::unexpected(std::string(msg::kNotWebUrl)));
        if (!opened) {
            (void)server->stop();
            return std::unexpected(fmt::format(msg::kBrowserFailed, opened.error()));
        }
    }

    const auto wait = settings.wait;
    // The task outlives this call: it keeps its own copy of the context (whose parts the host keeps alive).
    auto spawned = ctx.background->spawn([task_ctx = ctx, attempt, wait]() mutable { complete_sign_in(task_ctx, attempt, wait); });
    if (!spawned) {
        (void)server->stop();
        return std::unexpected(fmt::format("バックグラウンド処理を開始できません: {}", spawned.error()));
    }

    Json response = Json::object();
    response["success"] = true;
    response["message"] = msg::kLoginOpened;
    response["auth_url"] = auth_url ? Json(*auth_url) : Json(nullptr);
    return response;
}

bridge::Result handle_google_callback_via_api(const bridge::Args& args, platform::Context& ctx) {
    const auto& code = args.str("code");
    const auto& state = args.str("state");
    auto config = sign_in_config(ctx);
    if (!config) return std::unexpected(config.error());

    auto store = secure_storage::Store::open(ctx.env);
    auto verifier = store.get_string("oauth_code_verifier");
    if (!verifier) return std::unexpected(verifier.error());
    if (!*verifier) return fail(msg::kNoVerifier);
    auto redirect_uri = store.get_string("oauth_redirect_uri");
    if (!redirect_uri) return std::unexpected(redirect_uri.error());
    if (!*redirect_uri) return fail(msg::kNoRedirectUri);

    auto answer = exchange_code(ctx, code, state, **verifier, **redirect_uri, msg::kCallbackFailedLog, nullptr, nullptr);
    if (!answer) {
        emit_error(ctx, msg::kCallbackFailedTitle, answer.error());
        return std::unexpected(fmt::format(msg::kCallbackFailed, answer.error()));
    }
    auto tokens = api::read_refresh_answer(*answer);
    const auto parts = std::ranges::count(tokens.access_token, '.') + 1;
    log::info(T, msg::kTokenLengthLog, tokens.access_token.size());
    log::info(T, msg::kTokenPartsLog, parts);
    if (!services::tokens::is_jwt_form(tokens.access_token)) {
        log::error(T, msg::kNotJwtDetailLog, tokens.access_token.size(), parts);
        emit_error(ctx, msg::kBadTokenTitle, msg::kNotJwtRelogin);
        return fail(msg::kNotJwtRelogin);
    }
    log::info(T, "{}", msg::kJwtOkLog);
    if (auto saved = store.set_string("api_jwt_token", tokens.access_token); !saved) return std::unexpected(saved.error());
    log::info(T, "{}", msg::kJwtSavedLog);
    if (tokens.refresh_token) {
        if (auto saved = store.set_string("google_refresh_token", *tokens.refresh_token); !saved)
            return std::unexpected(saved.error());
        log::info(T, "{}", msg::kRefreshSavedLog);
    }
    if (tokens.user) {
        auto profile = profile_json(*tokens.user);
        if (auto saved = store.set_json("google_user_profile", profile); !saved) return std::unexpected(saved.error());
        emit_success(ctx, profile);
    }
    Json r = Json::object();
    r["access_token"] = tokens.access_token;
    r["refresh_token"] = tokens.refresh_token ? Json(*tokens.refresh_token) : Json(nullptr);
    r["expires_in"] = tokens.expires_in;
    r["token_type"] = tokens.token_type;
    r["scope"] = "";
    return r;
}

}  // namespace

bridge::CommandList commands() { return commands_with(SignInSettings{}); }

bridge::CommandList commands_with(const SignInSettings& settings) {
    return {
        {"start_google_login_via_api", {},
         [settings](const bridge::Args&, platform::Context& ctx) { return start_google_login_via_api(settings, ctx); },
         "LoginResponse"},
        {"handle_google_callback_via_api", {arg("code", A::string), arg("state", A::string)},
         handle_google_callback_via_api, "TokenResponse"},
        {"validate_oauth_config", {arg("config", A::object)}, validate_oauth_config, "boolean"},
        {"check_api_config_availability", {}, check_api_config_availability, "ApiConfigStatus"},
        {"get_config_details", {}, get_config_details, "ConfigDetails"},
        {"set_oauth_config", {arg("config", A::object)}, set_oauth_config, "null"},
        {"get_oauth_config", {}, get_oauth_config, "OAuthConfig | null"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"OAuthConfig",
         "interface OAuthConfig {\n  client_id: string;\n  auth_url: string;\n  token_url: string;\n  api_base_url: string;\n"
         "  scopes: string[];\n  test_mode: boolean;\n}"},
        {"ApiConfigStatus",
         "interface ApiConfigStatus {\n  api_available: boolean;\n  config_source: string;\n  message: string;\n}"},
        {"ConfigDetails",
         "interface ConfigDetails {\n  api_server_healthy: boolean;\n  config_available: boolean;\n  config_source: string;\n"
         "  api_base_url: string | null;\n  test_mode: boolean;\n}"},
        {"LoginResponse", "interface LoginResponse {\n  success: boolean;\n  message: string;\n  auth_url: string | null;\n}"},
        {"TokenResponse",
         "interface TokenResponse {\n  access_token: string;\n  refresh_token: string | null;\n  expires_in: number;\n"
         "  token_type: string;\n  scope: string;\n}"},
    };
}

}  // namespace tarnwick::features::oauth
