// The failure classifiers: every row of both tables, the order in which substrings are tried, and the records
// exactly as the UI receives them.
#include <gtest/gtest.h>

#include "features/auth_error/classify.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::features::auth_error {
namespace {

// The expected text is the complete record compared as a string, so the order of the keys and the
// explicit nulls count as much as the values.
struct AuthCase {
    std::string name;
    std::string type;
    std::string details;
    // Without a status, token_exchange_failed and api_error are classified as 500, and that number
    // also shows in the expected text. The remaining kinds leave this empty and mention no status.
    std::optional<std::uint16_t> status;
    std::string expected;  // the record's JSON
    friend void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }
};

class AuthErrors : public testing::TestWithParam<AuthCase> {};

TEST_P(AuthErrors, ClassifyExactly) {
    const auto& c = GetParam();
    // Comparing the written form covers the record's key names as well as the classifier's choice.
    EXPECT_EQ(json::write(classify_auth_error(c.type, c.details, c.status)).dump(), c.expected);
}

// This and the next two constants are finished JSON arrays that the builders below splice in
// without quotes, so an edit must leave them valid JSON.
const std::string kWait = R"(["しばらく待ってから再試行してください"])";
const std::string kAdmin = R"(["システム管理者に連絡してください"])";
const std::string kNet =
    R"(["インターネット接続を確認してください","VPNを使用している場合は、一時的に無効にしてください","ファイアウォール設定を確認してください"])";

// Expected record for a failed token exchange. The details are fixed as `d`, so a row that uses
// this must pass "d" as its details. `after` is text rather than a number so that it can be
// `null`, as for 403, which also turns the retry off and advises contacting the administrator.
std::string exchange(int status, std::string message, std::string code, std::string after, bool retry,
                     const std::string& actions) {
    // A raw literal ends at `)"`, so in `"user_message":")"` the quote before the parenthesis
    // opens the JSON string, and the first quote inside the next literal closes it. Nothing is
    // escaped: a message with a quote or backslash in it would give an expectation that is not the
    // record's JSON.
    return R"({"error_type":"TokenExchangeFailed","user_message":")" + message +
           R"(","technical_message":"Token exchange failed with status )" + std::to_string(status) + R"(: d","error_code":")" +
           code + R"(","retry_possible":)" + (retry ? "true" : "false") + R"(,"retry_after_seconds":)" + after +
           R"(,"suggested_actions":)" + actions + "}";
}

// `name` is what stands before the first colon of the details, passed separately so that the cut
// itself is tested. For "People: quota: exceeded" with 429 the record holds ApiError "People", the
// technical message "People API error 429: People: quota: exceeded" and the code API_ERROR_429.
std::string api(const std::string& name, int status, const std::string& details, std::string message, std::string after,
                bool retry, const std::string& actions) {
    return R"({"error_type":{"ApiError":")" + name + R"("},"user_message":")" + message + R"(","technical_message":")" +
           name + " API error " + std::to_string(status) + ": " + details + R"(","error_code":"API_ERROR_)" +
           std::to_string(status) + R"(","retry_possible":)" + (retry ? "true" : "false") +
           R"(,"retry_after_seconds":)" + after + R"(,"suggested_actions":)" + actions + "}";
}

// The retry flag, the 30 seconds and the actions are fixed, so what the details say decides only
// the user message and the code. The details themselves appear twice, in the error type and in the
// technical message.
std::string network(const std::string& details, std::string message, std::string code) {
    return R"({"error_type":{"NetworkError":")" + details + R"("},"user_message":")" + message +
           R"(","technical_message":"Network error: )" + details + R"(","error_code":")" + code +
           R"(","retry_possible":true,"retry_after_seconds":30,"suggested_actions":)" + kNet + "}";
}

