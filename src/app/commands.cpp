#include "app/commands.hpp"

#include <map>

#include <fmt/format.h>

#include "features/category/commands.hpp"
#include "features/record/commands.hpp"

namespace tarnwick::app {
namespace {

using bridge::ArgSpec;
using bridge::ArgType;

// Answer for a command whose feature has not been built yet, so the UI's error handling still works.
bridge::Handler not_available(std::string name) {
    return [name = std::move(name)](const bridge::Args&, platform::Context&) -> bridge::Result {
        return std::unexpected(fmt::format("コマンド {} はまだ利用できません", name));
    };
}

ArgSpec req(std::string key, ArgType type) { return {std::move(key), type, false}; }
ArgSpec opt(std::string key, ArgType type) { return {std::move(key), type, true}; }

}  // namespace

bridge::Registry build_registry() {
    using T = ArgType;
    const std::vector<std::pair<std::string, std::vector<ArgSpec>>> table = {
        {"get_user_config", {}},
        {"set_user_config", {req("config", T::object)}},
        {"get_categories", {}},
        {"create_category",
         {req("name", T::string), req("categoryType", T::string), req("color", T::string), req("sortOrder", T::i32),
          opt("unit", T::string)}},
        {"update_category",
         {req("id", T::i64), req("name", T::string), req("color", T::string), req("sortOrder", T::i32),
          opt("unit", T::string)}},
        {"delete_category", {req("id", T::i64)}},
        {"record",
         {req("action", T::string), req("categoryId", T::i64), opt("memo", T::string), opt("slackUserId", T::string),
          opt("value", T::number)}},
        {"get_work_status", {}},
        {"get_record_history", {req("year", T::i32), req("month", T::i32)}},
        {"update_record",
         {req("id", T::i64), opt("categoryId", T::i64), req("action", T::string), req("datetime", T::string),
          req("memo", T::string), opt("value", T::number)}},
        {"delete_record", {req("id", T::i64)}},
        {"start_google_login_via_api", {}},
        {"handle_google_callback_via_api", {req("code", T::string), req("state", T::string)}},
        {"fetch_user_profile", {req("accessToken", T::string)}},
        {"get_and_save_user_profile", {}},
        {"get_login_status_detailed", {}},
        {"logout", {}},
        {"refresh_token", {}},
        {"auto_refresh_token", {}},
        {"check_token_expiry", {}},
        {"handle_token_refresh_failure", {req("errorMessage", T::string)}},
        {"refresh_jwt_with_google_token", {}},
        {"auto_refresh_jwt_if_needed", {}},
        {"validate_oauth_config", {req("config", T::object)}},
        {"check_api_config_availability", {}},
        {"get_config_details", {}},
        {"save_user_to_database", {req("user", T::object)}},
        {"get_user_from_database", {req("userId", T::string)}},
        {"log_login_event", {req("userId", T::string), req("eventType", T::string)}},
        {"sync_with_api_server", {}},
        {"check_api_server_connectivity", {}},
        {"verify_no_database_credentials", {}},
        {"handle_auth_error", {req("errorType", T::string), req("errorDetails", T::string), opt("statusCode", T::u16)}},
        {"record_auth_failure", {req("errorType", T::string)}},
        {"reset_auth_failure_count", {}},
        {"check_security_lockout", {}},
        {"check_network_connectivity", {}},
        {"handle_network_error", {req("errorDetails", T::string), req("operation", T::string)}},
        {"switch_to_offline_mode", {req("reason", T::string)}},
        {"switch_to_online_mode", {}},
        {"restore_session", {}},
        {"get_login_status", {}},
        {"get_access_token", {}},
        {"get_user_profile", {}},
        {"set_oauth_config", {req("config", T::object)}},
        {"get_oauth_config", {}},
    };

    namespace record = features::record;
    namespace category = features::category;
    const std::map<std::string, bridge::Handler> built = {
        {"record", record::record},
        {"get_work_status", record::get_work_status},
        {"get_record_history", record::get_record_history},
        {"update_record", record::update_record},
        {"delete_record", record::delete_record},
        {"get_categories", category::get_categories},
        {"create_category", category::create_category},
        {"update_category", category::update_category},
        {"delete_category", category::delete_category},
    };

    bridge::Registry registry;
    for (const auto& [name, args] : table) {
        auto it = built.find(name);
        registry.add({name, args, it != built.end() ? it->second : not_available(name)});
    }
    return registry;
}

}  // namespace tarnwick::app
