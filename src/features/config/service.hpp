#pragma once
// The user's own settings: one record in "<home>/Library/Application Support/tarnwick/config.json", read and
// written whole on every call, readable by its owner only.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/env.hpp"
#include "platform/json.hpp"

namespace tarnwick::features::config {

struct UserConfig {
    std::string user_id;
    std::string user_name;
    std::string turso_database_url;
    std::string turso_auth_token;
    bool auto_sync = false;

    bool operator==(const UserConfig&) const = default;
};

// Members in the order they are written.
Json to_json(const UserConfig& config);
// All five members are required, each with its type; the error is the reader's description.
std::expected<UserConfig, std::string> read_user_config(const Json& value);

// The failures of the configuration service, with the texts the user sees.
struct ServiceError {
    enum class Kind { configuration, storage, api, auth, auth_failed, network };
    Kind kind;
    std::string detail;

    std::string display() const;
};

// A file-system failure as the storage error's detail: missing file, no permission, or the system's text.
ServiceError storage_error(int err);

// Replaces the value of turso_auth_token, wherever the record is logged.
inline constexpr const char* kTokenMask = "********";
// The record as one line of JSON with the token masked (log lines are one line each).
std::string masked(const UserConfig& config);

template <typename T>
using Outcome = std::expected<T, ServiceError>;

// <home>/Library/Application Support/tarnwick/config.json; creates the directory (owner-only) when missing.
Outcome<std::filesystem::path> config_path(const platform::Env& env);
// No value when there is no file.
Outcome<std::optional<UserConfig>> load(const platform::Env& env);
Outcome<void> save(const platform::Env& env, const UserConfig& config);

}  // namespace tarnwick::features::config
