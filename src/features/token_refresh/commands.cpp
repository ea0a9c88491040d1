/*
 * Carries out the UI's commands for reading and renewing a user's Google tokens and the backend
 * JWT. The Google commands work through tokens::TokenManager, and those that renew first need a
 * client id from effective_config. The JWT path has a fixed order: renew_google_access turns the
 * stored refresh token into a Google access token, the backend trades that for a JWT, and the
 * answer is checked before it is written to secure storage. auto_refresh_jwt_if_needed reads the
 * stored JWT's claims first and enters that path only when too little time is left. Failures come
 * back as texts, which handle_token_refresh_failure can sort into kinds.
 */
#include "features/token_refresh/commands.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "features/token_refresh/messages.hpp"
#include "features/token_refresh/records.hpp"
#include "platform/console.hpp"
#include "platform/log.hpp"
#include "services/backend/call.hpp"
#include "services/oauth_config/config.hpp"
#include "services/profile/user_profile.hpp"
#include "services/tokens/google_tokens.hpp"
#include "services/tokens/jwt.hpp"
#include "services/tokens/records.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::token_refresh {
namespace {

namespace msg = messages;
namespace tokens = services::tokens;
namespace backend = services::backend;
namespace keys = secure_storage::keys;
using bridge::Answer;
using tokens::TokenResponse;
// Passed first to the log calls here and handed to the backend call, so both log under the same
// name.
constexpr std::string_view T = "quorvel_lib::features::token_refresh::commands";
// What a JWT obtained through Google sign-in grants.
constexpr std::string_view kJwtScope = "openid email profile";

// "2025-03-01 09:30:00 UTC" (with the fraction when there is one), as people read expiries in the console.
std::string display_utc(std::chrono::system_clock::time_point t) {
    // Relies on the RFC 3339 layout: index 10 is the separator after the ten-character date, and
    // the last six characters are the offset. 2025-03-01T09:30:00+00:00 has 25 characters, so 19
    // are kept before " UTC" is added. A text ending in Z would lose part of its time here.
    std::string text = rfc3339::format_utc(t);
    text[10] = ' ';
    return text.substr(0, text.size() - 6) + " UTC";
}

// The effective sign-in configuration, or the text these commands fail with.
std::expected<services::oauth_config::OAuthConfig, std::string> effective_config(platform::Context& ctx) {
    // Having no configuration is an ordinary error with kNoConfig as its text, so callers can pass
    // it on with TRY before they contact anyone.
    return services::oauth_config::require_config(ctx, msg::kNoConfig);
}

// --- Google token set -------------------------------------------------------------------------------------

Answer<TokenResponse> refresh_token(const bridge::NoArgs&, platform::Context& ctx) {
    const auto config = TRY(effective_config(ctx));
    auto renewed = TRY(tokens::TokenManager(ctx).renew(config.client_id));
    const auto& set = renewed.tokens;
    console::print(msg::kRefreshed, display_utc(set.expires_at));
    // renew reports the lifetime beside the token set, so expires_in is passed on as it came and
    // not worked out from the clock.
    return TokenResponse{set.access_token, set.refresh_token, renewed.expires_in, set.token_type, set.scope};
}

// An empty result from refresh_if_needed is answered as null, which the caller can tell apart from
// both a renewed token and an error.
Answer<std::optional<TokenResponse>> auto_refresh_token(const bridge::NoArgs&, platform::Context& ctx) {
    const auto config = TRY(effective_config(ctx));
    auto renewed = TRY(tokens::TokenManager(ctx).refresh_if_needed(config.client_id));
    if (!renewed) return std::nullopt;
    // The set holds only the moment of expiry, so the lifetime is counted from the clock now: an
    // expires_at 3600 seconds ahead gives expires_in 3600.
    return TokenResponse{renewed->access_token, renewed->refresh_token,
                         tokens::whole_seconds_between(ctx.clock.now(), renewed->expires_at), renewed->token_type,
                         renewed->scope};
}

// Only reads: it reports whether a renewal is due but starts none, and it works without a sign-in
// configuration.
Answer<TokenExpiryStatus> check_token_expiry(const bridge::NoArgs&, platform::Context& ctx) {
    auto set = TRY(tokens::TokenManager(ctx).get_tokens());
    const auto now = ctx.clock.now();
    // Having no token set is a normal answer, not an error. The expiry field then carries the
    // present time as a filler, and needs_refresh stays false because there is nothing to renew.
    if (!set) return TokenExpiryStatus{"no_token", rfc3339::format_utc_z(now), 0, false};
    const std::int64_t remaining = tokens::whole_seconds_between(now, set->expires_at);
    const bool due = remaining <= tokens::kRenewWithinSeconds;
    // The order of the tests matters: with exactly 0 seconds left the token is already "expired",
    // and "expiring_soon" is reached only with at least 1 second left and no more than
    // kRenewWithinSeconds.
    return TokenExpiryStatus{remaining <= 0 ? "expired" : due ? "expiring_soon" : "valid",
                             rfc3339::format_utc_z(set->expires_at), remaining, due};
}

// --- re-authentication ------------------------------------------------------------------------------------

Answer<ReauthenticationRequest> handle_token_refresh_failure(const RefreshFailureArgs& a, platform::Context& ctx) {
    // The Google token set is cleared before the text is looked at, whatever kind of failure it
    // describes. If clearing fails, that error is returned and no re-authentication record is
    // built.
    TRY(secure_storage::Store::open(ctx.env).clear_token_set(keys::kGoogleTokenSet));
    return reauthentication_for(a.error_message);
}

// --- backend JWT --------------------------------------------------------------------------------------------

// Google's answer to the refresh-token grant for the stored refresh token: its new access token and lifetime.
std::expected<tokens::GrantAnswer, std::string> renew_google_access(platform::Context& ctx, secure_storage::Store& store,
                                                                   const services::oauth_config::OAuthConfig& config,
                                                                   const std::string& refresh_token) {
    log::info(T, "{}", msg::kGoogleRefreshingLog);
    auto sent = tokens::post_refresh_grant(ctx, config.client_id, refresh_token);
    // No HTTP answer arrived at all. The text names the network, which is the word
    // reauthentication_for looks for to report network_error.
    if (!sent) return std::unexpected(fmt::format(msg::kGoogleRequestFailed, sent.error()));
    const int status = sent->status;
    if (status < 200 || status > 299) {
        if (status == 400 || status == 401) {
            // Google no longer accepts the refresh token, and the JWT it stood behind goes with it. A 403
            // (the client not allowed) says nothing about the token, so nothing is removed then.
            (void)store.remove(keys::kGoogleRefreshToken);
            (void)store.remove(keys::kApiJwtToken);
            // The results of both removals are dropped, so the caller gets this text even when the
            // store could not delete an entry.
            return fail(msg::kRefreshInvalid);
        }
        if (status == 429) return fail(msg::kTooMany);
        if (status >= 500 && status <= 599) return fail(msg::kGoogleServerError);
        // Takes what the tests above leave over, such as 403 or 404, and quotes the status and the
        // answer's body in the error.
        return std::unexpected(fmt::format(msg::kRefreshOther, tokens::status_with_reason(status), sent->body));
    }
    // A 2xx status alone is not enough: a body that read_grant_answer rejects ends the renewal
    // with an error, and the stored tokens stay as they were.
    auto answer = TRY(tokens::read_grant_answer(sent->body, ctx.clock.now()));
    log::info(T, "{}", msg::kGoogleRefreshedLog);
    return answer;
}

// Returns the stored JWT after a test of its form and makes no network call; renewal is left to
// the refresh commands. Null means there is no usable JWT, while an error means the store could
// not be read.
Answer<std::optional<std::string>> get_access_token(const bridge::NoArgs&, platform::Context& ctx) {
    log::info(T, "{}", msg::kGetStartLog);
    auto store = secure_storage::Store::open(ctx.env);
    log::info(T, "{}", msg::kGetReadingLog);
    auto stored = TRY(store.get_string(keys::kApiJwtToken));
    if (!stored) {
        log::warn(T, "{}", msg::kGetMissingLog);
        return std::nullopt;
    }
    const std::string& token = *stored;
    log::info(T, msg::kGetFoundLog, token.size());
    // Parts are the dots plus one, so a text like a.b.c counts 3. The log gets the length and this
    // count, not the token.
    log::info(T, msg::kGetShapeLog, token.size(), std::ranges::count(token, '.') + 1);
    // A stored value of the wrong form is deleted, so the next call finds nothing and takes the
    // missing-token branch above.
    if (!tokens::is_jwt_form(token)) {
        log::warn(T, "{}", msg::kGetNotJwtLog);
        (void)store.remove(keys::kApiJwtToken);
        log::warn(T, "{}", msg::kGetNoValidLog);
        return std::nullopt;
    }
    log::info(T, "{}", msg::kGetValidLog);
    return stored;
}

// A new backend JWT for the stored Google refresh token: Google renews its access token, the backend trades
// it for a JWT, and the JWT (and the refresh token and profile the backend sent along) are stored.
Answer<TokenResponse> refresh_jwt_with_google_token(const bridge::NoArgs&, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto refresh = TRY(store.get_string(keys::kGoogleRefreshToken));
    // Checked before the configuration, so a user without a refresh token gets the request to log
    // in again even when no configuration exists.
    if (!refresh) return fail(msg::kNoRefreshToken);
    const auto config = TRY(effective_config(ctx));
    const auto google = TRY(renew_google_access(ctx, store, config, *refresh));

    log::info(T, "{}", msg::kFetchingJwtLog);
    // The bearer for this call is the Google access token just obtained, handed over explicitly
    // through Credential::given. The answer is taken as raw Json and interpreted afterwards by
    // read_refresh_answer.
    auto answer = TRY(backend::call<Json>(ctx, {.log = {T},
                                                .request = {.operation = api::Operation::refresh_bearer_token(),
                                                            .service = backend::Service::auth_api,
                                                            .credential = backend::Credential::given,
                                                            .bearer_token = google.access_token},
                                                .reader = backend::as_is(true),
                                                .texts = {.failed = msg::kJwtFetchFailedLog},
                                                .on_failure = [](const api::Failure& f) -> Answer<Json> {
                                                    return std::unexpected(fmt::format(msg::kJwtFetchFailed, f.text));
                                                }}));
    log::info(T, "{}", msg::kJwtFetchedLog);

    auto renewed = api::read_refresh_answer(answer);
    // This check and the reading of the claims come before the first write, so an unusable answer
    // leaves the JWT already in the store untouched.
    if (!tokens::is_jwt_form(renewed.access_token)) return fail(msg::kNotJwt);
    const auto expiry = TRY(tokens::jwt_expiry_from_claims(renewed.access_token, ctx.clock.now()));
    log::info(T, msg::kNewJwtExpiryLog, display_utc(*expiry.expires_at), expiry.remaining_seconds);

    // The JWT is saved first, then the refresh token, then the profile. A failed save ends the
    // command with its error, and what was saved before it stays stored.
    TRY(store.set_string(keys::kApiJwtToken, renewed.access_token));
    log::info(T, "{}", msg::kJwtSavedLog);
    // The backend may send no new refresh token; the stored one is then kept for the next renewal.
    if (renewed.refresh_token) {
        TRY(store.set_string(keys::kGoogleRefreshToken, *renewed.refresh_token));
        log::info(T, "{}", msg::kRefreshTokenSavedLog);
    }
    if (renewed.user) {
        TRY(services::profile::save_cached(store, services::profile::from_backend(*renewed.user)));
        log::info(T, "{}", msg::kProfileSavedLog);
    }
    return TokenResponse{renewed.access_token, renewed.refresh_token, google.expires_in, renewed.token_type,
                         std::string(kJwtScope)};
}

// The same renewal, run only when the stored JWT is expired or has 300 seconds or less left: null when
// there is no stored JWT or it is still good.
Answer<std::optional<TokenResponse>> auto_refresh_jwt_if_needed(const bridge::NoArgs& none, platform::Context& ctx) {
    auto stored = TRY(secure_storage::Store::open(ctx.env).get_string(keys::kApiJwtToken));
    if (!stored) {
        log::info(T, "{}", msg::kNoJwtLog);
        return std::nullopt;
    }
    auto expiry = tokens::jwt_expiry_from_claims(*stored, ctx.clock.now());
    // A JWT whose claims cannot be read is reported as an error and does not trigger a renewal;
    // the stored token stays where it is.
    if (!expiry) {
        log::error(T, msg::kExpiryCheckFailedLog, expiry.error());
        return std::unexpected(fmt::format(msg::kExpiryCheckFailed, expiry.error()));
    }
    if (!expiry->expired && !expiry->expiring_soon) {
        log::debug(T, msg::kJwtValidLog, expiry->remaining_seconds);
        return std::nullopt;
    }
    log::info(T, msg::kAutoRenewLog, expiry->expired ? msg::kIsExpired : msg::kIsExpiring, expiry->remaining_seconds);
    // Runs the whole command again from the store, so the refresh token and the configuration are
    // read inside it and can fail there.
    auto renewed = refresh_jwt_with_google_token(none, ctx);
    if (!renewed) {
        log::error(T, msg::kAutoRenewFailedLog, renewed.error());
        // The inner error is kept whole after the prefix, so reauthentication_for still finds its
        // words: a refused refresh token is still classed as token_expired.
        return std::unexpected(fmt::format(msg::kAutoRenewFailed, renewed.error()));
    }
    log::info(T, "{}", msg::kAutoRenewedLog);
    return std::move(*renewed);
}

}  // namespace

// The functions above are local to this file, so this list is how the bridge reaches them. The
// strings are the names the commands are called by.
bridge::CommandList commands() {
    return {
        bridge::command("refresh_token", refresh_token),
        bridge::command("auto_refresh_token", auto_refresh_token),
        bridge::command("check_token_expiry", check_token_expiry),
        bridge::command("handle_token_refresh_failure", handle_token_refresh_failure),
        bridge::command("refresh_jwt_with_google_token", refresh_jwt_with_google_token),
        bridge::command("auto_refresh_jwt_if_needed", auto_refresh_jwt_if_needed),
        bridge::command("get_access_token", get_access_token),
    };
}

}  // namespace tarnwick::features::token_refresh
