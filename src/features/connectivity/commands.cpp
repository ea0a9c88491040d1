#include "features/connectivity/commands.hpp"

#include "features/account/requests.hpp"
#include "features/connectivity/probe.hpp"
#include "services/profile/user_profile.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
namespace tarnwick::features::connectivity {
namespace {

using bridge::arg;
using bridge::ArgType;
using namespace std::chrono_literals;

constexpr std::string_view kOfflineKey = "offline_mode_info";

bridge::Result check_network_connectivity(const bridge::Args&, platform::Context& ctx) {
    auto status = check(ctx);
    if (!status) return std::unexpected(status.error());
    return to_json(*status);
}

// The backend's health and whether it accepts the stored Google access token; no time is measured.
bridge::Result check_api_server_connectivity(const bridge::Args&, platform::Context& ctx) {
    auto base_url = account::configured_base_url(ctx);
    if (!base_url) return std::unexpected(base_url.error());
    auto client = api::ApiClient::create(*base_url, ctx.http);
    if (!client) return std::unexpected(client.error().text);

    auto health = client->health_check();
    const bool reachable = health && *health;
    // Both checks run whatever the first found.
    bool auth_valid = false;
    auto tokens = secure_storage::Store::open(ctx.env).load_token_set("google");
    if (tokens && *tokens) auth_valid = client->verify_token((*tokens)->access_token);

    Json out = Json::object();
    out["is_reachable"] = reachable;
    out["auth_valid"] = auth_valid;
    out["base_url"] = client->base_url();
    out["last_check"] = rfc3339::format_utc_z(ctx.clock.now());
    out["response_time_ms"] = nullptr;
    return out;
}

std::string_view offline_message(const std::string& reason) {
    if (reason == "network_timeout") return "ネットワーク接続がタイムアウトしたため、オフラインモードに切り替えました。";
    if (reason == "dns_failure") return "DNS解決に失敗したため、オフラインモードに切り替えました。";
    if (reason == "connection_failed") return "サーバーに接続できないため、オフラインモードに切り替えました。";
    return "ネットワークエラーのため、オフラインモードに切り替えました。";
}

bridge::Result switch_to_offline_mode(const bridge::Args& args, platform::Context& ctx) {
    const auto& reason = args.str("reason");
    const auto switched_at = rfc3339::format_utc_z(ctx.clock.now());
    Json info = Json::object();
    info["enabled"] = true;
    info["reason"] = reason;
    info["switched_at"] = switched_at;
    info["last_online_check"] = nullptr;
    if (auto stored = secure_storage::Store::open(ctx.env).set_json(std::string(kOfflineKey), info); !stored)
        return std::unexpected(stored.error());

    // Whether a cached profile could be read: absent, unreadable and malformed all count as none.
    auto cached = secure_storage::Store::open(ctx.env).get_value(secure_storage::keys::kGoogleUserProfile);
    const bool cached_data_available =
        cached && *cached && json::read<services::profile::UserProfile>(**cached).has_value();

    Json out = Json::object();
    out["is_offline"] = true;
    out["reason"] = reason;
    out["user_message"] = offline_message(reason);
    out["switched_at"] = switched_at;
    out["cached_data_available"] = cached_data_available;
    out["auto_retry_enabled"] = true;
    // Advice for the caller; nothing here schedules the retry.
    out["next_retry_at"] = rfc3339::format_utc_z(ctx.clock.now() + 5min);
    return out;
}

bridge::Result switch_to_online_mode(const bridge::Args&, platform::Context& ctx) {
    // The offline record goes first, whatever the check finds.
    (void)secure_storage::Store::open(ctx.env).remove(std::string(kOfflineKey));
    auto status = check(ctx);
    if (!status) return std::unexpected(status.error());
    if (status->successful == 0) return std::unexpected(std::string("ネットワーク接続がまだ利用できません"));
    Json out = Json::object();
    out["is_online"] = true;
    out["restored_at"] = rfc3339::format_utc_z(ctx.clock.now());
    out["user_message"] = "ネットワーク接続が復旧しました。オンラインモードに戻りました。";
    out["sync_required"] = true;
    out["pending_operations"] = Json::array();
    return out;
}

}  // namespace

bridge::CommandList commands() {
    return {
        {"check_network_connectivity", {}, check_network_connectivity, "NetworkStatus"},
        {"check_api_server_connectivity", {}, check_api_server_connectivity, "ApiServerStatus"},
        {"switch_to_offline_mode", {arg("reason", ArgType::string)}, switch_to_offline_mode, "OfflineModeStatus"},
        {"switch_to_online_mode", {}, switch_to_online_mode, "OnlineModeStatus"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"NetworkStatus", R"(interface NetworkStatus {
  is_online: boolean;
  connectivity_status: 'Online' | 'PartiallyOnline' | 'Offline';
  successful_connections: number;
  total_tests: number;
  errors: {
    url: string;
    error_type: 'Timeout' | 'DnsResolutionFailed' | 'ConnectionFailed' | 'RequestFailed' | 'Unknown';
    message: string;
    technical_details: string;
  }[];
  last_check: string;
})"},
        {"ApiServerStatus", R"(interface ApiServerStatus {
  is_reachable: boolean;
  auth_valid: boolean;
  base_url: string;
  last_check: string;
  response_time_ms: number | null;
})"},
        {"OfflineModeStatus", R"(interface OfflineModeStatus {
  is_offline: boolean;
  reason: string;
  user_message: string;
  switched_at: string;
  cached_data_available: boolean;
  auto_retry_enabled: boolean;
  next_retry_at: string | null;
})"},
        {"OnlineModeStatus", R"(interface OnlineModeStatus {
  is_online: boolean;
  restored_at: string;
  user_message: string;
  sync_required: boolean;
  pending_operations: string[];
})"},
    };
}

}  // namespace tarnwick::features::connectivity
