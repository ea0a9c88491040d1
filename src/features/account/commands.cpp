#include "features/account/commands.hpp"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::account {
namespace {

// Settings that belong to the backend's database and must never be found on a client.
constexpr std::array<std::string_view, 10> kForbiddenKeys = {
    "database_url", "database_password", "database_username", "database_connection_string", "turso_database_url",
    "turso_auth_token", "db_credentials", "connection_string", "sqlite_path", "db_config"};

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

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
        if (auto value = ctx.env.get(name); value && valid_utf8(*value))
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

}  // namespace

bridge::CommandList commands() {
    return {{"verify_no_database_credentials", {}, verify_no_database_credentials, "SecurityAuditResult"}};
}

bridge::ResultTypes result_types() {
    return {{"SecurityAuditResult", R"(interface SecurityAuditResult {
  is_compliant: boolean;
  violations: string[];
  audit_timestamp: string;
  message: string;
})"}};
}

}  // namespace tarnwick::features::account
