/*
 * Keeps one Google token set in step between the secure store and an in-memory copy, and exchanges
 * its refresh token for a new access token when asked or when little time is left. A renewal takes
 * the current set through get_tokens, posts the grant, reads the answer against a single reading
 * of the clock and saves the merged set before handing it out. The store is changed before the
 * cache on saving and clearing. A refusal with 400, 401 or 403 clears both, while renew leaves
 * them alone after a transport error, 429 or 5xx.
 */
#include "services/tokens/google_tokens.hpp"

#include <limits>

#include <fmt/format.h>
#include <httplib.h>

#include "services/tokens/messages.hpp"
#include "platform/console.hpp"
#include "shared/http/https_client.hpp"
#include "shared/json/parse.hpp"
#include "shared/time/rfc3339.hpp"
#include "shared/try.hpp"

namespace tarnwick::services::tokens {
namespace {

namespace msg = messages;

// Gives nullptr for a status without an entry. That includes 2xx, 429 and 5xx, which renew deals
// with before it asks for a phrase.
const char* reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 103: return "Early Hints";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        default: return nullptr;
    }
}

// Joins the fields in the order given. Values are percent-encoded, so a value a&b is sent as a%26b
// and cannot start a new field; names are written as they are and must need no encoding.
std::string form_body(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        body += httplib::detail::encode_query_param(value);
    }
    return body;
}

}  // namespace

std::string google_token_url(const platform::Env& env) {
    // A variable that is set but empty counts as unset.
    if (auto url = env.get("TARNWICK_GOOGLE_TOKEN_URL"); url && !url->empty()) return *url;
    return std::string(kDefaultGoogleTokenUrl);
}

// A status without a known phrase is given as the bare number: 404 becomes "404 Not Found", 429
// just "429".
std::string status_with_reason(int status) {
    const char* reason = reason_phrase(status);
    return reason ? fmt::format("{} {}", status, reason) : fmt::format("{}", status);
}

// Keeps a reference to the context, which therefore has to outlive the manager.
TokenManager::TokenManager(platform::Context& ctx) : ctx_(ctx), store_(secure_storage::Store::open(ctx.env)) {}

std::expected<std::optional<TokenSet>, std::string> TokenManager::get_tokens() {
    {
        // The block ends the lock before the store is read, so a slow store does not hold up other
        // users of the cache.
        std::lock_guard lock(cache_mutex_);
        if (cache_) return cache_;
    }
    auto loaded = TRY(store_.load_token_set(secure_storage::keys::kGoogleTokenSet));
    // Absence is not cached: the next call asks the store again.
    if (!loaded) return std::optional<TokenSet>{};
    std::lock_guard lock(cache_mutex_);
    cache_ = *loaded;
    return loaded;
}

std::expected<void, std::string> TokenManager::save_tokens(const TokenSet& set) {
    // Store first, cache second: when the write fails, the cache still holds what it held before.
    if (auto saved = store_.save_token_set(secure_storage::keys::kGoogleTokenSet, set); !saved) return saved;
    std::lock_guard lock(cache_mutex_);
    cache_ = set;
    return {};
}

std::expected<void, std::string> TokenManager::clear_tokens() {
    // The cache is emptied only once the store has let go of the set; otherwise get_tokens would
    // read it back from there.
    if (auto cleared = store_.clear_token_set(secure_storage::keys::kGoogleTokenSet); !cleared) return cleared;
    std::lock_guard lock(cache_mutex_);
    cache_.reset();
    return {};
}

std::expected<http::Response, std::string> post_refresh_grant(platform::Context& ctx, const std::string& client_id,
                                                              const std::string& refresh_token) {
    // A default client's request: the backend's user agent is not sent to Google, nor any other.
    auto client = TRY(http::Client::create({.user_agent = {}, .timeout = ctx.http.timeout, .extra_ca_file = ctx.http.extra_ca_file}));
    auto sent = client.send({http::Method::post,
                              google_token_url(ctx.env),
                              {{"Content-Type", "application/x-www-form-urlencoded"}},
                              form_body({{"client_id", client_id},
                                         {"refresh_token", refresh_token},
                                         {"grant_type", "refresh_token"}})});
    // Only a failure to get an answer is an error here. A 400 comes back as a normal response for
    // the caller to judge.
    if (!sent) return std::unexpected(sent.error().message);
    return std::move(*sent);
}

