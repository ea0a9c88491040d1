/*
 * Maps failure words, texts and HTTP statuses to records, and turns those records into JSON and
 * log text. classify_auth_error picks a builder by the type word: token exchange and API failures
 * are then split by status, network failures by words found in the details. classify_network_error
 * does its own word search with a different order and different retry advice. debug_form and the
 * AuthError to_json share kind_name and carries_text, so the log and the UI agree on how a kind is
 * written.
 */
#include "features/auth_error/classify.hpp"

#include <fmt/format.h>

#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::auth_error {
namespace {

// True when either word occurs anywhere in the text. The search is case-sensitive, which is why
// "dns" and "DNS" are passed as a pair, and it matches inside words: "connect" also finds
// "connection".
bool contains(const std::string& text, std::string_view a, std::string_view b) {
    return text.find(a) != std::string::npos || text.find(b) != std::string::npos;
}

bool server_status(std::uint16_t s) { return s >= 500 && s <= 599; }

const std::vector<std::string> kAdmin = {"システム管理者に連絡してください"};
const std::vector<std::string> kWaitAndRetry = {"しばらく待ってから再試行してください"};

// The status picks message, code and delay together from one row, while retry_possible and the
// suggested actions depend just on whether it is 403.
AuthError token_exchange_failed(const std::string& details, std::uint16_t status) {
    AuthError e;
    e.kind = AuthErrorKind::TokenExchangeFailed;
    e.technical_message = fmt::format("Token exchange failed with status {}: {}", status, details);
    // The views point at string literals, so they stay valid until they are copied into the record
    // below.
    struct Row {
        std::string_view message, code;
        std::optional<std::uint64_t> retry_after;
    };
    // Exact statuses come first, then the 500 to 599 range, then the catch-all: 503 gives
    // SERVER_ERROR with 60 seconds, 404 gives UNKNOWN_HTTP_ERROR with 30. A 403 has no delay,
    // which reaches the UI as null.
    Row row = status == 400   ? Row{"認証情報が無効です。再度ログインしてください。", "INVALID_REQUEST", 5}
              : status == 401 ? Row{"認証に失敗しました。設定を確認してください。", "UNAUTHORIZED", 10}
              : status == 403 ? Row{"アクセスが拒否されました。アプリケーションの権限を確認してください。", "FORBIDDEN", std::nullopt}
              : status == 429 ? Row{"リクエストが多すぎます。しばらく待ってから再試行してください。", "RATE_LIMIT", 300}
              : server_status(status)
                  ? Row{"サーバーで一時的な問題が発生しています。しばらく待ってから再試行してください。", "SERVER_ERROR", 60}
                  : Row{"認証処理中にエラーが発生しました。", "UNKNOWN_HTTP_ERROR", 30};
    e.user_message = row.message;
    e.error_code = row.code;
    e.retry_after_seconds = row.retry_after;
    e.retry_possible = status != 403;
    e.suggested_actions = status == 403 ? kAdmin : kWaitAndRetry;
    return e;
}

AuthError api_error(const std::string& details, std::uint16_t status) {
    // The API's name is the text before the first colon: "Calendar: quota exceeded" gives
    // "Calendar". Without a colon find returns npos, so the whole text becomes the name.
    const std::string api = details.substr(0, details.find(':'));
    AuthError e;
    e.kind = AuthErrorKind::ApiError;
    e.carried = api;
    // The details are kept whole, so the name appears twice: "Calendar API error 429: Calendar:
    // quota exceeded".
    e.technical_message = fmt::format("{} API error {}: {}", api, status, details);
    e.error_code = fmt::format("API_ERROR_{}", status);
    e.user_message = status == 401   ? "認証の有効期限が切れました。再度ログインしてください。"
                     : status == 403 ? "APIへのアクセス権限がありません。設定を確認してください。"
                     : status == 404 ? "要求されたリソースが見つかりません。"
                     : status == 429 ? "APIの利用制限に達しました。しばらく待ってから再試行してください。"
                     : server_status(status) ? "Google APIで一時的な問題が発生しています。"
                                             : "APIエラーが発生しました。";
    // Unlike the token exchange, a 403 carries a delay here too, so whether a retry makes sense
    // has to be read from retry_possible and not from the presence of a delay.
    e.retry_after_seconds = status == 429 ? 300 : 60;
    e.retry_possible = status != 403;
    e.suggested_actions = status == 403 ? kAdmin : kWaitAndRetry;
    return e;
}

// The branches choose just the message and the code; delay and suggested actions are common to
// them, and retry_possible keeps its default of true.
AuthError network_error(const std::string& details) {
    AuthError e;
    e.kind = AuthErrorKind::NetworkError;
    e.carried = details;
    e.technical_message = fmt::format("Network error: {}", details);
    // Timeout first, then connecting, then DNS: details naming both DNS and connecting count as connecting.
    if (contains(details, "timeout", "タイムアウト")) {
        e.user_message = "接続がタイムアウトしました。ネットワーク接続を確認してください。";
        e.error_code = "NETWORK_TIMEOUT";
    } else if (contains(details, "connect", "接続")) {
        e.user_message = "ネットワークに接続できません。インターネット接続を確認してください。";
        e.error_code = "NETWORK_CONNECT_FAILED";
    } else if (contains(details, "dns", "DNS")) {
        e.user_message = "DNS解決に失敗しました。ネットワーク設定を確認してください。";
        e.error_code = "DNS_RESOLUTION_FAILED";
    } else {
        e.user_message = "ネットワークエラーが発生しました。接続を確認してください。";
        e.error_code = "NETWORK_ERROR";
    }
    e.retry_after_seconds = 30;
    e.suggested_actions = {"インターネット接続を確認してください", "VPNを使用している場合は、一時的に無効にしてください",
                           "ファイアウォール設定を確認してください"};
    return e;
}

// These names go into the JSON and have to match the AuthErrorType text in result_types. The
// return after the switch covers a value outside the enumeration.
std::string_view kind_name(AuthErrorKind k) {
    switch (k) {
        case AuthErrorKind::UserCancelled: return "UserCancelled";
        case AuthErrorKind::InvalidAuthCode: return "InvalidAuthCode";
        case AuthErrorKind::TokenExchangeFailed: return "TokenExchangeFailed";
        case AuthErrorKind::ApiError: return "ApiError";
        case AuthErrorKind::NetworkError: return "NetworkError";
        case AuthErrorKind::SecurityViolation: return "SecurityViolation";
        case AuthErrorKind::RateLimit: return "RateLimit";
        case AuthErrorKind::ServerError: return "ServerError";
        case AuthErrorKind::ConfigurationError: return "ConfigurationError";
        case AuthErrorKind::UnknownError: return "UnknownError";
    }
    return "UnknownError";
}

// Decides between the plain name and the form with a text, for log and JSON alike. It has to list
// the same kinds for which the classifiers fill `carried`; a kind left out would lose its text in
// the output.
bool carries_text(AuthErrorKind k) {
    return k == AuthErrorKind::ApiError || k == AuthErrorKind::NetworkError || k == AuthErrorKind::UnknownError;
}

}  // namespace

