#pragma once
// The user's own settings: one record in "<home>/Library/Application Support/tarnwick/config.json", read and
// written whole on every call, readable by its owner only.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "features/config/records.hpp"
#include "platform/env.hpp"

namespace tarnwick::features::config {

// The failures of the configuration service, with the texts the user sees.
struct ServiceError {
    enum class Kind { configuration, storage, api, auth, auth_failed, network };
    Kind kind;
    std::string detail;

    std::string display() const;
};

// A file-system failure as the storage error's detail: missing file, no permission, or the system's text.
ServiceError storage_error(int err);

template <typename T>
using Outcome = std::expected<T, ServiceError>;

// <home>/Library/Application Support/tarnwick/config.json; creates the directory (owner-only) when missing.
Outcome<std::filesystem::path> config_path(const platform::Env& env);
// No value when there is no file.
Outcome<std::optional<UserConfig>> load(const platform::Env& env);
Outcome<void> save(const platform::Env& env, const UserConfig& config);

}  // namespace tarnwick::features::config
