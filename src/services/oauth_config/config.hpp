#pragma once
// The sign-in configuration: where the authentication backend lives. Google's client credentials stay with
// the backend, so the effective configuration carries only the backend's base URL; a configuration a user
// supplies can be validated and written to "oauth_config.json", which nothing reads back. Every command that
// signs in, renews or reaches the user's account records takes it from here.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context.hpp"
#include "services/oauth_config/health.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::services::oauth_config {

// As the UI sends it: all six members present with their types; others ignored.
struct OAuthConfig {
    std::string client_id;
    std::string auth_url;
    std::string token_url;
    std::string api_base_url;
    std::vector<std::string> scopes;
    bool test_mode = false;
};
constexpr auto describe(json::Of<OAuthConfig>) {
    using R = OAuthConfig;
    return json::record<R>("OAuthConfig", json::Absent::null,
                           json::field("client_id", &R::client_id),
                           json::field("auth_url", &R::auth_url),
                           json::field("token_url", &R::token_url),
                           json::field("api_base_url", &R::api_base_url),
                           json::field("scopes", &R::scopes),
                           json::field("test_mode", &R::test_mode));
}

// true, or the message of the first rule the configuration breaks.
std::expected<void, std::string> validate(const OAuthConfig& config);

// The effective configuration for one call: the manager made and loaded in one step; absent stays absent.
std::expected<std::optional<OAuthConfig>, std::string> load_effective_config(platform::Context& ctx);
// The same, where an absent configuration is a failure with the caller's text `missing`.
std::expected<OAuthConfig, std::string> require_config(platform::Context& ctx, std::string_view missing);

// One per command call; nothing is shared between calls.
class OAuthConfigManager {
public:
    // Fails when there is no home directory or its configuration directory cannot be created.
    static std::expected<OAuthConfigManager, std::string> create(platform::Context& ctx);

    // The effective configuration (never absent while the auth API base URL has a value).
    std::expected<std::optional<OAuthConfig>, std::string> load() const;
    // Whether the backend answers its health route with 2xx within 10 seconds.
    bool probe_health();
    std::expected<void, std::string> save(const OAuthConfig& config) const;

private:
    OAuthConfigManager(std::string base_url, std::filesystem::path path, std::optional<HealthProbe> probe)
        : base_url_(std::move(base_url)), config_path_(std::move(path)), probe_(std::move(probe)) {}

    std::string base_url_;
    std::filesystem::path config_path_;
    std::optional<HealthProbe> probe_;
};

}  // namespace tarnwick::services::oauth_config
