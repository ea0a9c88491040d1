#pragma once
// The records of the user's own settings: the one stored record and what the two commands answer.
#include <optional>
#include <string>

#include "shared/json/fields.hpp"

namespace tarnwick::features::config {

// "config.json": all five members required, each with its type.
struct UserConfig {
    std::string user_id;
    std::string user_name;
    std::string turso_database_url;
    std::string turso_auth_token;
    bool auto_sync = false;

    bool operator==(const UserConfig&) const = default;
};
constexpr auto describe(json::Of<UserConfig>) {
    using R = UserConfig;
    return json::record<R>("UserConfig", json::Absent::null,
                           json::field("user_id", &R::user_id),
                           json::field("user_name", &R::user_name),
                           json::field("turso_database_url", &R::turso_database_url),
                           json::field("turso_auth_token", &R::turso_auth_token),
                           json::field("auto_sync", &R::auto_sync));
}

struct ConfigArgs {
    UserConfig config;
};
constexpr auto describe(json::Of<ConfigArgs>) {
    using R = ConfigArgs;
    return json::record<R>("ConfigArgs", json::Absent::left_out,
                           json::field("config", &R::config));
}

struct ConfigResponse {
    bool success = false;
    std::string message;
    std::optional<UserConfig> config;
};
constexpr auto describe(json::Of<ConfigResponse>) {
    using R = ConfigResponse;
    return json::record<R>("ConfigResponse", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("message", &R::message),
                           json::field("config", &R::config));
}

struct ConfigResult {
    bool success = false;
    std::string message;
};
constexpr auto describe(json::Of<ConfigResult>) {
    using R = ConfigResult;
    return json::record<R>("ConfigResult", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("message", &R::message));
}

// Replaces the value of turso_auth_token, wherever the record is logged.
inline constexpr const char* kTokenMask = "********";
// The record as one line of JSON with the token masked (log lines are one line each).
std::string masked(const UserConfig& config);

}  // namespace tarnwick::features::config
