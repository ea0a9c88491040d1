#pragma once
// The one place that reads, caches, renews and discards the Google token set (keys::kGoogleTokenSet). It
// renews at Google's token endpoint with the refresh-token grant and throws the set away as soon as Google
// says the refresh token is no longer usable, so that it is not tried again.
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "platform/context.hpp"
#include "shared/http/https_client.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::services::tokens {

inline constexpr std::string_view kDefaultGoogleTokenUrl = "https://oauth2.googleapis.com/token";
// A renewal is due when the access token has this long or less left.
inline constexpr std::chrono::seconds kRenewWithin{300};

using TokenSet = secure_storage::TokenSet;

// TARNWICK_GOOGLE_TOKEN_URL, else Google's endpoint.
std::string google_token_url(const platform::Env& env);

// "404 Not Found": a status with its standard reason phrase.
std::string status_with_reason(int status);

// Google's answer to a refresh-token grant.
struct GrantAnswer {
    std::string access_token;
    std::int64_t expires_in = 0;  // as received
    std::optional<std::string> refresh_token;
    std::optional<std::string> token_type;
};

// POSTs the refresh-token grant (client_id, refresh_token, grant_type, form-encoded in that order) to
// google_token_url with the HTTP client's default user agent (none): the answer with whatever status it has,
// or the HTTP client's error text.
std::expected<http::Response, std::string> post_refresh_grant(platform::Context& ctx, const std::string& client_id,
                                                              const std::string& refresh_token);
// Reads a 2xx answer of the grant. An expires_in that cannot be added to `now` is refused rather than wrapped.
std::expected<GrantAnswer, std::string> read_grant_answer(std::string_view body, std::chrono::system_clock::time_point now);

// A renewal: the new set, and the lifetime Google gave it.
struct Renewal {
    TokenSet tokens;
    std::int64_t expires_in = 0;
};

// One per command call: its cache is seen by nobody else.
class TokenManager {
public:
    explicit TokenManager(platform::Context& ctx);

    std::expected<std::optional<TokenSet>, std::string> get_tokens();
    std::expected<void, std::string> save_tokens(const TokenSet& set);
    std::expected<void, std::string> clear_tokens();
    std::expected<TokenSet, std::string> refresh(const std::string& client_id);
    std::expected<Renewal, std::string> renew(const std::string& client_id);
    // Renews when kRenewWithin or less is left (also when already expired); nothing when no renewal was done.
    std::expected<std::optional<TokenSet>, std::string> refresh_if_needed(const std::string& client_id);

private:
    platform::Context& ctx_;
    secure_storage::Store store_;
    std::mutex cache_mutex_;  // guards cache_ only; never held during store or network input and output
    std::optional<TokenSet> cache_;
};

}  // namespace tarnwick::services::tokens
