#include "features/token_refresh/commands.hpp"

#include <optional>

#include <fmt/format.h>

#include "services/backend/call.hpp"
#include "services/oauth_config/config.hpp"
#include "services/tokens/google_tokens.hpp"
#include "services/tokens/jwt.hpp"
#include "services/profile/user_profile.hpp"
#include "features/token_refresh/messages.hpp"
#include "platform/console.hpp"
#include "platform/log.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
namespace tarnwick::features::token_refresh {
namespace {

using bridge::arg;
using A = bridge::ArgType;
namespace msg = messages;
namespace tokens = services::tokens;
constexpr std::string_view T = "quorvel_lib::features::token_refresh::commands";
constexpr std::string_view kJwtKey = "api_jwt_token";
constexpr std::string_view kRefreshTokenKey = "google_refresh_token";
// What a JWT obtained through Google sign-in grants.
constexpr std::string_view kJwtScope = "openid email profile";

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

Json token_response(const std::string& access_token, const std::optional<std::string>& refresh_token,
                    std::int64_t expires_in, const std::string& token_type, const std::string& scope) {
    Json r = Json::object();
    r["access_token"] = access_token;
    r["refresh_token"] = refresh_token ? Json(*refresh_token) : Json(nullptr);
    r["expires_in"] = expires_in;
    r["token_type"] = token_type;
    r["scope"] = scope;
    return r;
}

// "2025-03-01 09:30:00 UTC" (with the fraction when there is one), as people read expiries in the console.
std::string display_utc(std::chrono::system_clock::time_point t) {
    std::string text = rfc3339::format_utc(t);
    text[10] = ' ';
    return text.substr(0, text.size() - 6) + " UTC";
}

// The effective sign-in configuration, or the text these commands fail with.
std::expected<services::oauth_config::OAuthConfig, std::string> effective_config(platform::Context& ctx) {
    return services::oauth_config::require_config(ctx, msg::kNoConfig);
}

// --- Google token set -------------------------------------------------------------------------------------

bridge::Result refresh_token(const bridge::Args&, platform::Context& ctx) {
    auto config = effective_config(ctx);
    if (!config) return std::unexpected(config.error());
    tokens::TokenManager manager(ctx);
    auto renewed = manager.renew(config->client_id);
    if (!renewed) return std::unexpected(renewed.error());
    const auto& set = renewed->tokens;
    console::print(msg::kRefreshed, display_utc(set.expires_at));
    return token_response(set.access_token, set.refresh_token, renewed->expires_in, set.token_type, set.scope);
}

bridge::Result auto_refresh_token(const bridge::Args&, platform::Context& ctx) {
    auto config = effective_config(ctx);
    if (!config) return std::unexpected(config.error());
    tokens::TokenManager manager(ctx);
    auto renewed = manager.refresh_if_needed(config->client_id);
    if (!renewed) return std::unexpected(renewed.error());
    if (!*renewed) return Json(nullptr);
    const auto& set = **renewed;
    return token_response(set.access_token, set.refresh_token, tokens::whole_seconds_between(ctx.clock.now(), set.expires_at),
                          set.token_type, set.scope);
}

bridge::Result check_token_expiry(const bridge::Args&, platform::Context& ctx) {
    tokens::TokenManager manager(ctx);
    auto tokens = manager.get_tokens();
    if (!tokens) return std::unexpected(tokens.error());
    const auto now = ctx.clock.now();
    Json r = Json::object();
    if (!*tokens) {
        r["status"] = "no_token";
        r["expires_at"] = rfc3339::format_utc_z(now);
        r["remaining_seconds"] = 0;
        r["needs_refresh"] = false;
        return r;
    }
    const std::int64_t remaining = tokens::whole_seconds_between(now, (*tokens)->expires_at);
    r["status"] = remaining <= 0 ? "expired" : remaining <= tokens::kRenewWithinSeconds ? "expiring_soon" : "valid";
    r["expires_at"] = rfc3339::format_utc_z((*tokens)->expires_at);
    r["remaining_seconds"] = remaining;
    r["needs_refresh"] = remaining <= tokens::kRenewWithinSeconds;
    return r;
}

// --- re-authentication ------------------------------------------------------------------------------------

bridge::Result handle_token_refresh_failure(const bridge::Args& args, platform::Context& ctx) {
    const std::string& text = args.str("errorMessage");
    auto store = secure_storage::Store::open(ctx.env);
    if (auto cleared = store.clear_token_set(secure_storage::keys::kGoogleTokenSet); !cleared) return std::unexpected(cleared.error());

    auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
    std::string_view type = "unknown_error";
    std::string_view message = msg::kUserAuthFailed;
    if (has("リフレッシュトークンが無効") || has("期限切れ")) type = "token_expired", message = msg::kUserTokenExpired;
    else if (has("ネットワーク")) type = "network_error", message = msg::kUserNetwork;
    else if (has("レート制限")) type = "rate_limit", message = msg::kUserRateLimit;
    else if (has("サーバーエラー")) type = "server_error", message = msg::kUserServer;
    else if (has("認証に失敗")) type = "auth_failed";

    // How long to wait is read on its own: an expired token reported with a rate limit still waits.
    Json retry = has("レート制限") ? Json(300) : has("サーバーエラー") ? Json(60) : has("ネットワーク") ? Json(30) : Json(nullptr);

    Json r = Json::object();
    r["requires_reauth"] = true;
    r["error_type"] = type;
    r["user_message"] = message;
    r["technical_message"] = text;
    r["suggested_action"] = "login";
    r["retry_after_seconds"] = std::move(retry);
    return r;
}

// --- backend JWT --------------------------------------------------------------------------------------------

// Google's answer to the refresh-token grant for the stored refresh token: its new access token and lifetime.
std::expected<tokens::GrantAnswer, std::string> renew_google_access(platform::Context& ctx, secure_storage::Store& store,
                                                                   const services::oauth_config::OAuthConfig& config,
                                                                   const std::string& refresh_token) {
    log::info(T, "{}", msg::kGoogleRefreshingLog);
    auto sent = tokens::post_refresh_grant(ctx, config.client_id, refresh_token);
    if (!sent) return std::unexpected(fmt::format(msg::kGoogleRequestFailed, sent.error()));
    const int status = sent->status;
    if (status < 200 || status > 299) {
        if (status == 400 || status == 401) {
            // Google no longer accepts the refresh token, and the JWT it stood behind goes with it. A 403
            // (the client not allowed) says nothing about the token, so nothing is removed then.
            (void)store.remove(std::string(kRefreshTokenKey));
            (void)store.remove(std::string(kJwtKey));
            return fail(msg::kRefreshInvalid);
        }
        if (status == 429) return fail(msg::kTooMany);
        if (status >= 500 && status <= 599) return fail(msg::kGoogleServerError);
        return std::unexpected(fmt::format(msg::kRefreshOther, tokens::status_with_reason(status), sent->body));
    }
    auto answer = tokens::read_grant_answer(sent->body, ctx.clock.now());
    if (!answer) return std::unexpected(answer.error());
    log::info(T, "{}", msg::kGoogleRefreshedLog);
    return answer;
}

services::profile::UserProfile as_profile(const api::UserProfile& u) {
    return {u.id, u.email, u.name, u.picture, u.verified_email, u.locale};
}

bridge::Result get_access_token(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "{}", msg::kGetStartLog);
    auto store = secure_storage::Store::open(ctx.env);
    log::info(T, "{}", msg::kGetReadingLog);
    auto stored = store.get_string(std::string(kJwtKey));
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) {
        log::warn(T, "{}", msg::kGetMissingLog);
        return Json(nullptr);
    }
    const std::string& token = **stored;
    log::info(T, msg::kGetFoundLog, token.size());
    log::info(T, msg::kGetShapeLog, token.size(), std::ranges::count(token, '.') + 1);
    if (!tokens::is_jwt_form(token)) {
        log::warn(T, "{}", msg::kGetNotJwtLog);
        (void)store.remove(std::string(kJwtKey));
        log::warn(T, "{}", msg::kGetNoValidLog);
        return Json(nullptr);
    }
    log::info(T, "{}", msg::kGetValidLog);
    return Json(token);
}

}  // namespace

