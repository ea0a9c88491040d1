/*
 * Supplies the sign-in configuration for a call, and separately reads, checks and writes a
 * configuration that a caller hands in. The first path runs from require_config through
 * load_effective_config to the manager's load, which fills in only the backend's base URL. On the
 * second path read_oauth_config, validate and save stand alone: none calls another, so a caller
 * that wants only valid settings on disk runs validate before save. Failures travel back as
 * finished message texts in std::unexpected.
 */
#include "features/oauth/config.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "features/oauth/messages.hpp"
#include "platform/console.hpp"
#include "platform/paths.hpp"
#include "shared/json/strict_json.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::features::oauth {
namespace {

namespace msg = messages;

}  // namespace

// The keys must stay equal to those read_oauth_config requires, or a record written here could no
// longer be read by it.
Json to_json(const OAuthConfig& c) {
    Json j = Json::object();
    j["client_id"] = c.client_id;
    j["auth_url"] = c.auth_url;
    j["token_url"] = c.token_url;
    j["api_base_url"] = c.api_base_url;
    j["scopes"] = c.scopes;
    j["test_mode"] = c.test_mode;
    return j;
}

// The lambda adds no check on content: an empty client_id gets through here and is refused by
// validate.
std::expected<OAuthConfig, std::string> read_oauth_config(const Json& value) {
    return json_read::read_record(value, "OAuthConfig", [](json_read::ObjectReader& r) {
        OAuthConfig c;
        c.client_id = r.required<std::string>("client_id");
        c.auth_url = r.required<std::string>("auth_url");
        c.token_url = r.required<std::string>("token_url");
        c.api_base_url = r.required<std::string>("api_base_url");
        c.scopes = r.required_values<std::string>("scopes");
        c.test_mode = r.required<bool>("test_mode");
        return c;
    });
}

std::expected<void, std::string> validate(const OAuthConfig& c) {
    auto fail = [](std::string_view m) { return std::unexpected(std::string(m)); };
    if (c.client_id.empty()) return fail(msg::kNoClientId);
    if (!c.client_id.ends_with(".apps.googleusercontent.com")) return fail(msg::kBadClientId);
    if (c.auth_url.empty()) return fail(msg::kNoAuthUrl);
    if (c.token_url.empty()) return fail(msg::kNoTokenUrl);
    if (c.api_base_url.empty()) return fail(msg::kNoApiBaseUrl);
    if (c.scopes.empty()) return fail(msg::kNoScopes);
    if (!c.auth_url.starts_with("https://")) return fail(msg::kAuthUrlNotHttps);
    if (!c.token_url.starts_with("https://")) return fail(msg::kTokenUrlNotHttps);
    if (!c.api_base_url.starts_with("https://")) return fail(msg::kApiBaseUrlNotHttps);
    // Scopes are compared as whole strings and extra ones are allowed. A list holding only "email"
    // is reported as missing "openid", the first in this order.
    for (const char* required : {"openid", "email", "profile"})
        if (std::ranges::find(c.scopes, required) == c.scopes.end())
            return std::unexpected(fmt::format(msg::kMissingScope, required));
    return {};
}

std::expected<OAuthConfigManager, std::string> OAuthConfigManager::create(platform::Context& ctx) {
    auto home = platform::find_home_dir(ctx.env);
    if (!home) return std::unexpected(std::string(msg::kNoConfigDir));
    auto dir = *home / "Library" / "Application Support" / "tarnwick";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(fmt::format(msg::kConfigDirFailed, ec.message()));
    std::string base_url = ctx.service_urls().auth_api;
    // A client that cannot be made does not fail create, because load and save work without it.
    std::optional<OAuthApiClient> client;
    // Without a probe client the backend simply counts as unhealthy.
    if (auto made = OAuthApiClient::create(base_url, ctx.http)) client.emplace(std::move(*made));
    return OAuthConfigManager(std::move(base_url), dir / "oauth_config.json", std::move(client));
}

// The URL is printed before it is tested, so an empty one still shows up in the output ahead of
// the error.
std::expected<std::optional<OAuthConfig>, std::string> OAuthConfigManager::load() const {
    console::print(msg::kApiServerUrl, base_url_);
    if (base_url_.empty()) return std::unexpected(std::string(msg::kNoAuthApiUrl));
    OAuthConfig effective;
    effective.api_base_url = base_url_;
    return std::optional<OAuthConfig>{std::move(effective)};
}

// Without a client the answer is false and no request is made.
bool OAuthConfigManager::probe_health() { return api_client_ && api_client_->health(); }

std::expected<void, std::string> OAuthConfigManager::save(const OAuthConfig& config) const {
    std::string text;
    try {
        // The whole text is built before the file is touched, so a string that cannot be
        // serialised leaves an existing file as it was.
        text = to_json(config).dump(2) + "\n";
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format(msg::kSerialiseFailed, e.what()));
    }
    if (auto written = secure_storage::replace_private_file(config_path_, text); !written)
        return std::unexpected(fmt::format(msg::kSaveFailed, written.error()));
    return {};
}

// Going through create means that even a plain read makes the configuration directory, and fails
// when that is impossible.
std::expected<std::optional<OAuthConfig>, std::string> load_effective_config(platform::Context& ctx) {
    auto manager = OAuthConfigManager::create(ctx);
    if (!manager) return std::unexpected(manager.error());
    return manager->load();
}

// There are two layers to unwrap: an error from loading is passed on unchanged, and only an empty
// optional is turned into `missing`.
std::expected<OAuthConfig, std::string> require_config(platform::Context& ctx, std::string_view missing) {
    auto config = load_effective_config(ctx);
    if (!config) return std::unexpected(config.error());
    if (!*config) return std::unexpected(std::string(missing));
    return std::move(**config);
}

}  // namespace tarnwick::features::oauth
