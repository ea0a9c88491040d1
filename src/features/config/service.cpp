/*
 * Keeps the user's settings in one JSON file and reports failures as a ServiceError, whose
 * display() gives the text for the user. load and save both start at config_path, which finds the
 * home directory and creates missing directories; they then open the directory and reach the file
 * by name through that descriptor. load parses the text and checks the record, while save
 * serialises first, takes a lock and replaces the file. Nothing is cached between calls.
 */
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
#include "shared/json/strict_json.hpp"
#include "shared/json_errors.hpp"

namespace tarnwick::features::config {

namespace fs = std::filesystem;
namespace files = platform::owner_files;

namespace {

constexpr std::string_view T = "quorvel_lib::features::config::service";
constexpr const char* kFileName = "config.json";
// Five short values; anything much larger is not a file we wrote.
constexpr off_t kMaxConfigFileSize = 1 << 20;

ServiceError configuration_error(std::string detail) { return {ServiceError::Kind::configuration, std::move(detail)}; }
// Covers text that is not JSON, JSON that is not a valid record, and a record that save cannot
// serialise; the user sees all three as configuration errors.
ServiceError parse_error(const std::string& what) { return configuration_error(fmt::format("JSON パース エラー: {}", what)); }

// A nonzero err is an errno value and gets the texts of storage_error; with 0 there is only the
// reason in words.
ServiceError storage_problem(const files::Problem& p) {
    if (p.err) return storage_error(p.err);
    return {ServiceError::Kind::storage, fmt::format("ファイル操作エラー: {}", p.reason)};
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
    if (!value || !value->is_object()) return "<JSON として読めないため省略>";
    // Without the contains test the assignment would add the member, and the log would hide that
    // the file had no token.
    if (value->contains("turso_auth_token")) (*value)["turso_auth_token"] = std::string(kTokenMask);
    return value->dump();
}

}  // namespace

std::string ServiceError::display() const {
    switch (kind) {
        case Kind::configuration: return fmt::format("設定エラー: {}。システム管理者に連絡してください。", detail);
        case Kind::storage: return fmt::format("ストレージエラー: {}", detail);
        case Kind::api: return fmt::format("API エラー: {}。後で再試行してください。", detail);
        case Kind::auth: return fmt::format("認証エラー: {}", detail);
        case Kind::auth_failed: return "認証に失敗しました。設定を確認してください。";
        case Kind::network:
            // The case is chosen by searching detail, and the timeout word is tried first: a
            // detail with both words gets the timeout text. Changing the wording where a network
            // error is made can therefore change what the user sees.
            if (detail.find("タイムアウト") != std::string::npos)
                return "リクエストがタイムアウトしました。ネットワーク接続を確認してください。";
            if (detail.find("接続") != std::string::npos)
                return "ネットワークに接続できません。インターネット接続を確認してください。";
            return fmt::format("ネットワークエラー: {}", detail);
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum.
    return detail;
}

ServiceError storage_error(int err) {
    if (err == ENOENT) return {ServiceError::Kind::storage, "ファイルが見つかりません"};
    if (err == EACCES || err == EPERM) return {ServiceError::Kind::storage, "ファイルへのアクセス権限がありません"};
    return {ServiceError::Kind::storage, fmt::format("ファイル操作エラー: {}", std::strerror(err))};
}

// Writes the real token, as this is the form save stores; log lines must use masked instead.
Json to_json(const UserConfig& c) {
    Json j = Json::object();
    j["user_id"] = c.user_id;
    j["user_name"] = c.user_name;
    j["turso_database_url"] = c.turso_database_url;
    j["turso_auth_token"] = c.turso_auth_token;
    j["auto_sync"] = c.auto_sync;
    return j;
}

// Shared by load and set_user_config, so the file and the UI's argument are held to the same
// rules.
std::expected<UserConfig, std::string> read_user_config(const Json& value) {
    return json_read::read_record(value, "UserConfig", [](json_read::ObjectReader& r) {
        UserConfig c;
        c.user_id = r.required<std::string>("user_id");
        c.user_name = r.required<std::string>("user_name");
        c.turso_database_url = r.required<std::string>("turso_database_url");
        c.turso_auth_token = r.required<std::string>("turso_auth_token");
        c.auto_sync = r.required<bool>("auto_sync");
        return c;
    });
}

std::string masked(const UserConfig& config) {
    Json j = to_json(config);
    j["turso_auth_token"] = kTokenMask;
    // The indent of -1 keeps the record on one line. The replace handler substitutes bytes that
    // are not UTF-8, where a plain dump, as in save, would throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reading also goes through here, so the directory is created even by load. On a new home load can
// then open it and report that there is no file.
Outcome<fs::path> config_path(const platform::Env& env) {
    auto home = platform::find_home_dir(env);
    if (!home) return std::unexpected(configuration_error("設定ディレクトリが見つかりません"));
    fs::path dir = platform::app_support_dir_in(*home) / product::kName;
    if (auto made = make_config_dirs(dir); !made) return std::unexpected(made.error());
    return dir / kFileName;
}

Outcome<std::optional<UserConfig>> load(const platform::Env& env) {
    auto path = config_path(env);
    if (!path) return std::unexpected(path.error());
    log::info(T, "load_user_config: 設定ファイルパス = {}", path->string());
    auto dir = open_config_dir(*path);
    if (!dir) return std::unexpected(dir.error());
    auto text = files::read_regular_file_at(dir->get(), kFileName, kMaxConfigFileSize, "configuration file");
    if (!text) return std::unexpected(storage_problem(text.error()));
    // An empty inner optional means there is no file, which is a normal result and not an error.
    if (!*text) {
        log::info(T, "load_user_config: 設定ファイルが存在しません");
        return std::optional<UserConfig>{};
    }
    log::info(T, "load_user_config: 設定ファイル読み込み成功");
    // masked_text parses the whole text a second time, so the level is tested first. It runs
    // before the real parse, so a file refused below still leaves a trace in the debug log.
    if (log::enabled(log::Level::debug, T)) log::debug(T, "load_user_config: 設定内容 = {}", masked_text(**text));
    auto value = json_parse::parse(**text);
    if (!value) return std::unexpected(parse_error(value.error()));
    auto config = read_user_config(*value);
    if (!config) return std::unexpected(parse_error(config.error()));
    log::info(T, "load_user_config: 設定パース成功 - user_id='{}', user_name='{}'", config->user_id, config->user_name);
    return std::optional<UserConfig>{std::move(*config)};
}

Outcome<void> save(const platform::Env& env, const UserConfig& config) {
    auto path = config_path(env);
    if (!path) return std::unexpected(path.error());
    log::info(T, "save_user_config: 設定ファイルパス = {}", path->string());
    log::info(T, "save_user_config: user_id='{}', user_name='{}'", config.user_id, config.user_name);
    std::string text;
    // Serialising comes before the directory is opened, so a record that cannot be written leaves
    // the stored file as it was.
    try {
        text = to_json(config).dump(2);
    } catch (const std::exception& e) {  // text that is not UTF-8
        return std::unexpected(parse_error(json_errors::describe(e)));
    }
    log::debug(T, "save_user_config: 保存する内容 = {}", masked(config));
    auto dir = open_config_dir(*path);
    if (!dir) return std::unexpected(dir.error());
    // Writers in this and other processes take turns, each replacing the whole file.
    auto lock = files::FileLock::take(dir->get(), kFileName);
    // If the lock cannot be taken, nothing is written. The lock object has to stay in scope until
    // the replacement below is done.
    if (!lock) return std::unexpected(storage_problem(lock.error()));
    if (auto written = files::replace_file_at(dir->get(), kFileName, text, 0600); !written)
        return std::unexpected(storage_problem(written.error()));
    log::info(T, "save_user_config: ファイル書き込み成功");
    return {};
}

}  // namespace tarnwick::features::config
