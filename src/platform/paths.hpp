#pragma once
// Where the program keeps its files: "<home>/Library/Application Support/<name>".
#include <filesystem>
#include <optional>

#include "platform/env.hpp"

namespace tarnwick::platform {

// HOME when set and not empty, else the user database's home directory, else ".".
std::filesystem::path home_dir(const Env& env);
// The same without the last resort: no value when neither HOME nor the user database names one.
std::optional<std::filesystem::path> find_home_dir(const Env& env);

// <home>/Library/Application Support
std::filesystem::path app_support_dir(const Env& env);
std::filesystem::path app_support_dir_in(const std::filesystem::path& home);

}  // namespace tarnwick::platform
