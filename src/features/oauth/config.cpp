#include "features/oauth/config.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "features/oauth/messages.hpp"
#include "platform/console.hpp"
#include "platform/paths.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::features::oauth {
namespace {

namespace msg = messages;

std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.dump());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case Json::value_t::string: return fmt::format("string {}", v.dump());
        case Json::value_t::array: return "sequence";
        default: return "map";
    }
}

}  // namespace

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

std::expected<OAuthConfig, std::string> read_oauth_config(const Json& value) {
    if (!value.is_object()) return std::unexpected(fmt::format("invalid type: {}, expected struct OAuthConfig", describe(value)));
    OAuthConfig c;
    std::string error;
    auto text = [&](const char* key, std::string& out) {
        if (!error.empty()) return;
        auto it = value.find(key);
        if (it == value.end()) error = fmt::format("missing field `{}`", key);
        else if (!it->is_string()) error = fmt::format("invalid type: {}, expected a string", describe(*it));
        else out = it->get<std::string>();
    };
    text("client_id", c.client_id);
    text("auth_url", c.auth_url);
    text("token_url", c.token_url);
    text("api_base_url", c.api_base_url);
    if (error.empty()) {
        auto it = value.find("scopes");
        if (it == value.end()) error = "missing field `scopes`";
        else if (!it->is_array()) error = fmt::format("invalid type: {}, expected a sequence", describe(*it));
        else
            for (const auto& s : *it) {
                if (!s.is_string()) {
                    error = fmt::format("invalid type: {}, expected a string", describe(s));
                    break;
                }
                c.scopes.push_back(s.get<std::string>());
            }
    }
    if (error.empty()) {
        auto it = value.find("test_mode");
        if (it == value.end()) error = "missing field `test_mode`";
        else if (!it->is_boolean()) error = fmt::format("invalid type: {}, expected a boolean", describe(*it));
        else c.test_mode = it->get<bool>();
    }
    if (!error.empty()) return std::unexpected(std::move(error));
    return c;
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
    std::optional<OAuthApiClient> client;
    // Without a probe client the backend simply counts as unhealthy.
    if (auto made = OAuthApiClient::create(base_url, ctx.http)) client.emplace(std::move(*made));
    return OAuthConfigManager(std::move(base_url), dir / "oauth_config.json", std::move(client));
}

std::expected<std::optional<OAuthConfig>, std::string> OAuthConfigManager::load() const {
    console::print(msg::kApiServerUrl, base_url_);
    if (base_url_.empty()) return std::unexpected(std::string(msg::kNoAuthApiUrl));
    OAuthConfig effective;
    effective.api_base_url = base_url_;
    return std::optional<OAuthConfig>{std::move(effective)};
}

bool OAuthConfigManager::probe_health() { return api_client_ && api_client_->health(); }

std::expected<void, std::string> OAuthConfigManager::save(const OAuthConfig& config) const {
    std::string text;
    try {
        text = to_json(config).dump(2) + "\n";
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format(msg::kSerialiseFailed, e.what()));
    }
    if (auto written = secure_storage::replace_private_file(config_path_, text); !written)
        return std::unexpected(fmt::format(msg::kSaveFailed, written.error()));
    return {};
}

}  // namespace tarnwick::features::oauth
