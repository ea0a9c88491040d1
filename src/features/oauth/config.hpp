#pragma once
// The sign-in configuration: where the authentication backend lives. Google's client credentials stay with
// the backend, so the effective configuration carries only the backend's base URL; a configuration a user
// supplies can be validated and written to "oauth_config.json", which nothing reads back.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "features/oauth/api_client.hpp"
#include "platform/context.hpp"
#include "platform/json.hpp"

namespace tarnwick::features::oauth {

struct OAuthConfig {
    std::string client_id;
    std::string auth_url;
    std::string token_url;
    std::string api_base_url;
    std::vector<std::string> scopes;
    bool test_mode = false;
};

Json to_json(const OAuthConfig& c);
// A record as the UI sends it: all six members present with their types; others ignored. The error names
// the first member that is missing or of the wrong type, as the bridge words argument errors.
std::expected<OAuthConfig, std::string> read_oauth_config(const Json& value);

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

    const std::filesystem::path& config_path() const { return config_path_; }

private:
    OAuthConfigManager(std::string base_url, std::filesystem::path path, std::optional<OAuthApiClient> client)
        : base_url_(std::move(base_url)), config_path_(std::move(path)), api_client_(std::move(client)) {}

    std::string base_url_;
    std::filesystem::path config_path_;
    std::optional<OAuthApiClient> api_client_;
};

}  // namespace tarnwick::features::oauth