std::expected<Json, std::string> refresh_jwt_with_google_token(platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto refresh = store.get_string(std::string(kRefreshTokenKey));
    if (!refresh) return std::unexpected(refresh.error());
    if (!*refresh) return fail(msg::kNoRefreshToken);
    auto config = effective_config(ctx);
    if (!config) return std::unexpected(config.error());

    auto google = renew_google_access(ctx, store, *config, **refresh);
    if (!google) return std::unexpected(google.error());

    log::info(T, "{}", msg::kFetchingJwtLog);
    namespace backend = services::backend;
    auto answer = backend::call<Json>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::refresh_bearer_token(),
                          .service = backend::Service::auth_api,
                          .credential = backend::Credential::given,
                          .bearer_token = google->access_token},
              .reader = backend::as_is(true),
              .texts = {.failed = msg::kJwtFetchFailedLog},
              .on_failure = [](const api::Failure& f) -> bridge::Result {
                  return std::unexpected(fmt::format(msg::kJwtFetchFailed, f.text));
              }});
    if (!answer) return std::unexpected(answer.error());
    log::info(T, "{}", msg::kJwtFetchedLog);

    auto tokens = api::read_refresh_answer(*answer);
    if (!tokens::is_jwt_form(tokens.access_token)) return fail(msg::kNotJwt);
    auto expiry = tokens::jwt_expiry_from_claims(tokens.access_token, ctx.clock.now());
    if (!expiry) return std::unexpected(expiry.error());
    log::info(T, msg::kNewJwtExpiryLog, display_utc(*expiry->expires_at), expiry->remaining_seconds);

    if (auto saved = store.set_string(std::string(kJwtKey), tokens.access_token); !saved) return std::unexpected(saved.error());
    log::info(T, "{}", msg::kJwtSavedLog);
    if (tokens.refresh_token) {
        if (auto saved = store.set_string(std::string(kRefreshTokenKey), *tokens.refresh_token); !saved)
            return std::unexpected(saved.error());
        log::info(T, "{}", msg::kRefreshTokenSavedLog);
    }
    if (tokens.user) {
        if (auto saved = store.set_json(secure_storage::keys::kGoogleUserProfile, json::write(as_profile(*tokens.user))); !saved)
            return std::unexpected(saved.error());
        log::info(T, "{}", msg::kProfileSavedLog);
    }
    return token_response(tokens.access_token, tokens.refresh_token, google->expires_in, tokens.token_type,
                          std::string(kJwtScope));
}

