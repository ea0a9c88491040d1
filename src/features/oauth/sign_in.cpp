/*
 * Signs a user in through the browser in two halves joined by a loopback server. The start command
 * binds the server, asks the backend for a state, a code verifier and a URL, saves them, opens the
 * browser and returns, while a background task holding its own copies waits for the redirect and
 * exchanges the code. The callback command does the same exchange for its caller, reading the
 * verifier and redirect address that the start command left in secure storage. The order in the
 * start command matters: the port must be known before the backend is asked, and the state
 * registered before the browser opens.
 */
#include "features/oauth/sign_in.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "features/oauth/messages.hpp"
#include "features/oauth/records.hpp"
#include "platform/console.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "services/backend/call.hpp"
#include "services/oauth_config/config.hpp"
#include "services/profile/user_profile.hpp"
#include "services/tokens/jwt.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::oauth {

using bridge::Answer;
using services::tokens::TokenResponse;

namespace {

namespace msg = messages;
namespace backend = services::backend;
namespace keys = secure_storage::keys;
using services::oauth_config::OAuthConfig;
using services::profile::UserProfile;
constexpr std::string_view T = "quorvel_lib::features::oauth::commands";

// The background task has no caller to return an error to, so this event is how its failures reach
// the UI.
void emit_error(platform::Context& ctx, std::string_view title, std::string_view details) {
    ctx.events.emit("auth-error", json::write(AuthErrorEvent{std::string(title), std::string(details)}));
}

// An empty user still means a completed sign-in: the backend sent tokens but no profile.
void emit_success(platform::Context& ctx, std::optional<UserProfile> user) {
    ctx.events.emit("auth-success", json::write(AuthSuccessEvent{std::move(user), std::string(msg::kLoginDone)}));
}

// The effective configuration, or the text a sign-in command fails with.
std::expected<OAuthConfig, std::string> sign_in_config(platform::Context& ctx) {
    return services::oauth_config::require_config(ctx, msg::kNoOAuthConfig);
}

// What the completion task needs; the server is shared with the task so it lives until the task ends.
struct Attempt {
    // Issued by the backend; registered with the server's validator and compared again when the
    // redirect arrives.
    std::string state;
    std::string code_verifier;
    // The same text goes to the backend at the start and at the exchange, because OAuth requires
    // the two to match.
    std::string redirect_uri;
    std::shared_ptr<CallbackServer> server;
};

// The exchange of a code at the backend: the bearer token, Google's refresh token and the user, the answer
// as it came (each caller takes the members it uses), a repeated member refused.
Answer<Json> exchange_code(platform::Context& ctx, const std::string& code, const std::string& state,
                           const std::string& verifier, const std::string& redirect_uri, std::string_view failed_log,
                           std::function<Answer<Json>(const api::Failure&)> on_client_failure,
                           std::function<Answer<Json>(const api::Failure&)> on_failure) {
    // No credential is sent, since this call is what obtains one. The two handlers let a caller
    // tell a client failure from the rest; a caller that does not care passes null and works from
    // the returned error.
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
    // The event goes out before the stop, which can take as long as the server's stop limit, so
    // the UI is not kept waiting for it.
    auto finish_with_error = [&](std::string_view title, std::string_view details) {
        emit_error(ctx, title, details);
        (void)server.stop();
    };

    // Blocks the background task until a result comes or the wait runs out, and may be called once
    // per server.
    auto result = server.wait_for_result(wait);
    if (!result) {
        log::error(T, msg::kWaitErrorLog, result.error());
        return finish_with_error(msg::kCallbackErrorTitle, result.error());
    }
    // Here a redirect did arrive but was judged bad, unlike the branch above, where there is no
    // result at all.
    if (!result->is_valid) {
        auto message = result->error_message.value_or(std::string(msg::kUnknownError));
        log::error(T, msg::kValidationErrorLog, message);
        return finish_with_error(msg::kAuthErrorTitle, message);
    }
    log::info(T, "{}", msg::kCallbackOkLog);
    // Ties the redirect to this attempt, so that a code from another flow is not exchanged with
    // this verifier.
    if (result->state.value_or("") != attempt.state) {
        log::error(T, "{}", msg::kCsrfLog);
        return finish_with_error(msg::kSecurityErrorTitle, msg::kInvalidState);
    }

    // Filled by whichever handler runs, to carry the title out along with the text. The text is an
    // owned string because the handler's locals are gone by the time it is shown.
    std::optional<std::pair<std::string_view, std::string>> failed;
    auto answer = exchange_code(
        ctx, result->code.value_or(""), *result->state, attempt.code_verifier, attempt.redirect_uri,
        msg::kExchangeFailedLog,
        [&](const api::Failure& f) -> Answer<Json> {
            // The UI gets this wrapped text, while the plain one is returned only to mark the call
            // as failed.
            auto details = fmt::format(msg::kClientFailed, f.text);
            log::error(T, "{}", details);
            failed.emplace(msg::kApiErrorTitle, details);
            return std::unexpected(f.text);
        },
        [&](const api::Failure& f) -> Answer<Json> {
            failed.emplace(msg::kExchangeErrorTitle, f.text);
            return std::unexpected(f.text);
        });
    if (!answer) {
        // An answer that could not be read is a failed exchange too.
        if (!failed) {
            // Neither handler ran, so the pair is filled here; the dereference below relies on it
            // being set on every path.
            log::error(T, msg::kExchangeFailedLog, answer.error());
            failed.emplace(msg::kExchangeErrorTitle, answer.error());
        }
        return finish_with_error(failed->first, failed->second);
    }
    log::info(T, "{}", msg::kTokenOkLog);

    auto tokens = api::read_refresh_answer(*answer);
    // Checked before anything is stored, so a malformed token does not replace one saved earlier.
    if (!services::tokens::is_jwt_form(tokens.access_token)) {
        log::error(T, "{}", msg::kNotJwt);
        return finish_with_error(msg::kBadTokenTitle, msg::kNotJwt);
    }
    auto store = secure_storage::Store::open(ctx.env);
    // A failed save is logged and the flow goes on to the success event; the callback command
    // returns the error instead.
    if (auto saved = store.set_string(keys::kApiJwtToken, tokens.access_token); !saved)
        log::error(T, msg::kTokenSaveFailedLog, saved.error());
    // When the answer has no refresh token, one stored earlier stays in place.
    if (tokens.refresh_token) {
        if (auto saved = store.set_string(keys::kGoogleRefreshToken, *tokens.refresh_token); saved)
            log::info(T, "{}", msg::kRefreshSavedLog);
        else
            log::error(T, msg::kRefreshSaveFailedLog, saved.error());
    }
    if (tokens.user) {
        // Cached before the event, which takes the profile by move.
        auto profile = services::profile::from_backend(*tokens.user);
        (void)services::profile::save_cached(store, profile);
        emit_success(ctx, std::move(profile));
    } else {
        log::warn(T, "{}", msg::kNoProfileLog);
        emit_success(ctx, std::nullopt);
    }
    (void)server.stop();
}

}  // namespace

