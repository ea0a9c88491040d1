#include "features/auth_error/classify.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "features/auth_error/messages.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::auth_error {
namespace {

namespace msg = messages;
using Words = std::span<const std::string_view>;
using Actions = std::span<const std::string_view>;

std::vector<std::string> texts(Actions actions) { return {actions.begin(), actions.end()}; }

bool mentions(const std::string& text, Words words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

// The first row that `matches`; the last row is the one for everything else.
template <typename Row, std::size_t N, typename P>
const Row& first_match(const Row (&rows)[N], P matches) {
    auto it = std::ranges::find_if(rows, matches);
    return it != std::end(rows) ? *it : rows[N - 1];
}

// --- by status ------------------------------------------------------------------------------------------

struct StatusRow {
    std::uint16_t from, to;  // the statuses the row covers
    std::string_view message;
    std::string_view code;  // the exchange's codes; an API's code names its status
    std::optional<std::uint64_t> retry_after;
    bool retry_possible;
    Actions actions;
};

const StatusRow& row_for(const StatusRow (&rows)[6], std::uint16_t status) {
    return first_match(rows, [&](const StatusRow& r) { return status >= r.from && status <= r.to; });
}

constexpr StatusRow kExchangeRows[] = {
    {400, 400, msg::kExchange400, "INVALID_REQUEST", 5, true, msg::kWaitActions},
    {401, 401, msg::kExchange401, "UNAUTHORIZED", 10, true, msg::kWaitActions},
    {403, 403, msg::kExchange403, "FORBIDDEN", std::nullopt, false, msg::kAdminActions},
    {429, 429, msg::kExchange429, "RATE_LIMIT", 300, true, msg::kWaitActions},
    {500, 599, msg::kExchange5xx, "SERVER_ERROR", 60, true, msg::kWaitActions},
    {0, 65535, msg::kExchangeOther, "UNKNOWN_HTTP_ERROR", 30, true, msg::kWaitActions},
};

constexpr StatusRow kApiRows[] = {
    {401, 401, msg::kApi401, "", 60, true, msg::kWaitActions},
    {403, 403, msg::kApi403, "", 60, false, msg::kAdminActions},
    {404, 404, msg::kApi404, "", 60, true, msg::kWaitActions},
    {429, 429, msg::kApi429, "", 300, true, msg::kWaitActions},
    {500, 599, msg::kApi5xx, "", 60, true, msg::kWaitActions},
    {0, 65535, msg::kApiOther, "", 60, true, msg::kWaitActions},
};

// Without a status the failure is taken as the server's.
constexpr std::uint16_t kNoStatus = 500;

AuthError token_exchange_failed(const std::string& details, std::optional<std::uint16_t> given) {
    const auto status = given.value_or(kNoStatus);
    const auto& row = row_for(kExchangeRows, status);
    return {{AuthErrorKind::TokenExchangeFailed}, std::string(row.message),
            fmt::format(msg::kExchangeTechnical, status, details), std::string(row.code), row.retry_possible,
            row.retry_after, texts(row.actions)};
}

// The API's name is what the details say before their first ':'.
AuthError api_error(const std::string& details, std::optional<std::uint16_t> given) {
    const auto status = given.value_or(kNoStatus);
    const auto& row = row_for(kApiRows, status);
    const std::string api = details.substr(0, details.find(':'));
    return {{AuthErrorKind::ApiError, api}, std::string(row.message), fmt::format(msg::kApiTechnical, api, status, details),
            fmt::format(msg::kApiCode, status), row.retry_possible, row.retry_after, texts(row.actions)};
}

// --- by the words of the details ---------------------------------------------------------------------------

struct NetworkRow {
    Words words;
    std::string_view message, code;
};

// Timeout first, then connecting, then DNS: details naming both DNS and connecting count as connecting.
constexpr NetworkRow kNetworkRows[] = {
    {msg::kTimeoutWords, msg::kNetworkTimeout, "NETWORK_TIMEOUT"},
    {msg::kConnectWords, msg::kNetworkConnect, "NETWORK_CONNECT_FAILED"},
    {msg::kDnsWords, msg::kNetworkDns, "DNS_RESOLUTION_FAILED"},
    {{}, msg::kNetworkOther, "NETWORK_ERROR"},
};

AuthError network_error(const std::string& details, std::optional<std::uint16_t>) {
    const auto& row = first_match(kNetworkRows, [&](const NetworkRow& r) { return mentions(details, r.words); });
    return {{AuthErrorKind::NetworkError, details}, std::string(row.message), fmt::format(msg::kNetworkTechnical, details),
            std::string(row.code), true, 30, texts(msg::kNetworkActions)};
}

struct OperationRow {
    Words words;
    NetworkErrorKind kind;
    std::string_view message;  // {} is the operation
    Actions actions;
    bool retryable;
    std::uint64_t retry_after;
};

// Here DNS is tested before connecting, unlike the sign-in side's network errors.
constexpr OperationRow kOperationRows[] = {
    {msg::kTimeoutWords, NetworkErrorKind::Timeout, msg::kOperationTimeout, msg::kOperationTimeoutActions, true, 30},
    {msg::kDnsWords, NetworkErrorKind::DnsResolutionFailed, msg::kOperationDns, msg::kOperationDnsActions, false, 60},
    {msg::kConnectWords, NetworkErrorKind::ConnectionFailed, msg::kOperationConnect, msg::kOperationConnectActions, true, 10},
    {msg::kRequestWords, NetworkErrorKind::RequestFailed, msg::kOperationRequest, msg::kOperationRequestActions, false, 15},
    {{}, NetworkErrorKind::Unknown, msg::kOperationUnknown, msg::kOperationUnknownActions, true, 30},
};

// --- by the type word ---------------------------------------------------------------------------------------

AuthError user_cancelled(const std::string&, std::optional<std::uint16_t>) {
    return {{AuthErrorKind::UserCancelled}, std::string(msg::kUserCancelled), std::string(msg::kUserCancelledTechnical),
            "USER_CANCELLED", true, std::nullopt, texts(msg::kUserCancelledActions)};
}

AuthError invalid_auth_code(const std::string& details, std::optional<std::uint16_t>) {
    return {{AuthErrorKind::InvalidAuthCode}, std::string(msg::kInvalidAuthCode),
            fmt::format(msg::kInvalidAuthCodeTechnical, details), "INVALID_AUTH_CODE", true, 5,
            texts(msg::kInvalidAuthCodeActions)};
}

AuthError security_violation(const std::string& details, std::optional<std::uint16_t>) {
    return {{AuthErrorKind::SecurityViolation}, std::string(msg::kSecurityViolation),
            fmt::format(msg::kSecurityViolationTechnical, details), "SECURITY_VIOLATION", true, 60,
            texts(msg::kSecurityViolationActions)};
}

struct TypeRow {
    std::string_view word;  // exact, case-sensitive
    AuthError (*classify)(const std::string& details, std::optional<std::uint16_t> status);
};

constexpr TypeRow kTypeRows[] = {
    {"user_cancelled", user_cancelled},
    {"invalid_auth_code", invalid_auth_code},
    {"token_exchange_failed", token_exchange_failed},
    {"api_error", api_error},
    {"network_error", network_error},
    {"security_violation", security_violation},
};

}  // namespace

AuthError classify_auth_error(const std::string& type, const std::string& details, std::optional<std::uint16_t> status) {
    if (auto row = std::ranges::find(kTypeRows, type, &TypeRow::word); row != std::end(kTypeRows))
        return row->classify(details, status);
    return {{AuthErrorKind::UnknownError, type}, std::string(msg::kUnknown),
            fmt::format(msg::kUnknownTechnical, type, details), "UNKNOWN_ERROR", true, 30, texts(msg::kUnknownActions)};
}

NetworkErrorResponse classify_network_error(const std::string& details, const std::string& operation,
                                            std::chrono::system_clock::time_point now) {
    const auto& row = first_match(kOperationRows, [&](const OperationRow& r) { return mentions(details, r.words); });
    return {row.kind,         fmt::format(fmt::runtime(row.message), operation), details, texts(row.actions),
            row.retryable,    row.retry_after,  operation,          rfc3339::format_utc_z(now)};
}

}  // namespace tarnwick::features::auth_error
