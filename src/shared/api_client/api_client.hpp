#pragma once
// The HTTPS JSON client for the program's two backend services (authentication API, record API).
//
// A command builds one client for one base URL, sends its requests and drops it. Every request goes through
// one executor that joins the URL, logs the request (credentials masked), sends it once with the client's
// time limit and turns the outcome into either an Answer (status 200-299 with a JSON body) or a Failure
// that keeps its kind next to one Japanese error text that callers may match by substring:
//   "APIサーバーのURLはHTTPS必須です"                create(): base URL not starting with "https://"
//   "HTTPクライアントの作成に失敗しました: …"         create(): no HTTP handle, unusable extra root file
//   "リクエストエラー: …"                            time-out, refused connection, broken body, bad certificate
//   "認証に失敗しました。トークンが無効です"          401
//   "アクセスが拒否されました"                        403
//   "クライアントエラー: 404"                         other 4xx
//   "サーバーエラー: 503"                             5xx and any other status
//   "レスポンスの解析に失敗しました: …"               2xx whose body is not one JSON value (an empty body too)
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

#include "platform/context.hpp"
#include "shared/api_client/base_config.hpp"
#include "shared/http/https_client.hpp"

namespace tarnwick::api {

inline constexpr std::string_view kUserAgent = "tarnwick-desktop/1.0";
inline constexpr std::string_view kLogTarget = "quorvel_lib::shared::api_client";

struct Answer {
    std::uint16_t status = 0;
    Json body;  // the body parsed as one JSON value
    // The first member name an object of the body repeats (the value kept is the last one). Strict record
    // readers refuse such a body; the rest of the program may ignore it.
    std::optional<std::string> duplicate_member;
};

// A request that did not give an Answer. `text` is the exact display text listed above; `kind` and `status`
// let callers decide (renew a token, go offline) without reading the text.
struct Failure {
    enum class Kind {
        config,     // create(): the base URL or the HTTP handle
        transport,  // no status arrived, or the body broke off, or was refused (too large, bad certificate, ...)
        timeout,    // the time limit ran out
        status,     // a status outside 200-299; `status` holds it
        parse,      // a 2xx body that is not one JSON value
    };
    Kind kind = Kind::transport;
    std::uint16_t status = 0;
    std::string text;
    // For transport and timeout: which step of the exchange broke, as the HTTP client told it (a name that
    // did not resolve, a connection refused, a body cut off, ...).
    std::optional<http::FailureKind> cause = std::nullopt;
    // For a 4xx whose body is a JSON object: its "message" text (else its "error" text), what the service
    // said of the request it refused. `text` stays the client's own.
    std::optional<std::string> service_message = std::nullopt;
};

using Result = std::expected<Answer, Failure>;

// The user record inside a sign-in or refresh answer.
struct UserProfile {
    std::string id;
    std::string email;
    std::string name;
    std::optional<std::string> picture;
    bool verified_email = true;
    std::optional<std::string> locale;
};

// The answer of "auth/google/refresh" (and, read the same way, of "auth/google/callback").
struct RefreshAnswer {
    std::string access_token;                  // "access_token"; empty when absent
    std::optional<std::string> refresh_token;  // "refresh_token"
    std::uint64_t expires_in = 3600;           // "expires_in" (unsigned integer); 3600 when absent
    std::string token_type = "Bearer";         // "token_type"; "Bearer" when absent
    std::optional<UserProfile> user;           // "user" (object)
};

// Members of the wrong type count as absent. In "user": id, email and name are "" when absent, picture and
// locale optional, verified_email true unless it is the boolean false.
RefreshAnswer read_refresh_answer(const Json& body);

// One request of the client: its method, its path under the base URL, its body and its headers. Every
// request is built here, the named ones included, so that what a caller logs of a request (its method and
// path) is always what it sends.
struct Operation {
    http::Method method = http::Method::get;
    std::string path;  // relative to the base URL; leading and trailing slashes are absorbed
    std::optional<Json> body = std::nullopt;
    // "Authorization: Bearer {token}" and "Content-Type: application/json"; otherwise only the content type.
    bool bearer = true;

    // Authenticated JSON requests.
    static Operation get(std::string path);
    static Operation post(std::string path, Json body);
    static Operation put(std::string path, Json body);
    static Operation del(std::string path);

    // POST "api/v1/auth/verify" {}.
    static Operation verify_token();
    // POST "auth/google/refresh" {} (the token is a Google access token).
    static Operation refresh_bearer_token();
    // POST "auth/google/start" {"redirect_uri"}: no credential.
    static Operation start_sign_in(std::string_view redirect_uri);
    // POST "auth/google/callback" {"code", "state", "code_verifier", "redirect_uri"}: no credential.
    static Operation complete_sign_in(std::string_view code, std::string_view state, std::string_view code_verifier,
                                      std::string_view redirect_uri);
    // POST "api/v1/events" {"user_id", "event_type", "timestamp", "client_info": {"platform", "version"}}.
    static Operation log_event(std::string_view user_id, std::string_view event_type,
                               std::chrono::system_clock::time_point now);
};

class ApiClient {
public:
    // base_url must start with "https://" (exactly, case-sensitive). Limits, extra roots: from http.
    static std::expected<ApiClient, Failure> create(std::string base_url, const platform::HttpSettings& http);
    // Parses the trust anchors and readies a connection handle for clients made with these settings, so
    // that the first request does not wait for them (tens of milliseconds). A failure is left for that
    // request to report.
    static void prepare(const platform::HttpSettings& http);

    ApiClient(ApiClient&&) noexcept;
    ApiClient& operator=(ApiClient&&) noexcept;
    ~ApiClient();

    const std::string& base_url() const;

    // Sends one request; the token goes into the Authorization header of an operation that carries one.
    Result send(const Operation& operation, std::string_view bearer_token);

    // Operation::get(path) and the others, sent with the token.
    Result get(std::string_view path, std::string_view bearer_token);
    Result post(std::string_view path, const Json& body, std::string_view bearer_token);
    Result put(std::string_view path, const Json& body, std::string_view bearer_token);
    Result del(std::string_view path, std::string_view bearer_token);

    // GET "{base URL}/health" with no extra header: true for 200-299, false for any other status, or
    // "ヘルスチェックに失敗しました: …" when no status arrived.
    std::expected<bool, std::string> health_check();

    // Operation::verify_token() with the token: true for an answer, false for every error.
    bool verify_token(std::string_view bearer_token);
    // Operation::refresh_bearer_token() with the token, its answer read leniently.
    std::expected<RefreshAnswer, Failure> refresh_bearer_token(std::string_view bearer_token);
    Result start_sign_in(std::string_view redirect_uri);
    Result complete_sign_in(std::string_view code, std::string_view state, std::string_view code_verifier,
                            std::string_view redirect_uri);
    Result log_event(std::string_view bearer_token, std::string_view user_id, std::string_view event_type,
                     std::chrono::system_clock::time_point now);

private:
    struct Impl;
    explicit ApiClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// base URL without its trailing "/" + "/" + path without its leading "/".
std::string join_url(std::string_view base_url, std::string_view path);

}  // namespace tarnwick::api
