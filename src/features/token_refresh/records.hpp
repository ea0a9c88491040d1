#pragma once
// The records of token renewal and expiry: the one command argument and the records answered besides the
// token record (services/tokens/records.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/json/fields.hpp"

namespace tarnwick::features::token_refresh {

struct RefreshFailureArgs {
    std::string error_message;
};
constexpr auto describe(json::Of<RefreshFailureArgs>) {
    using R = RefreshFailureArgs;
    return json::record<R>("RefreshFailureArgs", json::Absent::left_out,
                           json::field("errorMessage", &R::error_message));
}

struct TokenExpiryStatus {
    std::string status;  // "no_token", "expired", "expiring_soon", "valid"
    std::string expires_at;
    std::int64_t remaining_seconds = 0;
    bool needs_refresh = false;
};
constexpr auto describe(json::Of<TokenExpiryStatus>) {
    using R = TokenExpiryStatus;
    return json::record<R>("TokenExpiryStatus", json::Absent::null,
                           json::field("status", &R::status),
                           json::field("expires_at", &R::expires_at),
                           json::field("remaining_seconds", &R::remaining_seconds),
                           json::field("needs_refresh", &R::needs_refresh));
}

struct ReauthenticationRequest {
    bool requires_reauth = true;
    std::string error_type;
    std::string user_message;
    std::string technical_message;
    std::string suggested_action;
    std::optional<std::uint64_t> retry_after_seconds;
};
constexpr auto describe(json::Of<ReauthenticationRequest>) {
    using R = ReauthenticationRequest;
    return json::record<R>("ReauthenticationRequest", json::Absent::null,
                           json::field("requires_reauth", &R::requires_reauth),
                           json::field("error_type", &R::error_type),
                           json::field("user_message", &R::user_message),
                           json::field("technical_message", &R::technical_message),
                           json::field("suggested_action", &R::suggested_action),
                           json::field("retry_after_seconds", &R::retry_after_seconds));
}

// What a renewal's failure text calls for: the kind of failure, the message for the user and how long to
// wait, each read from the text's words.
ReauthenticationRequest reauthentication_for(const std::string& failure_text);

}  // namespace tarnwick::features::token_refresh
