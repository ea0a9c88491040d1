#include "features/account/commands.hpp"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "features/account/requests.hpp"
#include "services/backend/call.hpp"
#include "platform/console.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/text/utf8.hpp"
#include "shared/time/rfc3339.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
namespace tarnwick::features::account {
namespace {

// Settings that belong to the backend's database and must never be found on a client.
constexpr std::array<std::string_view, 10> kForbiddenKeys = {
    "database_url", "database_password", "database_username", "database_connection_string", "turso_database_url",
    "turso_auth_token", "db_credentials", "connection_string", "sqlite_path", "db_config"};

// Only reports: nothing is printed, removed or changed.
bridge::Result verify_no_database_credentials(const bridge::Args&, platform::Context& ctx) {
    Json violations = Json::array();
    auto store = secure_storage::Store::open(ctx.env);
    for (auto key : kForbiddenKeys) {
        auto value = store.get_string(std::string(key));
        if (value && *value) violations.push_back(fmt::format("データベース接続情報が検出されました: {}", key));
    }
    for (auto key : kForbiddenKeys) {
        std::string name(key);
        for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (auto value = ctx.env.get(name); value && text::is_utf8(*value))
            violations.push_back(fmt::format("環境変数にデータベース接続情報が検出されました: {}", name));
    }
    const bool compliant = violations.empty();
    Json out = Json::object();
    out["is_compliant"] = compliant;
    out["violations"] = std::move(violations);
    out["audit_timestamp"] = rfc3339::format_utc_z(ctx.clock.now());
    out["message"] = compliant ? "セキュリティ監査に合格: データベース接続情報はクライアントに保存されていません"
                               : "セキュリティ監査に失敗: データベース接続情報がクライアントに保存されています";
    return out;
}

using bridge::arg;
using A = bridge::ArgType;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

bridge::Result save_user_to_database(const bridge::Args& args, platform::Context& ctx) {
    auto user = json::read<services::profile::UserProfile>(args.object("user"));
    if (!user)
        return std::unexpected(fmt::format("invalid args `user` for command `save_user_to_database`: {}", user.error()));
    if (auto saved = save_user(ctx, *user); !saved) return std::unexpected(saved.error());
    return Json(nullptr);
}

std::optional<std::string> text_member(const Json& body, const char* name) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The user record at the top level of the answer; optional members of another type count as absent.
std::expected<Json, std::string> read_user_record(const Json& body) {
    services::profile::UserProfile user;
    auto id = text_member(body, "id");
    if (!id) return fail("ユーザーIDが見つかりません");
    auto email = text_member(body, "email");
    if (!email) return fail("メールアドレスが見つかりません");
    auto name = text_member(body, "name");
    if (!name) return fail("ユーザー名が見つかりません");
    user.id = std::move(*id);
    user.email = std::move(*email);
    user.name = std::move(*name);
    user.picture = text_member(body, "picture");
    auto verified = body.find("verified_email");
    user.verified_email = verified != body.end() && verified->is_boolean() && verified->get<bool>();
    user.locale = text_member(body, "locale");
    return json::write(user);
}

bridge::Result get_user_from_database(const bridge::Args& args, platform::Context& ctx) {
    const auto& user_id = args.str("userId");
    // An empty id would leave "api/v1/users/" and so name the collection instead of one user.
    if (user_id.empty()) return fail("ユーザーIDが指定されていません");
    auto prepared = prepare(ctx);
    if (!prepared) return std::unexpected(prepared.error());
    namespace backend = services::backend;
    auto answer = backend::call<Json>(ctx, {.log = {kLogTarget},
                                            .request = {.operation = api::Operation::get(user_path(user_id)),
                                                        .base_url = prepared->base_url,
                                                        .credential = backend::Credential::given,
                                                        .bearer_token = prepared->access_token},
                                            .reader = backend::as_is(false)});
    if (!answer) return answer;
    // A record that lacks a member fails with the member's own text.
    return read_user_record(*answer);
}

bridge::Result log_login_event(const bridge::Args& args, platform::Context& ctx) {
    if (auto logged = log_event(ctx, args.str("userId"), args.str("eventType")); !logged)
        return std::unexpected(logged.error());
    return Json(nullptr);
}

// A count the answer gives as a non-negative integer (its low 32 bits); anything else is 0.
std::uint32_t count_member(const Json& body, const char* name) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_number_unsigned()) return 0;
    return static_cast<std::uint32_t>(it->get<std::uint64_t>() & 0xFFFFFFFFu);
}

Json sync_result(bool success, std::uint32_t synced, std::uint32_t failed, std::string message) {
    Json j = Json::object();
    j["success"] = success;
    j["synced_records"] = synced;
    j["failed_records"] = failed;
    j["message"] = std::move(message);
    return j;
}

bridge::Result sync_with_api_server(const bridge::Args&, platform::Context& ctx) {
    auto prepared = prepare(ctx);
    if (!prepared) return std::unexpected(prepared.error());
    auto read = [](const Json& body) -> std::expected<Json, std::string> {
        const Json& b = body.is_object() ? body : Json::object();
        auto success = b.find("success");
        auto result = sync_result(success != b.end() && success->is_boolean() && success->get<bool>(),
                                  count_member(b, "synced_records"), count_member(b, "failed_records"),
                                  text_member(b, "message").value_or("同期完了"));
        console::print("APIサーバーとの同期が完了しました: {}\n", result["message"].get<std::string>());
        return result;
    };
    // A failed synchronisation is an answer, not an error: the client goes on with what it has.
    namespace backend = services::backend;
    return backend::call<Json>(ctx, {.log = {kLogTarget},
                                     .request = {.operation = api::Operation::post("api/v1/sync", Json::object()),
                                                 .base_url = prepared->base_url,
                                                 .credential = backend::Credential::given,
                                                 .bearer_token = prepared->access_token},
                                     .reader = {read, false},
                                     .on_failure = [](const api::Failure& f) -> bridge::Result {
                                   console::eprint("APIサーバーとの同期に失敗しました: {}\n", f.text);
                                   return sync_result(false, 0, 0,
                                                      fmt::format("同期に失敗しました。ローカルキャッシュを使用します: {}", f.text));
                               }});
}

}  // namespace

bridge::CommandList commands() {
    return {
        {"save_user_to_database", {arg("user", A::object)}, save_user_to_database, "null"},
        {"get_user_from_database", {arg("userId", A::string)}, get_user_from_database, "UserProfile"},
        {"log_login_event", {arg("userId", A::string), arg("eventType", A::string)}, log_login_event, "null"},
        {"sync_with_api_server", {}, sync_with_api_server, "SyncResult"},
        {"verify_no_database_credentials", {}, verify_no_database_credentials, "SecurityAuditResult"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"SyncResult", R"(interface SyncResult {
  success: boolean;
  synced_records: number;
  failed_records: number;
  message: string;
})"},
        {"SecurityAuditResult", R"(interface SecurityAuditResult {
  is_compliant: boolean;
  violations: string[];
  audit_timestamp: string;
  message: string;
})"},
    };
}

}  // namespace tarnwick::features::account
