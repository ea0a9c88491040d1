#include "features/config/service.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "generated/product.hpp"
#include "platform/log.hpp"
#include "platform/owner_files.hpp"
#include "platform/paths.hpp"
#include "shared/json/parse.hpp"
#include "features/config/messages.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/json_errors.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::config {

namespace fs = std::filesystem;
namespace files = platform::owner_files;
namespace msg = messages;

namespace {

constexpr std::string_view T = "quorvel_lib::features::config::service";
constexpr const char* kFileName = "config.json";
// Five short values; anything much larger is not a file we wrote.
constexpr off_t kMaxConfigFileSize = 1 << 20;

ServiceError configuration_error(std::string detail) { return {ServiceError::Kind::configuration, std::move(detail)}; }
ServiceError parse_error(const std::string& what) { return configuration_error(fmt::format(msg::kParseError, what)); }

ServiceError storage_problem(const files::Problem& p) {
    if (p.err) return storage_error(p.err);
    return {ServiceError::Kind::storage, fmt::format(msg::kFileError, p.reason)};
}

// Each missing component created owner-only; a file where a directory should be is an error.
Outcome<void> make_config_dirs(const fs::path& dir) {
    fs::path at;
    // Goes from the top down, so a parent exists before its child is tried. Because mkdir is
    // attempted first, a directory that another process creates in the meantime is not an error.
    // Mode 0700 applies to new directories; existing ones keep theirs.
    for (const auto& part : dir) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return std::unexpected(storage_error(errno));
        // EEXIST only says that the name is taken. stat follows symbolic links, so a link to a
        // directory passes and a plain file ends in ENOTDIR.
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0) return std::unexpected(storage_error(errno));
        if (!S_ISDIR(st.st_mode)) return std::unexpected(storage_error(ENOTDIR));
    }
    return {};
}

// Takes the path of the file, not of the directory. The caller owns the returned descriptor and
// must keep it alive while it uses dir->get().
Outcome<files::Fd> open_config_dir(const fs::path& file) {
    auto dir = files::open_owned_dir(files::directory_of(file), "configuration directory");
    if (!dir) return std::unexpected(storage_problem(dir.error()));
    return std::move(*dir);
}

// The file's text with the token's value masked, on one line; a text that is not a record is left out whole, since
// a token may be anywhere in it.
std::string masked_text(const std::string& text) {
    auto value = json_parse::parse(text);
    if (!value || !value->is_object()) return std::string(msg::kUnreadable);
    if (value->contains("turso_auth_token")) (*value)["turso_auth_token"] = std::string(kTokenMask);
    return value->dump();
}

}  // namespace

std::string ServiceError::display() const {
    switch (kind) {
        case Kind::configuration: return fmt::format(msg::kConfigurationError, detail);
        case Kind::storage: return fmt::format(msg::kStorageError, detail);
        case Kind::api: return fmt::format(msg::kApiError, detail);
        case Kind::auth: return fmt::format(msg::kAuthError, detail);
        case Kind::auth_failed: return std::string(msg::kAuthFailed);
        case Kind::network:
            if (detail.find(msg::kTimeoutWord) != std::string::npos) return std::string(msg::kNetworkTimeout);
            if (detail.find(msg::kConnectWord) != std::string::npos) return std::string(msg::kNetworkConnect);
            return fmt::format(msg::kNetworkError, detail);
    }
    return detail;
}

ServiceError storage_error(int err) {
    if (err == ENOENT) return {ServiceError::Kind::storage, std::string(msg::kFileNotFound)};
    if (err == EACCES || err == EPERM) return {ServiceError::Kind::storage, std::string(msg::kNoPermission)};
    return {ServiceError::Kind::storage, fmt::format(msg::kFileError, std::strerror(err))};
}

Outcome<fs::path> config_path(const platform::Env& env) {
    auto home = platform::find_home_dir(env);
    if (!home) return std::unexpected(configuration_error(std::string(msg::kNoConfigDir)));
    fs::path dir = platform::app_support_dir_in(*home) / product::kName;
    TRY(make_config_dirs(dir));
    return dir / kFileName;
}

Outcome<std::optional<UserConfig>> load(const platform::Env& env) {
    const auto path = TRY(config_path(env));
    log::info(T, msg::kLoadPath, path.string());
    const auto dir = TRY(open_config_dir(path));
    auto text = files::read_regular_file_at(dir.get(), kFileName, kMaxConfigFileSize, "configuration file");
    if (!text) return std::unexpected(storage_problem(text.error()));
    if (!*text) {
        log::info(T, "{}", msg::kLoadMissing);
        return std::optional<UserConfig>{};
    }
    log::info(T, "{}", msg::kLoadRead);
    if (log::enabled(log::Level::debug, T)) log::debug(T, msg::kLoadText, masked_text(**text));
    auto value = json_parse::parse(**text);
    if (!value) return std::unexpected(parse_error(value.error()));
    auto config = json::read<UserConfig>(*value);
    if (!config) return std::unexpected(parse_error(config.error()));
    log::info(T, msg::kLoadParsed, config->user_id, config->user_name);
    return std::optional<UserConfig>{std::move(*config)};
}

Outcome<void> save(const platform::Env& env, const UserConfig& config) {
    const auto path = TRY(config_path(env));
    log::info(T, msg::kSavePath, path.string());
    log::info(T, msg::kSaveUser, config.user_id, config.user_name);
    std::string text;
    try {
        text = json::write(config).dump(2);
    } catch (const std::exception& e) {  // text that is not UTF-8
        return std::unexpected(parse_error(json_errors::describe(e)));
    }
    log::debug(T, msg::kSaveText, masked(config));
    const auto dir = TRY(open_config_dir(path));
    // Writers in this and other processes take turns, each replacing the whole file.
    auto lock = files::FileLock::take(dir.get(), kFileName);
    if (!lock) return std::unexpected(storage_problem(lock.error()));
    if (auto written = files::replace_file_at(dir.get(), kFileName, text, 0600); !written)
        return std::unexpected(storage_problem(written.error()));
    log::info(T, "{}", msg::kSaveWritten);
    return {};
}

}  // namespace tarnwick::features::config
