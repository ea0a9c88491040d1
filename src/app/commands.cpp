#include "app/commands.hpp"

#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "features/account/commands.hpp"
#include "features/auth_error/commands.hpp"
#include "features/category/commands.hpp"
#include "features/config/commands.hpp"
#include "features/connectivity/commands.hpp"
#include "features/lockout/commands.hpp"
#include "features/oauth/commands.hpp"
#include "features/record/commands.hpp"
#include "features/session/commands.hpp"

namespace tarnwick::app {
namespace {

using bridge::arg;
using bridge::ArgSpec;
using A = bridge::ArgType;

// What each built feature exports.
struct Feature {
    bridge::CommandList (*commands)();
    bridge::ResultTypes (*result_types)();
};
constexpr Feature kFeatures[] = {
    {features::record::commands, features::record::result_types},
    {features::category::commands, features::category::result_types},
    {features::auth_error::commands, features::auth_error::result_types},
    {features::lockout::commands, features::lockout::result_types},
    {features::connectivity::commands, features::connectivity::result_types},
    {features::account::commands, features::account::result_types},
    {features::config::commands, features::config::result_types},
    {features::oauth::commands, features::oauth::result_types},
    // restore_session and get_login_status join once the JWT expiry reader is wired: session::commands_with.
    {features::session::commands, features::session::result_types},
};

// One row per command name, in registration order. A name whose feature is not built yet carries its
// declared arguments here, so that the bridge's argument errors already hold, and answers
// "コマンド {} はまだ利用できません" until its feature exports it.
struct Slot {
    std::string_view name;
    std::optional<std::vector<ArgSpec>> pending = std::nullopt;
};
using P = std::vector<ArgSpec>;

const std::vector<Slot>& registration_order() {
    static const std::vector<Slot> slots = {
        {"get_user_config"},
        {"set_user_config"},
        {"get_categories"},
        {"create_category"},
        {"update_category"},
        {"delete_category"},
        {"record"},
        {"get_work_status"},
        {"get_record_history"},
        {"update_record"},
        {"delete_record"},
        {"start_google_login_via_api"},
        {"handle_google_callback_via_api"},
        {"fetch_user_profile"},
        {"get_and_save_user_profile"},
        {"get_login_status_detailed"},
        {"logout"},
        {"refresh_token", P{}},
        {"auto_refresh_token", P{}},
        {"check_token_expiry", P{}},
        {"handle_token_refresh_failure", P{arg("errorMessage", A::string)}},
        {"refresh_jwt_with_google_token", P{}},
        {"auto_refresh_jwt_if_needed", P{}},
        {"validate_oauth_config"},
        {"check_api_config_availability"},
        {"get_config_details"},
        {"save_user_to_database"},
        {"get_user_from_database"},
        {"log_login_event"},
        {"sync_with_api_server"},
        {"check_api_server_connectivity"},
        {"verify_no_database_credentials"},
        {"handle_auth_error"},
        {"record_auth_failure"},
        {"reset_auth_failure_count"},
        {"check_security_lockout"},
        {"check_network_connectivity"},
        {"handle_network_error"},
        {"switch_to_offline_mode"},
        {"switch_to_online_mode"},
        {"restore_session", P{}},
        {"get_login_status", P{}},
        {"get_access_token", P{}},
        {"get_user_profile"},
        {"set_oauth_config"},
        {"get_oauth_config"},
    };
    return slots;
}

bridge::Command not_available(std::string_view name, std::vector<ArgSpec> args) {
    return {std::string(name), std::move(args),
            [message = fmt::format("コマンド {} はまだ利用できません", name)](const bridge::Args&,
                                                                           platform::Context&) -> bridge::Result {
                return std::unexpected(message);
            }};
}

}  // namespace

bridge::Registry build_registry() {
    std::vector<bridge::Command> built;
    for (const auto& feature : kFeatures)
        for (auto& command : feature.commands()) built.push_back(std::move(command));

    bridge::Registry registry;
    for (const auto& slot : registration_order()) {
        auto it = std::ranges::find(built, slot.name, &bridge::Command::name);
        // A name built by a feature and still pending here, or neither, is a mistake in this table.
        if ((it != built.end()) == slot.pending.has_value() || registry.contains(slot.name))
            throw std::logic_error(fmt::format("command table out of step with the features: {}", slot.name));
        registry.add(it != built.end() ? std::move(*it) : not_available(slot.name, *slot.pending));
    }
    if (registry.commands().size() != built.size() + std::ranges::count_if(registration_order(), [](const Slot& s) {
                                          return s.pending.has_value();
                                      }))
        throw std::logic_error("a feature declares a command the registration order does not name");
    return registry;
}

bridge::ResultTypes result_types() {
    bridge::ResultTypes all;
    for (const auto& feature : kFeatures)
        for (auto& type : feature.result_types()) all.push_back(std::move(type));
    return all;
}

}  // namespace tarnwick::app
