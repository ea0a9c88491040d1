#include "shared/api_client/api_client.hpp"

#include <thread>

#include <fmt/format.h>

#include "platform/log.hpp"
#include "shared/api_client/masking.hpp"
#include "shared/http/https_client.hpp"
#include "shared/json/parse.hpp"
#include "shared/json_errors.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::api {
namespace {

constexpr auto T = kLogTarget;

// What a refusal's body says, when it is a JSON object with a "message" (or else an "error") text.
std::optional<std::string> refusal_message(std::string_view body) {
    auto parsed = json_parse::parse(body, {.max_depth = json_parse::kPeerMaxDepth});
    if (!parsed || !parsed->is_object()) return std::nullopt;
    for (const char* member : {"message", "error"})
        if (auto it = parsed->find(member); it != parsed->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    return std::nullopt;
}

http::Headers headers_of(const Operation& op, std::string_view token) {
    if (!op.bearer) return {{"Content-Type", "application/json"}};
    return {{"Authorization", fmt::format("Bearer {}", token)}, {"Content-Type", "application/json"}};
}

// Treats a body that is no object, a missing member and a member of another type alike: no value,
// so callers choose the default.
std::optional<std::string> string_member(const Json& body, const char* name) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

// Leaves exactly one slash at the joint, however many either side brings: "base//" and "/a/b" give
// "base/a/b". An empty path gives "base/".
std::string join_url(std::string_view base_url, std::string_view path) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    while (path.starts_with('/')) path.remove_prefix(1);
    return fmt::format("{}/{}", base_url, path);
}

// Reads leniently and has no failure result: a missing or mistyped member just takes its default.
// An empty access_token therefore means the server sent none, and the caller has to test for it.
RefreshAnswer read_refresh_answer(const Json& body) {
    RefreshAnswer answer;
    answer.access_token = string_member(body, "access_token").value_or("");
    answer.refresh_token = string_member(body, "refresh_token");
    if (body.is_object()) {
        // Only a non-negative integer counts. 3600 is taken, while -1, 3600.5 or "3600" leave
        // expires_in as it was.
        if (auto it = body.find("expires_in"); it != body.end() && it->is_number_unsigned())
            answer.expires_in = it->get<std::uint64_t>();
        // A user is set only when the member is an object. Inside it a missing id, email or name
        // becomes an empty string, while picture and locale stay without a value.
        if (auto it = body.find("user"); it != body.end() && it->is_object()) {
            UserProfile user;
            user.id = string_member(*it, "id").value_or("");
            user.email = string_member(*it, "email").value_or("");
            user.name = string_member(*it, "name").value_or("");
            user.picture = string_member(*it, "picture");
            if (auto v = it->find("verified_email"); v != it->end() && v->is_boolean()) user.verified_email = v->get<bool>();
            user.locale = string_member(*it, "locale");
            answer.user = std::move(user);
        }
    }
    answer.token_type = string_member(body, "token_type").value_or("Bearer");
    return answer;
}

struct ApiClient::Impl {
    std::string base_url;
    http::Client http;
    std::chrono::milliseconds retry_delay{1000};
    // Retries after the first attempt, so 0 means one attempt and no waiting.
    std::uint32_t max_retries = 0;