// Returns as soon as the browser is open and the task is running; how the sign-in ended is told
// later by events.
Answer<LoginResponse> start_google_login_via_api(const SignInSettings& settings, platform::Context& ctx) {
    // Only the check matters here: the configuration itself is dropped, and its absence ends the
    // command.
    TRY(sign_in_config(ctx));
    // Tested before the server is bound, since without a background runner nothing could finish
    // the attempt.
    if (!ctx.background) return fail(msg::kNoBackground);

    // Bound first because the redirect address needs the port. Shared ownership lets the task keep
    // the server after this function returns.
    std::shared_ptr<CallbackServer> server = TRY(CallbackServer::start(ctx.clock, settings.server));
    // Port 8421, for example, gives an address ending in ":8421/callback". The numeric host
    // matches the one interface the server listens on.
    const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", server->port());

    // A client that cannot be made leaves the server to be discarded (which shuts it down) with the text as is.
    bool client_failed = false;
    auto answer = backend::call<Json>(ctx, {.log = {T},
                                            .request = {.operation = api::Operation::start_sign_in(redirect_uri),
                                                        .service = backend::Service::auth_api,
                                                        .credential = backend::Credential::none},
                                            .reader = backend::as_is(true),
                                            .on_client_failure = [&](const api::Failure& f) -> Answer<Json> {
                                                // The returned error is only text, so this flag
                                                // tells the code below which kind of failure it was.
                                                client_failed = true;
                                                return std::unexpected(f.text);
                                            }});
    if (!answer) {
        if (client_failed) return std::unexpected(answer.error());
        (void)server->stop();
        console::eprint(msg::kStartFailedPrint, answer.error());
        return std::unexpected(fmt::format(msg::kStartFailed, answer.error()));
    }

    auto start = read_start_answer(*answer);
    Attempt attempt{start.state, start.code_verifier, redirect_uri, server};
    auto store = secure_storage::Store::open(ctx.env);
    // Each start overwrites these keys, so they describe the latest attempt, while a running task
    // uses its own copies. If a save fails, the early return drops the last owners of the server,
    // whose destructor stops it.
    TRY(store.set_string(keys::kOAuthState, attempt.state));
    TRY(store.set_string(keys::kOAuthCodeVerifier, attempt.code_verifier));
    TRY(store.set_string(keys::kOAuthRedirectUri, redirect_uri));
    TRY(store.set_string(keys::kOAuthServerPort, std::to_string(server->port())));

    // Must come before the browser opens: the server is already answering, and a redirect whose
    // state is not registered gets the error page and cannot end the attempt.
    server->validator().register_state(attempt.state);

    if (start.auth_url) {
        // Only a web page is opened: any other scheme from the backend could start another handler.
        auto opened = platform::is_web_url(*start.auth_url) ? platform::open_url(ctx.env, *start.auth_url)
                                                            : std::expected<void, std::string>(fail(msg::kNotWebUrl));
        if (!opened) {
            (void)server->stop();
            return std::unexpected(fmt::format(msg::kBrowserFailed, opened.error()));
        }
    }

    // Copied because the settings are a reference that may be gone when the task runs.
    const auto wait = settings.wait;
    // The task outlives this call: it keeps its own copy of the context (whose parts the host keeps alive).
    auto spawned = ctx.background->spawn([task_ctx = ctx, attempt, wait]() mutable { complete_sign_in(task_ctx, attempt, wait); });
    if (!spawned) {
        (void)server->stop();
        return std::unexpected(fmt::format(msg::kSpawnFailed, spawned.error()));
    }
    // Success here means only that the attempt is under way, not that the user is signed in.
    return LoginResponse{true, std::string(msg::kLoginOpened), start.auth_url};
}