std::string_view name(NetworkErrorKind k) {
    switch (k) {
        case NetworkErrorKind::Timeout: return "Timeout";
        case NetworkErrorKind::DnsResolutionFailed: return "DnsResolutionFailed";
        case NetworkErrorKind::ConnectionFailed: return "ConnectionFailed";
        case NetworkErrorKind::RequestFailed: return "RequestFailed";
        case NetworkErrorKind::Unknown: return "Unknown";
    }
    return "Unknown";
}

// The type word must match exactly; anything else ends as UnknownError. The status matters just
// for token_exchange_failed and api_error. The braced records are filled by position, so a new or
// moved field in AuthError means changing them too; the "" after the kind is the unused `carried`.
AuthError classify_auth_error(const std::string& type, const std::string& details, std::optional<std::uint16_t> status) {
    if (type == "user_cancelled")
        return {AuthErrorKind::UserCancelled, "", "ログインがキャンセルされました。", "User cancelled OAuth authentication",
                "USER_CANCELLED", true, std::nullopt, {"再度ログインボタンをクリックしてください"}};
    if (type == "invalid_auth_code")
        return {AuthErrorKind::InvalidAuthCode, "", "認証に失敗しました。再度お試しください。",
                fmt::format("Invalid authorization code: {}", details), "INVALID_AUTH_CODE", true, 5,
                {"ブラウザでログインを完了してください", "問題が続く場合は、ブラウザのキャッシュをクリアしてください"}};
    // Without a status the failure is taken as the server's.
    if (type == "token_exchange_failed") return token_exchange_failed(details, status.value_or(500));
    // With no status this yields code "API_ERROR_500" and the message for a temporary Google API
    // problem.
    if (type == "api_error") return api_error(details, status.value_or(500));
    if (type == "network_error") return network_error(details);
    if (type == "security_violation")
        return {AuthErrorKind::SecurityViolation, "", "セキュリティ上の問題が検出されました。再度ログインしてください。",
                fmt::format("Security violation detected: {}", details), "SECURITY_VIOLATION", true, 60,
                {"ブラウザのキャッシュとクッキーをクリアしてください", "問題が続く場合は、システム管理者に連絡してください"}};
    // `carried` holds the unrecognised type word, not the details; the technical message has both.
    return {AuthErrorKind::UnknownError, type, "予期しないエラーが発生しました。",
            fmt::format("Unknown error type '{}': {}", type, details), "UNKNOWN_ERROR", true, 30, {"再試行してください"}};
}

