#pragma once
// The base URLs of the two backend services, read once per process: first a ".env" file (the current
// directory or its nearest parent holding one) is loaded into the environment without overriding variables
// that are already set, then AUTH_API_URL and RECORD_API_URL are read. A variable set to the empty text
// keeps the empty text; an unset one (or one that is not valid UTF-8) gives the built-in default.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/env.hpp"

namespace tarnwick::api {

inline constexpr std::string_view kDefaultAuthApiUrl = "https://tarnwick-desktop-auth-api-production.brovane.workers.dev";
inline constexpr std::string_view kDefaultRecordApiUrl = "https://tarnwick-desktop-record-api-prod-v01.brovane.workers.dev";

struct BaseConfig {
    std::string auth_api_url;
    std::string record_api_url;
};

// The process's configuration; the first call loads ".env" and reads the variables, later calls (and calls
// racing with the first) get the same values.
const BaseConfig& base_config();

// The variables as the given environment holds them, with the defaults filled in.
BaseConfig read_base_config(const platform::Env& env);

// Puts the variables of the ".env" nearest to start into the process environment, except those already set.
// Lines after the first malformed one are not applied; a missing or unreadable file changes nothing.
void load_dotenv_into_process(const std::filesystem::path& start);

}  // namespace tarnwick::api