// Case matters: `USER_CANCELLED` is an unknown type, and `Timeout` is not a timeout. Where several
// words fit, timeout is tried before connect and connect before DNS, so "connect timeout" gives
// NETWORK_TIMEOUT and "DNS connect" gives NETWORK_CONNECT_FAILED. An exchange status of 599 is
// still a server error like 500, while 302 falls through to UNKNOWN_HTTP_ERROR. A 403 is not
// retryable in either group, yet the API row keeps 60 seconds where the exchange row has null.
INSTANTIATE_TEST_SUITE_P(
    Table, AuthErrors,
    testing::Values(
        AuthCase{"user_cancelled", "user_cancelled", "x", std::nullopt,
                 R"({"error_type":"UserCancelled","user_message":"ログインがキャンセルされました。","technical_message":"User cancelled OAuth authentication","error_code":"USER_CANCELLED","retry_possible":true,"retry_after_seconds":null,"suggested_actions":["再度ログインボタンをクリックしてください"]})"},
        AuthCase{"upper_case_word_is_unknown", "USER_CANCELLED", "x", std::nullopt,
                 R"({"error_type":{"UnknownError":"USER_CANCELLED"},"user_message":"予期しないエラーが発生しました。","technical_message":"Unknown error type 'USER_CANCELLED': x","error_code":"UNKNOWN_ERROR","retry_possible":true,"retry_after_seconds":30,"suggested_actions":["再試行してください"]})"},
        AuthCase{"invalid_auth_code", "invalid_auth_code", "bad", std::nullopt,
                 R"({"error_type":"InvalidAuthCode","user_message":"認証に失敗しました。再度お試しください。","technical_message":"Invalid authorization code: bad","error_code":"INVALID_AUTH_CODE","retry_possible":true,"retry_after_seconds":5,"suggested_actions":["ブラウザでログインを完了してください","問題が続く場合は、ブラウザのキャッシュをクリアしてください"]})"},
        AuthCase{"exchange_400", "token_exchange_failed", "d", 400,
                 exchange(400, "認証情報が無効です。再度ログインしてください。", "INVALID_REQUEST", "5", true, kWait)},
        AuthCase{"exchange_401", "token_exchange_failed", "d", 401,
                 exchange(401, "認証に失敗しました。設定を確認してください。", "UNAUTHORIZED", "10", true, kWait)},
        AuthCase{"exchange_403", "token_exchange_failed", "d", 403,
                 exchange(403, "アクセスが拒否されました。アプリケーションの権限を確認してください。", "FORBIDDEN", "null", false, kAdmin)},
        AuthCase{"exchange_429", "token_exchange_failed", "d", 429,
                 exchange(429, "リクエストが多すぎます。しばらく待ってから再試行してください。", "RATE_LIMIT", "300", true, kWait)},
        AuthCase{"exchange_no_status_is_500", "token_exchange_failed", "d", std::nullopt,
                 exchange(500, "サーバーで一時的な問題が発生しています。しばらく待ってから再試行してください。", "SERVER_ERROR", "60", true, kWait)},
        AuthCase{"exchange_599", "token_exchange_failed", "d", 599,
                 exchange(599, "サーバーで一時的な問題が発生しています。しばらく待ってから再試行してください。", "SERVER_ERROR", "60", true, kWait)},
        AuthCase{"exchange_other", "token_exchange_failed", "d", 302,
                 exchange(302, "認証処理中にエラーが発生しました。", "UNKNOWN_HTTP_ERROR", "30", true, kWait)},
        AuthCase{"api_429_name_before_colon", "api_error", "People: quota: exceeded", 429,
                 api("People", 429, "People: quota: exceeded", "APIの利用制限に達しました。しばらく待ってから再試行してください。", "300", true, kWait)},
        AuthCase{"api_without_colon", "api_error", "People", 401,
                 api("People", 401, "People", "認証の有効期限が切れました。再度ログインしてください。", "60", true, kWait)},
        AuthCase{"api_403", "api_error", "X: y", 403,
                 api("X", 403, "X: y", "APIへのアクセス権限がありません。設定を確認してください。", "60", false, kAdmin)},
        AuthCase{"api_404", "api_error", "X: y", 404, api("X", 404, "X: y", "要求されたリソースが見つかりません。", "60", true, kWait)},
        AuthCase{"api_no_status_is_500", "api_error", "X: y", std::nullopt,
                 api("X", 500, "X: y", "Google APIで一時的な問題が発生しています。", "60", true, kWait)},
        AuthCase{"api_other", "api_error", "X: y", 418, api("X", 418, "X: y", "APIエラーが発生しました。", "60", true, kWait)},
        AuthCase{"network_timeout_before_connect", "network_error", "connect timeout", std::nullopt,
                 network("connect timeout", "接続がタイムアウトしました。ネットワーク接続を確認してください。", "NETWORK_TIMEOUT")},
        AuthCase{"network_capital_timeout_is_not_timeout", "network_error", "Timeout", std::nullopt,
                 network("Timeout", "ネットワークエラーが発生しました。接続を確認してください。", "NETWORK_ERROR")},
        AuthCase{"network_connect_before_dns", "network_error", "DNS connect", std::nullopt,
                 network("DNS connect", "ネットワークに接続できません。インターネット接続を確認してください。", "NETWORK_CONNECT_FAILED")},
        AuthCase{"network_dns", "network_error", "dns lookup", std::nullopt,
                 network("dns lookup", "DNS解決に失敗しました。ネットワーク設定を確認してください。", "DNS_RESOLUTION_FAILED")},
        AuthCase{"network_japanese_timeout", "network_error", "タイムアウト", std::nullopt,
                 network("タイムアウト", "接続がタイムアウトしました。ネットワーク接続を確認してください。", "NETWORK_TIMEOUT")},
        AuthCase{"security_violation", "security_violation", "state", std::nullopt,
                 R"({"error_type":"SecurityViolation","user_message":"セキュリティ上の問題が検出されました。再度ログインしてください。","technical_message":"Security violation detected: state","error_code":"SECURITY_VIOLATION","retry_possible":true,"retry_after_seconds":60,"suggested_actions":["ブラウザのキャッシュとクッキーをクリアしてください","問題が続く場合は、システム管理者に連絡してください"]})"}),
    [](const auto& p) { return p.param.name; });