Answer<TokenResponse> handle_google_callback_via_api(const CallbackArgs& a, platform::Context& ctx) {
    TRY(sign_in_config(ctx));
    auto store = secure_storage::Store::open(ctx.env);
    // A storage error is returned as it is; a missing value gets its own message below.
    auto verifier = TRY(store.get_string(keys::kOAuthCodeVerifier));
    if (!verifier) return fail(msg::kNoVerifier);
    auto redirect_uri = TRY(store.get_string(keys::kOAuthRedirectUri));
    if (!redirect_uri) return fail(msg::kNoRedirectUri);

    auto answer = exchange_code(ctx, a.code, a.state, *verifier, *redirect_uri, msg::kCallbackFailedLog, nullptr, nullptr);
    if (!answer) {
        // The event carries the plain error text, the returned error the wrapped one.
        emit_error(ctx, msg::kCallbackFailedTitle, answer.error());
        return std::unexpected(fmt::format(msg::kCallbackFailed, answer.error()));
    }
    auto tokens = api::read_refresh_answer(*answer);
    // Dots plus one: "a.b.c" has two dots and so three parts, and an empty token counts as one.
    // Only the length and this count are logged, not the token.
    const auto parts = std::ranges::count(tokens.access_token, '.') + 1;
    log::info(T, msg::kTokenLengthLog, tokens.access_token.size());
    log::info(T, msg::kTokenPartsLog, parts);
    if (!services::tokens::is_jwt_form(tokens.access_token)) {
        log::error(T, msg::kNotJwtDetailLog, tokens.access_token.size(), parts);
        emit_error(ctx, msg::kBadTokenTitle, msg::kNotJwtRelogin);
        return fail(msg::kNotJwtRelogin);
    }
    log::info(T, "{}", msg::kJwtOkLog);
    // A failed save ends the command from here on, and what was saved before it is not undone.
    TRY(store.set_string(keys::kApiJwtToken, tokens.access_token));
    log::info(T, "{}", msg::kJwtSavedLog);
    if (tokens.refresh_token) {
        TRY(store.set_string(keys::kGoogleRefreshToken, *tokens.refresh_token));
        log::info(T, "{}", msg::kRefreshSavedLog);
    }
    // Without a user no success event is sent, and the returned tokens are the whole outcome.
    if (tokens.user) {
        auto profile = services::profile::from_backend(*tokens.user);
        TRY(services::profile::save_cached(store, profile));
        emit_success(ctx, std::move(profile));
    }
    // A lifetime past what a signed 64-bit count holds (some 292 billion years) is written as the largest one.
    const auto expires_in = static_cast<std::int64_t>(std::min<std::uint64_t>(tokens.expires_in, INT64_MAX));
    // The caller receives the tokens themselves, whereas the background task only stores them.
    return TokenResponse{tokens.access_token, tokens.refresh_token, expires_in, tokens.token_type, ""};
}


}  // namespace tarnwick::features::oauth
