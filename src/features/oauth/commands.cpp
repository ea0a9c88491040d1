/*
 * Offers the sign-in and OAuth configuration commands to the bridge. The configuration handlers
 * mostly go through an OAuthConfigManager made afresh for each call, so they share no state here;
 * a step wrapped in TRY ends the command with its error. The sign-in handlers themselves come from
 * sign_in.hpp.
 */
#include "features/oauth/commands.hpp"

#include <fmt/format.h>

#include "features/oauth/messages.hpp"
#include "features/oauth/records.hpp"
#include "features/oauth/sign_in.hpp"
#include "services/oauth_config/config.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::oauth {
namespace {

namespace msg = messages;
namespace keys = secure_storage::keys;
using bridge::Answer;
using services::oauth_config::OAuthConfig;
using services::oauth_config::OAuthConfigManager;

Answer<std::optional<OAuthConfig>> get_oauth_config(const bridge::NoArgs&, platform::Context& ctx) {
    return services::oauth_config::load_effective_config(ctx);
}

// The order matters: an invalid configuration is never saved, and the token set is cleared only
// once the new configuration is stored. If the clearing fails, the command answers with an error
// although the configuration has already been saved.
Answer<std::nullptr_t> set_oauth_config(const ConfigArgs& a, platform::Context& ctx) {
    auto manager = TRY(OAuthConfigManager::create(ctx));
    TRY(services::oauth_config::validate(a.config));
    TRY(manager.save(a.config));
    TRY(secure_storage::Store::open(ctx.env).clear_token_set(keys::kGoogleTokenSet));
    return nullptr;
}

// Answers true or an error, never false. The manager is created only for its possible error; its
// value is not used.
Answer<bool> validate_oauth_config(const ConfigArgs& a, platform::Context& ctx) {
    TRY(OAuthConfigManager::create(ctx));
    TRY(services::oauth_config::validate(a.config));
    return true;
}

// A failed probe or load becomes a status with a message, not a command error; only creating the
// manager can fail the command. The probe comes first, so nothing is loaded while the backend is
// unhealthy.
Answer<ApiConfigStatus> check_api_config_availability(const bridge::NoArgs&, platform::Context& ctx) {
    auto manager = TRY(OAuthConfigManager::create(ctx));
    if (!manager.probe_health()) return ApiConfigStatus{false, "environment", std::string(msg::kApiUnavailable)};
    auto config = manager.load();
    if (!config) return ApiConfigStatus{false, "environment", fmt::format(msg::kConfigLoadFailed, config.error())};
    if (!*config) return ApiConfigStatus{true, "none", std::string(msg::kConfigMissing)};
    return ApiConfigStatus{true, "api_server", std::string(msg::kConfigFromApi)};
}

Answer<ConfigDetails> get_config_details(const bridge::NoArgs&, platform::Context& ctx) {
    auto manager = TRY(OAuthConfigManager::create(ctx));
    const bool healthy = manager.probe_health();
    auto config = TRY(manager.load());
    // "api_server" needs both a healthy backend and a configuration. A configuration loaded while
    // the probe fails is still reported as present, with its base URL, but with the source "none".
    return ConfigDetails{healthy, config.has_value(), healthy && config ? "api_server" : "none",
                         config ? std::optional<std::string>(config->api_base_url) : std::nullopt,
                         config && config->test_mode};
}

}  // namespace

bridge::CommandList commands() { return commands_with(SignInSettings{}); }

// The sign-in lambda copies settings, because the reference may be to a temporary, as in
// commands(), that is gone before the command runs.
bridge::CommandList commands_with(const SignInSettings& settings) {
    return {
        bridge::command("start_google_login_via_api",
                        [settings](const bridge::NoArgs&, platform::Context& ctx) { return start_google_login_via_api(settings, ctx); }),
        bridge::command("handle_google_callback_via_api", handle_google_callback_via_api),
        bridge::command("validate_oauth_config", validate_oauth_config),
        bridge::command("check_api_config_availability", check_api_config_availability),
        bridge::command("get_config_details", get_config_details),
        bridge::command("set_oauth_config", set_oauth_config),
        bridge::command("get_oauth_config", get_oauth_config),
    };
}

}  // namespace tarnwick::features::oauth