    Result execute(const Operation& op, std::string_view token);
};

namespace {

std::string_view failure_kind_line(http::FailureKind kind) {
    switch (kind) {
        case http::FailureKind::timeout: return "タイムアウトエラー";
        // A name that does not resolve is a connection that could not be made.
        case http::FailureKind::resolve:
        case http::FailureKind::connect: return "接続エラー - サーバーに接続できません";
        case http::FailureKind::builder: return "リクエスト構築エラー";
        case http::FailureKind::body: return "レスポンスボディエラー";
        case http::FailureKind::decode: return "デコードエラー";
        case http::FailureKind::other: return "";
    }
    return "";
}

}  // namespace

Result ApiClient::Impl::execute(const Operation& op, std::string_view token) {
    const std::string url = join_url(base_url, op.path);
    const auto method = http::method_name(op.method);
    const auto headers = headers_of(op, token);
    log::info(T, "APIリクエスト開始: {} {}", method, url);
    if (log::enabled(log::Level::debug, T)) {
        log::debug(T, "リクエストヘッダー: {}", render_masked_headers(headers));
        if (op.body) log::debug(T, "リクエストボディ: {}", render_masked_body(*op.body));
    }

    http::Request request{op.method, url, headers, std::nullopt};
    std::optional<http::Response> response;
    Failure last_failure;
    std::optional<std::string> body_error;
    if (op.body) {
        try {
            request.body = op.body->dump();
        } catch (const std::exception& e) {
            body_error = json_errors::describe(e);
        }
    }

    for (std::uint32_t attempt = 0; attempt <= max_retries; ++attempt) {
        log::debug(T, "HTTPリクエスト試行 {}/{}", attempt + 1, max_retries + 1);
        auto sent = body_error ? std::expected<http::Response, http::Failure>(
                                     std::unexpected(http::Failure{http::FailureKind::builder, *body_error}))
                               : http.send(request);
        if (!sent) {
            last_failure = {sent.error().kind == http::FailureKind::timeout ? Failure::Kind::timeout
                                                                            : Failure::Kind::transport,
                            0, fmt::format("リクエストエラー: {}", sent.error().message), sent.error().kind};
            log::error(T, "{}", last_failure.text);
            if (auto kind = failure_kind_line(sent.error().kind); !kind.empty()) log::error(T, "{}", kind);
        } else {
            int status = sent->status;
            log::debug(T, "HTTPレスポンス受信: status={}", status);
            if (status >= 200 && status <= 299) {
                response = std::move(*sent);
                break;
            }
            const auto code = static_cast<std::uint16_t>(status);
            if (status == 401) {
                log::error(T, "認証エラー: 401 Unauthorized");
                return std::unexpected(Failure{Failure::Kind::status, code, "認証に失敗しました。トークンが無効です"});
            }
            if (status == 403) {
                log::error(T, "認可エラー: 403 Forbidden");
                return std::unexpected(Failure{Failure::Kind::status, code, "アクセスが拒否されました"});
            }
            if (status >= 400 && status <= 499) {
                Failure failure{Failure::Kind::status, code, fmt::format("クライアントエラー: {}", status)};
                failure.service_message = refusal_message(sent->body);
                log::error(T, "{}", failure.text);
                return std::unexpected(std::move(failure));
            }
            last_failure = {Failure::Kind::status, code, fmt::format("サーバーエラー: {}", status)};
            log::warn(T, "{} - リトライします", last_failure.text);
        }
        if (attempt < max_retries) {
            auto wait = retry_delay * (attempt + 1);
            std::this_thread::sleep_for(wait);
            log::info(T, "{}ms後にリトライします", wait.count());
        }
    }

    if (!response) {
        log::error(T, "全てのリトライが失敗しました: {}", last_failure.text);
        return std::unexpected(std::move(last_failure));
    }
    log::info(T, "APIレスポンス受信: status={}", response->status);
    Answer answer;
    answer.status = static_cast<std::uint16_t>(response->status);
    // Parsed once, here: answers may hold records a few levels deep, never thousands.
    auto parsed = json_parse::parse(response->body, {.max_depth = json_parse::kPeerMaxDepth,
                                                     .first_duplicate = &answer.duplicate_member});
    if (!parsed) {
        Failure failure{Failure::Kind::parse, answer.status, fmt::format("レスポンスの解析に失敗しました: {}", parsed.error())};
        log::error(T, "{}", failure.text);
        return std::unexpected(std::move(failure));
    }
    answer.body = std::move(*parsed);
    if (log::enabled(log::Level::debug, T)) log::debug(T, "レスポンスボディ: {}", render_masked_body(answer.body));
    return answer;
}

// The destructor and moves are defined below Impl because unique_ptr needs the complete type to
// delete it. A moved-from client holds a null impl_ and may only be assigned to or destroyed.
ApiClient::ApiClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ApiClient::ApiClient(ApiClient&&) noexcept = default;
ApiClient& ApiClient::operator=(ApiClient&&) noexcept = default;
ApiClient::~ApiClient() = default;

namespace {
http::ClientOptions client_options(const platform::HttpSettings& settings) {
    return {std::string(kUserAgent), settings.timeout, settings.extra_ca_file};
}
}  // namespace

std::expected<ApiClient, Failure> ApiClient::create(std::string base_url, const platform::HttpSettings& settings) {
    if (!base_url.starts_with("https://"))
        return std::unexpected(Failure{Failure::Kind::config, 0, "APIサーバーのURLはHTTPS必須です"});
    auto client = http::Client::create(client_options(settings));
    if (!client)
        return std::unexpected(
            Failure{Failure::Kind::config, 0, fmt::format("HTTPクライアントの作成に失敗しました: {}", client.error())});
    return ApiClient(std::make_unique<Impl>(Impl{std::move(base_url), std::move(*client)}));
}

// A failure is ignored here because create makes its own client later and reports the error then.
void ApiClient::prepare(const platform::HttpSettings& settings) {
    (void)http::Client::create(client_options(settings));  // the handle goes back to the pool, ready
}

const std::string& ApiClient::base_url() const { return impl_->base_url; }

Operation Operation::get(std::string path) { return {http::Method::get, std::move(path)}; }
Operation Operation::post(std::string path, Json body) { return {http::Method::post, std::move(path), std::move(body)}; }
Operation Operation::put(std::string path, Json body) { return {http::Method::put, std::move(path), std::move(body)}; }
Operation Operation::del(std::string path) { return {http::Method::del, std::move(path)}; }

Operation Operation::verify_token() { return post("api/v1/auth/verify", Json::object()); }
Operation Operation::refresh_bearer_token() { return post("auth/google/refresh", Json::object()); }

Operation Operation::start_sign_in(std::string_view redirect_uri) {
    return {http::Method::post, "auth/google/start", Json{{"redirect_uri", redirect_uri}}, false};
}

Operation Operation::complete_sign_in(std::string_view code, std::string_view state, std::string_view code_verifier,
                                      std::string_view redirect_uri) {
    Json body = {{"code", code}, {"state", state}, {"code_verifier", code_verifier}, {"redirect_uri", redirect_uri}};
    return {http::Method::post, "auth/google/callback", std::move(body), false};
}

Operation Operation::log_event(std::string_view user_id, std::string_view event_type,
                               std::chrono::system_clock::time_point now) {
    return post("api/v1/events", {{"user_id", user_id},
                                  {"event_type", event_type},
                                  {"timestamp", rfc3339::format_utc(now)},
                                  {"client_info", {{"platform", "macos"}, {"version", "1.0.0"}}}});
}

Result ApiClient::send(const Operation& operation, std::string_view token) { return impl_->execute(operation, token); }

Result ApiClient::get(std::string_view path, std::string_view token) { return send(Operation::get(std::string(path)), token); }

Result ApiClient::post(std::string_view path, const Json& body, std::string_view token) {
    return send(Operation::post(std::string(path), body), token);
}

Result ApiClient::put(std::string_view path, const Json& body, std::string_view token) {
    return send(Operation::put(std::string(path), body), token);
}

Result ApiClient::del(std::string_view path, std::string_view token) { return send(Operation::del(std::string(path)), token); }

// Tells two outcomes apart: an error means no answer came, while false means the server answered
// with a status outside 2xx.
std::expected<bool, std::string> ApiClient::health_check() {
    // The base URL as it is, then "/health"; sent directly, without the executor's logging and classification.
    auto sent = impl_->http.send({http::Method::get, impl_->base_url + "/health", {}, std::nullopt});
    if (!sent) return std::unexpected(fmt::format("ヘルスチェックに失敗しました: {}", sent.error().message));
    return sent->status >= 200 && sent->status <= 299;
}

bool ApiClient::verify_token(std::string_view token) { return send(Operation::verify_token(), token).has_value(); }

std::expected<RefreshAnswer, Failure> ApiClient::refresh_bearer_token(std::string_view token) {
    auto answer = send(Operation::refresh_bearer_token(), token);
    if (!answer) return std::unexpected(answer.error());
    return read_refresh_answer(answer->body);
}

Result ApiClient::start_sign_in(std::string_view redirect_uri) { return send(Operation::start_sign_in(redirect_uri), {}); }

Result ApiClient::complete_sign_in(std::string_view code, std::string_view state, std::string_view code_verifier,
                                   std::string_view redirect_uri) {
    return send(Operation::complete_sign_in(code, state, code_verifier, redirect_uri), {});
}

Result ApiClient::log_event(std::string_view token, std::string_view user_id, std::string_view event_type,
                            std::chrono::system_clock::time_point now) {
    return send(Operation::log_event(user_id, event_type, now), token);
}

}  // namespace tarnwick::api
