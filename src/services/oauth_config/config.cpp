#include "services/oauth_config/config.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/console.hpp"
#include "platform/paths.hpp"
#include "services/oauth_config/messages.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/try.hpp"

namespace tarnwick::services::oauth_config {
namespace {

namespace msg = messages;

constexpr std::string_view kFileName = "oauth_config.json";

}  // namespace

std::expected<void, std::string> validate(const OAuthConfig& c) {
    if (c.client_id.empty()) return fail(msg::kNoClientId);
    if (!c.client_id.ends_with(".apps.googleusercontent.com")) return fail(msg::kBadClientId);
    if (c.auth_url.empty()) return fail(msg::kNoAuthUrl);
    if (c.token_url.empty()) return fail(msg::kNoTokenUrl);
    if (c.api_base_url.empty()) return fail(msg::kNoApiBaseUrl);
    if (c.scopes.empty()) return fail(msg::kNoScopes);
    if (!c.auth_url.starts_with("https://")) return fail(msg::kAuthUrlNotHttps);
    if (!c.token_url.starts_with("https://")) return fail(msg::kTokenUrlNotHttps);
    if (!c.api_base_url.starts_with("https://")) return fail(msg::kApiBaseUrlNotHttps);
    for (const char* required : {"openid", "email", "profile"})
        if (std::ranges::find(c.scopes, required) == c.scopes.end())
            return std::unexpected(fmt::format(msg::kMissingScope, required));
    return {};
}

std::expected<OAuthConfigManager, std::string> OAuthConfigManager::create(platform::Context& ctx) {
    auto home = platform::find_home_dir(ctx.env);
    if (!home) return fail(msg::kNoConfigDir);
    auto dir = *home / "Library" / "Application Support" / "tarnwick";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(fmt::format(msg::kConfigDirFailed, ec.message()));
    std::string base_url = ctx.service_urls().auth_api;
    std::optional<HealthProbe> probe;
    // Without a probe client the backend simply counts as unhealthy.
    if (auto made = HealthProbe::create(base_url, ctx.http)) probe.emplace(std::move(*made));
    return OAuthConfigManager(std::move(base_url), dir / kFileName, std::move(probe));
}

std::expected<std::optional<OAuthConfig>, std::string> OAuthConfigManager::load() const {
    console::print(msg::kApiServerUrl, base_url_);
    if (base_url_.empty()) return fail(msg::kNoAuthApiUrl);
    OAuthConfig effective;
    effective.api_base_url = base_url_;
    return std::optional<OAuthConfig>{std::move(effective)};
}

bool OAuthConfigManager::probe_health() { return probe_ && probe_->healthy(); }

std::expected<void, std::string> OAuthConfigManager::save(const OAuthConfig& config) const {
    std::string text;
    try {
        text = json::write(config).dump(2) + "\n";
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format(msg::kSerialiseFailed, e.what()));
    }
    if (auto written = secure_storage::replace_private_file(config_path_, text); !written)
        return std::unexpected(fmt::format(msg::kSaveFailed, written.error()));
    return {};
}

std::expected<std::optional<OAuthConfig>, std::string> load_effective_config(platform::Context& ctx) {
    return TRY(OAuthConfigManager::create(ctx)).load();
}

std::expected<OAuthConfig, std::string> require_config(platform::Context& ctx, std::string_view missing) {
    auto config = TRY(load_effective_config(ctx));
    if (!config) return fail(missing);
    return std::move(*config);
}

}  // namespace tarnwick::services::oauth_config