// The first matching word decides, from timeout down to the general "request". So "request failed:
// connection refused" is ConnectionFailed, and "request timeout" is Timeout. The details become
// the technical message unchanged, and the time is passed in so the result depends on the
// arguments alone.
NetworkErrorResponse classify_network_error(const std::string& details, const std::string& operation,
                                            std::chrono::system_clock::time_point now) {
    NetworkErrorResponse r;
    r.technical_message = details;
    r.operation = operation;
    r.timestamp = now;
    // Here DNS is tested before connecting, unlike the sign-in side's network errors.
    if (contains(details, "timeout", "タイムアウト")) {
        r.kind = NetworkErrorKind::Timeout;
        r.user_message = fmt::format(
            "{}の処理がタイムアウトしました。ネットワーク接続が遅いか、サーバーが混雑している可能性があります。", operation);
        r.suggested_actions = {"しばらく待ってから再試行してください", "ネットワーク接続の速度を確認してください",
                               "VPNを使用している場合は、一時的に無効にしてください"};
        r.is_retryable = true;
        r.retry_after_seconds = 30;
    } else if (contains(details, "dns", "DNS")) {
        r.kind = NetworkErrorKind::DnsResolutionFailed;
        r.user_message =
            fmt::format("{}でDNS解決に失敗しました。インターネット接続またはDNS設定を確認してください。", operation);
        r.suggested_actions = {"インターネット接続を確認してください",
                               "DNS設定を確認してください（8.8.8.8や1.1.1.1を試してください）", "ルーターを再起動してください"};
        // A delay is set even where is_retryable is false, because this record's
        // retry_after_seconds is a plain number with no empty state.
        r.is_retryable = false;
        r.retry_after_seconds = 60;
    } else if (contains(details, "connect", "接続")) {
        r.kind = NetworkErrorKind::ConnectionFailed;
        r.user_message = fmt::format("{}でサーバーに接続できませんでした。インターネット接続を確認してください。", operation);
        r.suggested_actions = {"インターネット接続を確認してください", "ファイアウォール設定を確認してください",
                               "プロキシ設定を確認してください"};
        r.is_retryable = true;
        r.retry_after_seconds = 10;
    } else if (contains(details, "request", "リクエスト")) {
        r.kind = NetworkErrorKind::RequestFailed;
        r.user_message = fmt::format("{}でリクエストの送信に失敗しました。ネットワーク設定を確認してください。", operation);
        r.suggested_actions = {"ネットワーク設定を確認してください", "アンチウイルスソフトの設定を確認してください"};
        r.is_retryable = false;
        r.retry_after_seconds = 15;
    } else {
        r.kind = NetworkErrorKind::Unknown;
        r.user_message = fmt::format("{}で不明なネットワークエラーが発生しました。", operation);
        r.suggested_actions = {"ネットワーク接続を確認してください", "しばらく待ってから再試行してください"};
        r.is_retryable = true;
        r.retry_after_seconds = 30;
    }
    return r;
}

std::string debug_form(const AuthError& e) {
    if (!carries_text(e.kind)) return std::string(kind_name(e.kind));
    // Dumping the text as JSON adds the quotes and escapes quotes and line breaks inside it. The
    // replace handler substitutes invalid UTF-8; the library's default would throw, and details
    // can be arbitrary text. Japanese stays readable because ASCII-only output is off.
    return fmt::format("{}({})", kind_name(e.kind), Json(e.carried).dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json to_json(const AuthError& e) {
    Json j = Json::object();
    // A carrying kind becomes an object with one member, such as {"ApiError": "Calendar"}, while
    // the other kinds are a bare string. The UI has to tell the two shapes apart.
    if (carries_text(e.kind)) j["error_type"] = Json::object({{std::string(kind_name(e.kind)), e.carried}});
    else j["error_type"] = kind_name(e.kind);
    j["user_message"] = e.user_message;
    j["technical_message"] = e.technical_message;
    j["error_code"] = e.error_code;
    j["retry_possible"] = e.retry_possible;
    // The member is written even without a delay, as null, in line with the `number | null`
    // declared to the UI. Both branches are wrapped in Json to give the conditional one type.
    j["retry_after_seconds"] = e.retry_after_seconds ? Json(*e.retry_after_seconds) : Json(nullptr);
    j["suggested_actions"] = e.suggested_actions;
    return j;
}

Json to_json(const NetworkErrorResponse& r) {
    Json j = Json::object();
    j["error_type"] = name(r.kind);
    j["user_message"] = r.user_message;
    j["technical_message"] = r.technical_message;
    j["suggested_actions"] = r.suggested_actions;
    j["is_retryable"] = r.is_retryable;
    j["retry_after_seconds"] = r.retry_after_seconds;
    j["operation"] = r.operation;
    j["timestamp"] = rfc3339::format_utc_z(r.timestamp);
    return j;
}

}  // namespace tarnwick::features::auth_error
