#include "app/commands.hpp"

#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "features/account/commands.hpp"
#include "features/auth_error/commands.hpp"
#include "features/category/commands.hpp"
#include "features/config/commands.hpp"
#include "features/connectivity/commands.hpp"
#include "features/idle/commands.hpp"
#include "features/lockout/commands.hpp"
#include "features/oauth/commands.hpp"
#include "features/offline/commands.hpp"
#include "features/preferences/commands.hpp"
#include "features/record/commands.hpp"
#include "features/session/commands.hpp"
#include "features/token_refresh/commands.hpp"
#include "features/tray/commands.hpp"

namespace tarnwick::app {
namespace {

// What each feature exports: its commands.
constexpr bridge::CommandList (*kFeatures[])() = {
    features::record::commands,
    features::category::commands,
    features::auth_error::commands,
    features::lockout::commands,
    features::connectivity::commands,
    features::account::commands,
    features::config::commands,
    features::oauth::commands,
    features::token_refresh::commands,
    features::session::commands,
    features::preferences::commands,
    features::offline::commands,
};

// The names in the order they are registered (the UI's typed list follows it): the 46 of the first release,
// then the commands added since.
constexpr std::string_view kRegistrationOrder[] = {
    "get_user_config",
    "set_user_config",
    "get_categories",
    "create_category",
    "update_category",
    "delete_category",
    "record",
    "get_work_status",
    "get_record_history",
    "update_record",
    "delete_record",
    "start_google_login_via_api",
    "handle_google_callback_via_api",
    "fetch_user_profile",
    "get_and_save_user_profile",
    "get_login_status_detailed",
    "logout",
    "refresh_token",
    "auto_refresh_token",
    "check_token_expiry",
    "handle_token_refresh_failure",
    "refresh_jwt_with_google_token",
    "auto_refresh_jwt_if_needed",
    "validate_oauth_config",
    "check_api_config_availability",
    "get_config_details",
    "save_user_to_database",
    "get_user_from_database",
    "log_login_event",
    "sync_with_api_server",
    "check_api_server_connectivity",
    "verify_no_database_credentials",
    "handle_auth_error",
    "record_auth_failure",
    "reset_auth_failure_count",
    "check_security_lockout",
    "check_network_connectivity",
    "handle_network_error",
    "switch_to_offline_mode",
    "switch_to_online_mode",
    "restore_session",
    "get_login_status",
    "get_access_token",
    "get_user_profile",
    "set_oauth_config",
    "get_oauth_config",
    "get_preferences",
    "set_preferences",
    // The offline queue.
    "queue_offline_record",
    "get_offline_queue",
    "send_offline_queue",
    "discard_offline_record",
    "resend_offline_record",
    "get_cached_record_history",
    "get_cached_categories",
    // The desktop: the page's clock state for the tray, the command line and reminders.
    "publish_clock_state",
    // Away from the desk: the question the window and the notification ask, and its answer.
    "get_idle_question",
    "answer_idle_question",
};

}  // namespace

bridge::Registry build_registry(std::shared_ptr<features::tray::ClockBoard> board,
                                std::shared_ptr<features::idle::Desk> desk) {
    std::vector<bridge::Command> built;
    for (auto commands : kFeatures)
        for (auto& command : commands()) built.push_back(std::move(command));
    // The tray's command publishes onto the window's board.
    for (auto& command : features::tray::commands(std::move(board))) built.push_back(std::move(command));
    // The away-from-the-desk commands answer on the window's desk.
    for (auto& command : features::idle::commands(std::move(desk))) built.push_back(std::move(command));

    bridge::Registry registry;
    for (auto name : kRegistrationOrder) {
        auto it = std::ranges::find(built, name, &bridge::Command::name);
        // Every name has exactly one feature that declares it.
        if (it == built.end() || registry.contains(name))
            throw std::logic_error(fmt::format("command table out of step with the features: {}", name));
        registry.add(std::move(*it));
        built.erase(it);
    }
    // A command a feature declares must have its place in the order above.
    if (!built.empty())
        throw std::logic_error(fmt::format(
            "a feature declares a command the registration order does not name: {} (add it to kRegistrationOrder)",
            built.front().name));
    return registry;
}

}  // namespace tarnwick::app
