#pragma once
// The base URLs of the two backend services, read once per process: first a ".env" file (the current
// directory or its nearest parent holding one) is loaded into the environment without overriding variables
// that are already set, then AUTH_API_URL and RECORD_API_URL are read. A variable set to the empty text
// keeps the empty text; an unset one (or one that is not valid UTF-8) gives the built-in default.
//
// A ".env" sets only the program's own settings (kDotenvSettings); any other key in it is ignored with a
// warning, so that a file found in some parent directory cannot reach the TLS stack, the proxy or any other
// library through the environment. The entry points load it before logging starts (the file may set the log
// filter and NO_COLOR) and log what happened once logging runs.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.hpp"
#include "platform/log.hpp"

namespace tarnwick::api {

inline constexpr std::string_view kDefaultAuthApiUrl = "https://tarnwick-desktop-auth-api-production.brovane.workers.dev";
inline constexpr std::string_view kDefaultRecordApiUrl = "https://tarnwick-desktop-record-api-prod-v01.brovane.workers.dev";

// The only keys a ".env" may set.
inline constexpr std::array<std::string_view, 4> kDotenvSettings = {"AUTH_API_URL", "RECORD_API_URL", "TARNWICK_LOG",
                                                                    "NO_COLOR"};

struct BaseConfig {
    std::string auth_api_url;
    std::string record_api_url;
};

// The process's configuration; the first call loads ".env" (unless load_process_dotenv already did) and reads
// the variables, later calls (and calls racing with the first) get the same values.
const BaseConfig& base_config();

// The variables as the given environment holds them, with the defaults filled in.
BaseConfig read_base_config(const platform::Env& env);

// A log line about loading ".env", kept until logging runs. Never carries a value from the file.
struct DotenvNote {
    log::Level level;
    std::string message;
    friend bool operator==(const DotenvNote&, const DotenvNote&) = default;
};

// What loading ".env" found and did.
struct DotenvLoad {
    std::optional<std::filesystem::path> file;                  // the ".env" read, if one was found
    std::vector<std::pair<std::string, std::string>> variables;  // what it sets, in file order
    std::vector<DotenvNote> notes;                                // in the order they arose
};

// Finds the ".env" nearest to start and works out what it sets given the environment env: only the keys in
// kDotenvSettings that env does not hold, from the lines before the first malformed one. Changes nothing.
DotenvLoad read_dotenv(const std::filesystem::path& start, const platform::Env& env);

// read_dotenv against the process environment, then puts the variables into it. Logs nothing.
DotenvLoad load_dotenv_into_process(const std::filesystem::path& start);

// Loads the ".env" nearest to the current directory into the process environment, once per process; later
// calls load nothing and answer an empty DotenvLoad. It needs no logging: the entry points call it before
// start_logging (so that TARNWICK_LOG and NO_COLOR from the file count) and hand its notes to
// log_dotenv_notes afterwards.
DotenvLoad load_process_dotenv();

// Writes the notes to the log.
void log_dotenv_notes(const DotenvLoad& load);

}  // namespace tarnwick::api