std::expected<Json, std::string> auto_refresh_jwt_if_needed(platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto stored = store.get_string(std::string(kJwtKey));
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) {
        log::info(T, "{}", msg::kNoJwtLog);
        return Json(nullptr);
    }
    auto expiry = tokens::jwt_expiry_from_claims(**stored, ctx.clock.now());
    if (!expiry) {
        log::error(T, msg::kExpiryCheckFailedLog, expiry.error());
        return std::unexpected(fmt::format(msg::kExpiryCheckFailed, expiry.error()));
    }
    if (!expiry->expired && !expiry->expiring_soon) {
        log::debug(T, msg::kJwtValidLog, expiry->remaining_seconds);
        return Json(nullptr);
    }
    log::info(T, msg::kAutoRenewLog, expiry->expired ? msg::kIsExpired : msg::kIsExpiring, expiry->remaining_seconds);
    auto renewed = refresh_jwt_with_google_token(ctx);
    if (!renewed) {
        log::error(T, msg::kAutoRenewFailedLog, renewed.error());
        return std::unexpected(fmt::format(msg::kAutoRenewFailed, renewed.error()));
    }
    log::info(T, "{}", msg::kAutoRenewedLog);
    return renewed;
}

bridge::CommandList commands() {
    auto plain = [](std::expected<Json, std::string> (*run)(platform::Context&)) {
        return [run](const bridge::Args&, platform::Context& ctx) -> bridge::Result { return run(ctx); };
    };
    return {
        {"refresh_token", {}, refresh_token, "TokenResponse"},
        {"auto_refresh_token", {}, auto_refresh_token, "TokenResponse | null"},
        {"check_token_expiry", {}, check_token_expiry, "TokenExpiryStatus"},
        {"handle_token_refresh_failure", {arg("errorMessage", A::string)}, handle_token_refresh_failure,
         "ReauthenticationRequest"},
        {"refresh_jwt_with_google_token", {}, plain(refresh_jwt_with_google_token), "TokenResponse"},
        {"auto_refresh_jwt_if_needed", {}, plain(auto_refresh_jwt_if_needed), "TokenResponse | null"},
        {"get_access_token", {}, get_access_token, "string | null"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"TokenExpiryStatus",
         "interface TokenExpiryStatus {\n  status: string;\n  expires_at: string;\n  remaining_seconds: number;\n"
         "  needs_refresh: boolean;\n}"},
        {"ReauthenticationRequest",
         "interface ReauthenticationRequest {\n  requires_reauth: boolean;\n  error_type: string;\n  user_message: string;\n"
         "  technical_message: string;\n  suggested_action: string;\n  retry_after_seconds: number | null;\n}"},
    };
}

}  // namespace tarnwick::features::token_refresh
