/*
 * Turns the text of a failed renewal into a ReauthenticationRequest by searching it for known
 * words. Two tables are searched separately, one for the kind of failure and its user message, the
 * other for the waiting time. In each table the first matching row wins.
 */
#include "features/token_refresh/records.hpp"

#include <algorithm>
#include <span>

#include "features/token_refresh/messages.hpp"

namespace tarnwick::features::token_refresh {
namespace {

namespace msg = messages;
using Words = std::span<const std::string_view>;

// Plain substring search, where one word is enough. An empty list matches nothing.
bool mentions(const std::string& text, Words words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

// words only points at the arrays in messages.hpp, which live as long as the program.
struct KindRow {
    Words words;
    std::string_view type;
    std::string_view message;
};
// Tried in order; the last row is for everything else.
constexpr KindRow kKindRows[] = {
    {msg::kExpiredWords, "token_expired", msg::kUserTokenExpired},
    {msg::kNetworkWords, "network_error", msg::kUserNetwork},
    {msg::kRateLimitWords, "rate_limit", msg::kUserRateLimit},
    {msg::kServerWords, "server_error", msg::kUserServer},
    {msg::kAuthFailedWords, "auth_failed", msg::kUserAuthFailed},
    {{}, "unknown_error", msg::kUserAuthFailed},
};

// Has no fallback row: a text without these words gets no waiting time.
struct WaitRow {
    Words words;
    std::uint64_t seconds;
};
// How long to wait is read on its own: an expired token reported with a rate limit still waits.
constexpr WaitRow kWaitRows[] = {
    {msg::kRateLimitWords, 300},
    {msg::kServerWords, 60},
    {msg::kNetworkWords, 30},
};

}  // namespace

// A text with ネットワーク alone gives network_error and 30 seconds; one with 期限切れ and レート制限 gives
// token_expired and 300.
ReauthenticationRequest reauthentication_for(const std::string& text) {
    auto kind = std::ranges::find_if(kKindRows, [&](const KindRow& r) { return mentions(text, r.words); });
    // The last row has no words and so never matches by itself; it is picked here when the search
    // runs off the end.
    if (kind == std::end(kKindRows)) kind = std::prev(std::end(kKindRows));
    auto wait = std::ranges::find_if(kWaitRows, [&](const WaitRow& r) { return mentions(text, r.words); });
    return {true,
            std::string(kind->type),
            std::string(kind->message),
            text,
            "login",
            wait != std::end(kWaitRows) ? std::optional<std::uint64_t>(wait->seconds) : std::nullopt};
}

}  // namespace tarnwick::features::token_refresh