std::expected<GrantAnswer, std::string> read_grant_answer(std::string_view text, std::chrono::system_clock::time_point now) {
    auto body = json_parse::parse(text);
    if (!body) return std::unexpected(fmt::format(msg::kTokenParseFailed, body.error()));
    // The lookup is made on objects only; a body such as [] or 3 ends up with the same message as
    // an object without the token.
    auto access = body->is_object() ? body->find("access_token") : body->end();
    if (!body->is_object() || access == body->end() || !access->is_string())
        return std::unexpected(std::string(msg::kNoAccessToken));
    auto expires = body->find("expires_in");
    // A fraction such as 3599.5 or a text such as "3599" is treated like a missing expires_in.
    if (expires == body->end() || !expires->is_number_integer()) return std::unexpected(std::string(msg::kNoExpiresIn));
    // An expiry too far away to be represented ends the renewal instead of wrapping around.
    const std::int64_t max_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::time_point::max() - now).count() - 1;
    // An unsigned value above the signed range would come out negative if read directly:
    // 18446744073709551615 would become -1 and pass the range check. It is replaced by the largest
    // signed value, which the check below refuses.
    const bool is_unsigned = expires->is_number_unsigned();
    const std::int64_t seconds = is_unsigned && expires->get<std::uint64_t>() > static_cast<std::uint64_t>(max_seconds)
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : expires->get<std::int64_t>();
    // Zero and negative values within the range are accepted and give an expiry at or before now.
    if (seconds > max_seconds || seconds < -max_seconds)
        return std::unexpected(fmt::format(msg::kExpiryOutOfRange, expires->dump()));
    GrantAnswer answer;
    answer.access_token = access->get<std::string>();
    answer.expires_in = seconds;
    // The two optional fields do not fail the answer: one of another type is treated as absent.
    if (auto rt = body->find("refresh_token"); rt != body->end() && rt->is_string()) answer.refresh_token = rt->get<std::string>();
    if (auto tt = body->find("token_type"); tt != body->end() && tt->is_string()) answer.token_type = tt->get<std::string>();
    return answer;
}

std::expected<TokenSet, std::string> TokenManager::refresh(const std::string& client_id) {
    return TRY(renew(client_id)).tokens;
}

// Works on the current set whatever time it has left; the test for whether a renewal is due
// belongs to refresh_if_needed.
std::expected<Renewal, std::string> TokenManager::renew(const std::string& client_id) {
    const auto current = TRY(get_tokens());
    if (!current) return fail(msg::kNothingToRefresh);
    const TokenSet old = *current;
    if (!old.refresh_token) {
        // Without a refresh token the set cannot be renewed, so it is dropped. If clearing fails,
        // the store's error is returned in place of the message below.
        TRY(clear_tokens());
        return fail(msg::kNoRefreshToken);
    }

    auto sent = post_refresh_grant(ctx_, client_id, *old.refresh_token);
    if (!sent) return std::unexpected(fmt::format(msg::kRefreshRequestFailed, sent.error()));

    if (sent->status >= 200 && sent->status <= 299) {
        // Read once and used for both the range check and the sum below; the check holds only for
        // the instant it was made with.
        const auto now = ctx_.clock.now();
        auto answer = TRY(read_grant_answer(sent->body, now));
        TokenSet renewed;
        renewed.access_token = std::move(answer.access_token);
        renewed.expires_at = now + std::chrono::seconds(answer.expires_in);
        // An answer may leave the refresh token out, which means the old one stays in use.
        // Dropping it here would make the next renewal end in kNoRefreshToken.
        renewed.refresh_token = answer.refresh_token ? answer.refresh_token : old.refresh_token;
        renewed.token_type = answer.token_type.value_or("Bearer");
        // GrantAnswer carries no scope, so the old one is kept.
        renewed.scope = old.scope;
        // Saved before it is returned: if the store fails, the caller gets the error and not the
        // new tokens.
        TRY(save_tokens(renewed));
        return Renewal{std::move(renewed), answer.expires_in};
    }

    const int status = sent->status;
    // Doubles as the flag for a refusal: it stays empty for statuses other than the three below.
    std::string_view refusal;
    if (status == 400) refusal = msg::kRefreshInvalid;
    else if (status == 401) refusal = msg::kRefreshUnauthorised;
    else if (status == 403) refusal = msg::kRefreshForbidden;
    if (!refusal.empty()) {
        // Google refused the refresh token itself: it must not be tried again.
        TRY(clear_tokens());
        return fail(refusal);
    }
    // These answers say nothing about the refresh token, so the set is left in place.
    if (status == 429) return fail(msg::kRefreshTooMany);
    if (status >= 500 && status <= 599) return fail(msg::kRefreshServerError);
    return std::unexpected(fmt::format(msg::kRefreshOther, status_with_reason(status), sent->body));
}

std::expected<std::optional<TokenSet>, std::string> TokenManager::refresh_if_needed(const std::string& client_id) {
    const auto current = TRY(get_tokens());
    if (!current) return std::optional<TokenSet>{};
    // The cast drops fractions: with 300.9 seconds left this is 300 and the renewal goes ahead,
    // with 301 it does not.
    auto remaining = std::chrono::duration_cast<std::chrono::seconds>(current->expires_at - ctx_.clock.now());
    if (remaining > kRenewWithin) return std::optional<TokenSet>{};
    auto renewed = refresh(client_id);
    if (!renewed) {
        // Clears after a failure of refresh from whatever cause, including those after which renew
        // itself keeps the set. An error from the clearing is returned instead of the renewal's.
        TRY(clear_tokens());
        return std::unexpected(fmt::format(msg::kAutoRefreshFailed, renewed.error()));
    }
    console::print(msg::kAutoRefreshed, rfc3339::format_utc(renewed->expires_at));
    return std::optional<TokenSet>{std::move(*renewed)};
}

}  // namespace tarnwick::services::tokens
