/*
 * Answers the session commands from what the secure store holds, asking the backend or Google only
 * where the store is not enough. restore_session looks at the cached profile and the JWT first and
 * falls back to restore_with_google, which trades a Google access token for a new JWT and stores
 * it. A store failure ends a restore with an error, while "sign in again" is an ordinary answer
 * with requires_login set. commands_with binds the expiry reader into the two commands that read
 * the JWT; the others work from the Google token set, the cached profile or a token the caller
 * hands in.
 */
#include "features/session/commands.hpp"

#include <fmt/format.h>

#include "features/offline/sending.hpp"
#include "features/session/messages.hpp"
#include "features/session/people.hpp"
#include "features/session/records.hpp"
#include "platform/console.hpp"
#include "platform/log.hpp"
#include "services/account/requests.hpp"
#include "services/oauth_config/config.hpp"
#include "services/profile/user_profile.hpp"
#include "services/tokens/google_tokens.hpp"
#include "services/tokens/jwt.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/json/read.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::session {
namespace {

namespace msg = messages;
namespace keys = secure_storage::keys;
namespace profile = services::profile;
using bridge::Answer;
using namespace std::chrono_literals;
// Session lines go under the account service's log target, so both are filtered together.
constexpr std::string_view T = services::account::kLogTarget;

// Logs the failure and answers login_required(): a record asking for a sign-in, which the caller
// receives as an answer and not as an error.
SessionRestoreResult needs_login() {
    log::info(T, msg::kRestoreFailedLog);
    return login_required();
}

// --- restore_session ----------------------------------------------------------------------------------

// The Google token set, renewed when due, traded at the backend for a new JWT.
Answer<SessionRestoreResult> restore_with_google(platform::Context& ctx, secure_storage::Store& store) {
    // Missing tokens, a missing configuration, a failed renewal and a refused trade all end in
    // needs_login(); errors are left for the store, the configuration read and the creation of the
    // API client.
    log::info(T, msg::kTryGoogleLog);
    services::tokens::TokenManager tokens(ctx);
    auto set = TRY(tokens.get_tokens());
    if (!set) {
        log::info(T, msg::kNoGoogleTokensLog);
        return needs_login();
    }
    log::info(T, msg::kGoogleTokensLog);
    // The restore stops here without a refresh token even when the access token still has time
    // left.
    if (!set->refresh_token) {
        log::warn(T, msg::kNoRefreshTokenLog);
        return needs_login();
    }
    log::info(T, msg::kRefreshTokenLog);

    // The configuration serves both steps below: its client id renews the Google token, its base
    // URL is where the JWT is fetched.
    auto config = TRY(services::oauth_config::load_effective_config(ctx));
    if (!config) {
        log::warn(T, msg::kNoConfigLog);
        return needs_login();
    }

    // Three outcomes: an error, an empty value when no renewal was due, or the new token set.
    auto renewed = tokens.refresh_if_needed(config->client_id);
    if (!renewed) {
        log::warn(T, msg::kRenewFailedLog, renewed.error());
        return needs_login();
    }
    const bool was_renewed = renewed->has_value();
    if (was_renewed) log::info(T, msg::kRenewedLog);
    else log::info(T, msg::kRenewNotNeededLog);
    // After a renewal `set` still holds the old access token, so the renewed one has to be
    // preferred here.
    const std::string access_token = was_renewed ? (*renewed)->access_token : set->access_token;

    auto client = api::ApiClient::create(config->api_base_url, ctx.http);
    if (!client) return std::unexpected(client.error().text);
    auto answer = client->refresh_bearer_token(access_token);
    // An answer without a usable JWT restores nothing: storing it would only fail the next request.
    std::optional<std::string> failure;
    // The error must be tested first, as the form check reads the answer. Both failures then share
    // one way out and differ only in the logged text.
    if (!answer) failure = answer.error().text;
    else if (!services::tokens::is_jwt_form(answer->access_token)) failure = std::string(msg::kNotJwtReceived);
    if (failure) {
        if (was_renewed) log::warn(T, msg::kJwtRefetchFailedLog, *failure);
        else log::warn(T, msg::kJwtFetchFailedLog, *failure);
        return needs_login();
    }
    // Reached only with a token of JWT form, so a refused or malformed answer leaves the stored
    // JWT as it was.
    TRY(store.set_string(keys::kApiJwtToken, answer->access_token));

    // The backend's user replaces the cached profile, so that later restores start from the newer
    // copy.
    if (answer->user) {
        auto user = profile::from_backend(*answer->user);
        TRY(profile::save_cached(store, user));
        if (was_renewed) log::info(T, msg::kRestoredRefetchedLog, user.name, user.email);
        else log::info(T, msg::kRestoredLog, user.name, user.email);
        return restored(user);
    }
    // The answer named no user, so the cached profile stands in. With none cached a sign-in is
    // asked for, although the new JWT is already stored.
    auto cached = TRY(profile::load_cached(store));
    if (!cached) return needs_login();
    log::info(T, msg::kRestoredCachedLog, cached->name, cached->email);
    return restored(*cached);
}

// Checks in a fixed order: no profile, an unreadable profile, no JWT and an expired JWT each go to
// restore_with_google. A JWT with time left, or one whose expiry cannot be read, restores from the
// cached profile.
Answer<SessionRestoreResult> restore_session(const JwtExpiryReader& read_expiry, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    log::info(T, msg::kRestoreStartLog);
    auto jwt = TRY(store.get_string(keys::kApiJwtToken));
    log::info(T, msg::kJwtPresenceLog, jwt ? msg::kPresent : msg::kAbsent);

    auto value = TRY(store.get_value(keys::kGoogleUserProfile));
    if (!value) {
        log::info(T, msg::kNoProfileLog);
        return restore_with_google(ctx, store);
    }
    // A profile that no longer parses is removed and treated as missing. It costs a trade with the
    // backend and does not fail the command, unlike an error of the store itself.
    auto cached = json::read<profile::UserProfile>(*value);
    if (!cached) {
        log::warn(T, msg::kBadProfileLog, cached.error());
        (void)store.remove(keys::kGoogleUserProfile);
        return restore_with_google(ctx, store);
    }
    log::info(T, msg::kProfileLog, cached->name, cached->email);
    if (!jwt) {
        log::warn(T, msg::kProfileWithoutJwtLog);
        return restore_with_google(ctx, store);
    }
    auto expiry = read_expiry(*jwt, ctx.clock);
    // A reader error does not end the session here: the profile is there, so it is restored
    // unchecked. get_login_status answers TokenExpired for the same error.
    if (!expiry) {
        log::warn(T, msg::kExpiryCheckFailedLog, expiry.error());
        log::info(T, msg::kRestoredUncheckedLog, cached->name, cached->email);
        return restored(*cached);
    }
    // Exactly 0 seconds left counts as expired. The sign is turned for the log: -90 remaining
    // reads as 90 seconds ago.
    if (expiry->remaining_seconds <= 0) {
        log::info(T, msg::kJwtExpiredLog, -expiry->remaining_seconds);
        return restore_with_google(ctx, store);
    }
    log::info(T, msg::kJwtValidLog, expiry->remaining_seconds);
    log::info(T, msg::kRestoredLog, cached->name, cached->email);
    return restored(*cached);
}

// --- status -------------------------------------------------------------------------------------------

// Whether the Google token set is missing or has 5 minutes or less left; the store's error as is.
std::expected<bool, std::string> google_tokens_stale(secure_storage::Store& store, const platform::Clock& clock) {
    auto set = TRY(store.load_token_set(keys::kGoogleTokenSet));
    // The limit itself is stale: at 12:00 a set expiring at 12:05 is stale, one expiring at 12:06
    // is not.
    return !set || set->expires_at <= clock.now() + 5min;
}

// A stored JWT decides alone; the Google token is looked at only when there is none. The command
// reports and renews nothing, so TokenExpired may still be followed by a successful
// restore_session.
Answer<LoginStatus> get_login_status(const JwtExpiryReader& read_expiry, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto jwt = TRY(store.get_string(keys::kApiJwtToken));
    if (jwt) {
        // The length is printed in place of the token, which keeps the token itself out of the
        // console.
        console::print(msg::kJwtFoundPrint, jwt->size());
        auto expiry = read_expiry(*jwt, ctx.clock);
        if (!expiry) {
            console::print(msg::kJwtCheckFailedPrint, expiry.error());
            return LoginStatus{LoginState::TokenExpired};
        }
        if (expiry->expired) {
            console::print(msg::kJwtExpiredPrint, -expiry->remaining_seconds);
            return LoginStatus{LoginState::TokenExpired};
        }
        // A JWT about to expire changes the console line only; the state stays LoggedIn.
        if (expiry->expiring_soon) console::print(msg::kJwtExpiringPrint, expiry->remaining_seconds);
        else console::print(msg::kJwtValidPrint, expiry->remaining_seconds);
        return LoginStatus{LoginState::LoggedIn};
    }
    auto google = TRY(store.get_string(keys::kGoogleAccessToken));
    if (!google) {
        console::print(msg::kNoAccessTokenPrint);
        return LoginStatus{LoginState::NotLoggedIn};
    }
    console::print(msg::kAccessTokenPrint, google->size());
    // The access token read above carries no expiry here, so the whole token set is loaded to
    // learn it.
    auto stale = google_tokens_stale(store, ctx.clock);
    // When the expiry cannot be read, the token that was found is enough for LoggedIn.
    if (!stale) {
        console::print(msg::kExpiryUncheckedPrint, stale.error());
        return LoginStatus{LoginState::LoggedIn};
    }
    // Stale includes a missing token set and the last 5 minutes. With 240 seconds left this
    // answers TokenExpired, while get_login_status_detailed still answers LoggedIn with a warning.
    if (*stale) {
        console::print(msg::kTokenExpiredPrint);
        return LoginStatus{LoginState::TokenExpired};
    }
    console::print(msg::kTokenValidPrint);
    return LoginStatus{LoginState::LoggedIn};
}

// Looks at the Google token set only.
Answer<DetailedLoginStatus> get_login_status_detailed(const bridge::NoArgs&, platform::Context& ctx) {
    auto set = TRY(services::tokens::TokenManager(ctx).get_tokens());
    if (!set) return DetailedLoginStatus{{LoginState::NotLoggedIn}, true, std::nullopt, std::nullopt, std::nullopt,
                                         std::string(msg::kNeedsLogin)};
    // The cast cuts toward zero, so half a second left becomes 0 and counts as expired.
    const std::int64_t remaining = std::chrono::duration_cast<std::chrono::seconds>(set->expires_at - ctx.clock.now()).count();
    const bool expired = remaining <= 0;
    std::optional<std::string> warning;
    // With 301 seconds left there is no warning, from 300 down to 1 the expiry is called near, and
    // at 0 or below the text asks for a new sign-in.
    if (expired) warning = std::string(msg::kTokenExpiredRelogin);
    else if (remaining <= 300) warning = std::string(msg::kTokenExpiringSoon);
    // error_message carries the warning even when the state is LoggedIn, so its presence alone
    // does not mean failure. last_refresh_attempt is answered empty.
    return DetailedLoginStatus{{expired ? LoginState::TokenExpired : LoginState::LoggedIn}, expired,
                               rfc3339::format_utc(set->expires_at), remaining, std::nullopt, std::move(warning)};
}

// --- profile ------------------------------------------------------------------------------------------

Answer<std::optional<profile::UserProfile>> get_user_profile(const bridge::NoArgs&, platform::Context& ctx) {
    auto store = secure_storage::Store::open(ctx.env);
    auto cached = profile::load_cached(store);
    if (!cached) {
        console::print(msg::kProfileFailedPrint, cached.error());
        return std::unexpected(cached.error());
    }
    // An empty cache is an empty answer and not an error; only a failed read is an error.
    if (!*cached) {
        console::print(msg::kNoProfilePrint);
        return std::nullopt;
    }
    console::print(msg::kProfilePrint, (*cached)->name, (*cached)->email);
    return cached;
}

// Uses the caller's token as given and leaves the cached profile alone; fetch_profile checks the
// token's characters.
Answer<profile::UserProfile> fetch_user_profile(const AccessTokenArgs& a, platform::Context& ctx) {
    return fetch_profile(ctx, a.access_token);
}

// Goes from the local checks to the backend's check of the token, then to Google, and writes the
// cache last. A failure on the way leaves the earlier cached profile in place.
Answer<profile::UserProfile> get_and_save_user_profile(const bridge::NoArgs&, platform::Context& ctx) {
    const auto base_url = TRY(services::account::configured_base_url(ctx));
    auto store = secure_storage::Store::open(ctx.env);
    auto set = TRY(store.load_token_set(keys::kGoogleTokenSet));
    if (!set) return fail(msg::kNoAccessToken);
    // A token with 5 minutes or less left is refused here and not renewed; renewal belongs to
    // restore_with_google.
    if (TRY(google_tokens_stale(store, ctx.clock))) return fail(msg::kTokenExpired);

    auto client = api::ApiClient::create(base_url, ctx.http);
    if (!client) return std::unexpected(client.error().text);
    if (!client->verify_token(set->access_token)) return fail(msg::kTokenInvalid);

    auto user = TRY(fetch_profile(ctx, set->access_token));
    // Saved before the backend is told, so the profile is there for offline use even when the
    // calls below fail.
    TRY(profile::save_cached(store, user));

    // The backend's copy and the sign-in history are best-effort: the cached profile is what the client uses.
    if (auto registered = services::account::save_user(ctx, user)) {
        // The sign-in event is sent only once the backend has accepted the user it refers to.
        console::print(msg::kUserSavedPrint);
        if (auto logged = services::account::log_event(ctx, user.id, "login_success"); !logged)
            console::eprint(msg::kSignInLogFailedPrint, logged.error());
    } else {
        console::eprint(msg::kUserSaveFailedPrint, registered.error());
        console::print(msg::kOfflinePrint);
    }
    return user;
}

// --- logout -------------------------------------------------------------------------------------------

Answer<std::nullptr_t> logout(const bridge::NoArgs&, platform::Context& ctx) {
    // The order matters: the profile supplies the id for the logout event, so it has to be read
    // before it is removed below. A failed event is printed and does not stop the logout.
    auto store = secure_storage::Store::open(ctx.env);
    // The logout event needs the user's id; without a readable profile there is none to send.
    if (auto cached = profile::load_cached(store); cached && *cached) {
        if (auto logged = services::account::log_event(ctx, (*cached)->id, "logout"); !logged)
            console::eprint(msg::kLogoutLogFailedPrint, logged.error());
    }
    // The months and categories kept for reading offline are the session's; actions kept offline stay for
    // their user's next sign-in.
    features::offline::signed_out(ctx);
    TRY(store.clear_token_set(keys::kGoogleTokenSet));
    (void)store.remove(keys::kApiJwtToken);
    (void)store.remove(keys::kGoogleUserProfile);
    console::print(msg::kLoggedOutPrint);
    return nullptr;
}

}  // namespace

// Adapts the payload reader, which takes an instant, to JwtExpiryReader, which takes the clock.
// The time is read at each call and not when the list is built.
bridge::CommandList commands() {
    return commands_with([](std::string_view jwt, const platform::Clock& clock) {
        return services::tokens::jwt_expiry_from_payload(jwt, clock.now());
    });
}

// The lambdas hold their own copies of the reader, because the commands run after this function's
// parameter is gone.
bridge::CommandList commands_with(JwtExpiryReader reader) {
    return {
        bridge::command("restore_session",
                        [reader](const bridge::NoArgs&, platform::Context& ctx) { return restore_session(reader, ctx); }),
        bridge::command("get_login_status",
                        [reader](const bridge::NoArgs&, platform::Context& ctx) { return get_login_status(reader, ctx); }),
        bridge::command("fetch_user_profile", fetch_user_profile),
        bridge::command("get_and_save_user_profile", get_and_save_user_profile),
        bridge::command("get_login_status_detailed", get_login_status_detailed),
        bridge::command("logout", logout),
        bridge::command("get_user_profile", get_user_profile),
    };
}

}  // namespace tarnwick::features::session