// A kind that carries text prints it quoted in parentheses; one that carries none prints as its
// bare name. The suite name can be reused here because gtest registers the table's suite as
// Table/AuthErrors.
TEST(AuthErrors, DebugFormNamesTheKindAndQuotesWhatItCarries) {
    EXPECT_EQ(debug_form(classify_auth_error("api_error", "People: x", 500).error_type), R"(ApiError("People"))");
    EXPECT_EQ(debug_form(classify_auth_error("user_cancelled", "", std::nullopt).error_type), "UserCancelled");
}

struct NetworkCase {
    std::string name;
    std::string details;
    std::string operation;
    // Ends right after the retry_after_seconds number, without a comma or closing brace, because
    // the test appends the operation, the timestamp and the brace.
    std::string expected_prefix;  // the record's JSON up to "operation"
    friend void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }
};

class NetworkErrors : public testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkErrors, ClassifyExactly) {
    const auto& c = GetParam();
    // The instant is passed in rather than read from a clock, so the timestamp can be compared
    // exactly: midnight of 1 March 2025 plus 9 hours and 250 milliseconds is written as
    // 09:00:00.250Z, fraction included.
    const auto at = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9} +
                    std::chrono::milliseconds{250};
    // The operation is pasted into the expected JSON as it stands, so a row's operation must not
    // contain characters that JSON escapes, such as quotes.
    EXPECT_EQ(json::write(classify_network_error(c.details, c.operation, at)).dump(),
              c.expected_prefix + R"(,"operation":")" + c.operation + R"(","timestamp":"2025-03-01T09:00:00.250Z"})");
}

// This classifier tries DNS before connect, the opposite of the table above: "DNS connect" is
// DnsResolutionFailed here. The operation opens the user message, so an empty one leaves a
// sentence that starts with the particle で. A wait is given even where is_retryable is false: 60
// seconds for DNS, 15 for a failed request. `Timeout` with a capital matches no word and ends as
// Unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkErrors,
    testing::Values(
        NetworkCase{"timeout", "read timeout", "同期",
                    R"({"error_type":"Timeout","user_message":"同期の処理がタイムアウトしました。ネットワーク接続が遅いか、サーバーが混雑している可能性があります。","technical_message":"read timeout","suggested_actions":["しばらく待ってから再試行してください","ネットワーク接続の速度を確認してください","VPNを使用している場合は、一時的に無効にしてください"],"is_retryable":true,"retry_after_seconds":30)"},
        NetworkCase{"dns_before_connect", "DNS connect", "",
                    R"({"error_type":"DnsResolutionFailed","user_message":"でDNS解決に失敗しました。インターネット接続またはDNS設定を確認してください。","technical_message":"DNS connect","suggested_actions":["インターネット接続を確認してください","DNS設定を確認してください（8.8.8.8や1.1.1.1を試してください）","ルーターを再起動してください"],"is_retryable":false,"retry_after_seconds":60)"},
        NetworkCase{"connect", "接続できません", "A",
                    R"({"error_type":"ConnectionFailed","user_message":"Aでサーバーに接続できませんでした。インターネット接続を確認してください。","technical_message":"接続できません","suggested_actions":["インターネット接続を確認してください","ファイアウォール設定を確認してください","プロキシ設定を確認してください"],"is_retryable":true,"retry_after_seconds":10)"},
        NetworkCase{"request", "bad request", "A",
                    R"({"error_type":"RequestFailed","user_message":"Aでリクエストの送信に失敗しました。ネットワーク設定を確認してください。","technical_message":"bad request","suggested_actions":["ネットワーク設定を確認してください","アンチウイルスソフトの設定を確認してください"],"is_retryable":false,"retry_after_seconds":15)"},
        NetworkCase{"unknown", "Timeout", "A",
                    R"({"error_type":"Unknown","user_message":"Aで不明なネットワークエラーが発生しました。","technical_message":"Timeout","suggested_actions":["ネットワーク接続を確認してください","しばらく待ってから再試行してください"],"is_retryable":true,"retry_after_seconds":30)"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace tarnwick::features::auth_error
