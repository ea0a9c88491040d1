#include "shared/api_client/base_config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "shared/api_client/dotenv.hpp"
#include "shared/text/utf8.hpp"

namespace tarnwick::api {
namespace {

std::string variable_or(const platform::Env& env, const char* name, std::string_view fallback) {
    auto value = env.get(name);
    if (!value || !text::is_utf8(*value)) return std::string(fallback);
    return *value;
}

}  // namespace

BaseConfig read_base_config(const platform::Env& env) {
    BaseConfig config;
    config.record_api_url = variable_or(env, "RECORD_API_URL", kDefaultRecordApiUrl);
    config.auth_api_url = variable_or(env, "AUTH_API_URL", kDefaultAuthApiUrl);
    return config;
}

namespace {

constexpr std::string_view kLogTarget = "quorvel_lib::shared::api_client";

bool settable_from_dotenv(std::string_view key) {
    return std::find(kDotenvSettings.begin(), kDotenvSettings.end(), key) != kDotenvSettings.end();
}

// The whole file, or the system's error text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            std::string error = std::strerror(errno);
            ::close(fd);
            return std::unexpected(error);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

DotenvLoad read_dotenv(const std::filesystem::path& start, const platform::Env& env) {
    DotenvLoad load;
    load.file = dotenv::find(start);
    if (!load.file) return load;
    const std::string path = load.file->string();
    auto text = read_file(*load.file);
    if (!text) {
        load.notes.push_back({log::Level::error, fmt::format(".envファイルの読み込みに失敗しました ({}): {}", path, text.error())});
        return load;
    }
    load.notes.push_back({log::Level::info, fmt::format(".envファイルを読み込みました: {}", path)});
    auto parsed = dotenv::parse(*text, [&](const std::string& name) { return env.get(name); });
    for (auto& [key, value] : parsed.entries) {
        if (!settable_from_dotenv(key)) {
            load.notes.push_back({log::Level::warn, fmt::format(".envのキー {} は無視しました (.envで設定できるのは {} だけです)",
                                                                key, fmt::join(kDotenvSettings, ", "))});
        } else if (env.get(key)) {
            load.notes.push_back({log::Level::debug, fmt::format(".envの {} より設定済みの環境変数を使います", key)});
        } else {
            load.variables.emplace_back(key, std::move(value));
        }
    }
    if (parsed.error)
        load.notes.push_back({log::Level::error, fmt::format(".envファイルの解析に失敗しました ({}): {} (以降の行は読み込みません)",
                                                             path, *parsed.error)});
    return load;
}

DotenvLoad load_dotenv_into_process(const std::filesystem::path& start) {
    auto load = read_dotenv(start, platform::ProcessEnv{});
    for (const auto& [key, value] : load.variables) ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
    return load;
}

DotenvLoad load_process_dotenv() {
    static std::once_flag once;
    DotenvLoad load;
    std::call_once(once, [&] {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (!ec) load = load_dotenv_into_process(cwd);
    });
    return load;
}

void log_dotenv_notes(const DotenvLoad& load) {
    for (const auto& note : load.notes) log::at(note.level, kLogTarget, "{}", note.message);
}

const BaseConfig& base_config() {
    static const BaseConfig config = [] {
        // The entry points have loaded ".env" already and logged what it did; other programs (tools, tests)
        // load it here, on first use.
        log_dotenv_notes(load_process_dotenv());
        return read_base_config(platform::ProcessEnv{});
    }();
    return config;
}

}  // namespace tarnwick::api
