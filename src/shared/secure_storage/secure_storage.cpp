#include "shared/secure_storage/secure_storage.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/console.hpp"
#include "platform/owner_files.hpp"
#include "platform/paths.hpp"
#include "shared/json/parse.hpp"
#include "shared/json_errors.hpp"

namespace tarnwick::secure_storage {

namespace fs = std::filesystem;
namespace owner_files = platform::owner_files;

struct Store::State {
    fs::path file;
    std::mutex cache_mutex;  // guards cache only; never held during file input or output
    std::optional<Json> cache;
};

namespace {

// Every read-modify-write of a store file in this process goes through this lock. Other processes are kept
// out by an advisory lock on a file beside the store (see StoreLock); flock belongs to an open file
// description, so the two locks together serialise threads and processes alike.
std::mutex& change_mutex() {
    static std::mutex m;
    return m;
}

// The store holds a dozen small values; anything much larger is not a store we wrote.
constexpr off_t kMaxStoreFileSize = 1 << 20;

std::string read_error(const std::string& detail) { return fmt::format("ストアファイルの読み込みに失敗: {}", detail); }
std::string write_error(const std::string& detail) { return fmt::format("ストアファイルの書き込みに失敗: {}", detail); }

using owner_files::Fd;
using owner_files::directory_of;

std::string read_error(const owner_files::Problem& p) { return read_error(p.text()); }
std::string write_error(const owner_files::Problem& p) { return write_error(p.text()); }

// The store directory, opened for the *at calls that follow, after making sure nobody else controls what
// is in it (see owner_files::open_owned_dir).
owner_files::Outcome<Fd> open_store_dir(const fs::path& dir) { return owner_files::open_owned_dir(dir, "store directory"); }

// The file's current key map, read through the checked directory; no value when the file does not exist.
// Only a regular file of sane size is read: a symbolic link, a FIFO, a device or a directory in its place
// is an error, never followed, waited on or read without end.
Result<std::optional<Json>> read_store_file_at(int dir, const std::string& name) {
    auto text = owner_files::read_regular_file_at(dir, name, kMaxStoreFileSize, "store file");
    if (!text) return std::unexpected(read_error(text.error()));
    if (!*text) return std::optional<Json>{};
    // Depth-bounded: a member nested tens of thousands deep is refused here rather than overflowing the stack
    // when the map is copied.
    auto map = json_parse::parse(**text);
    if (!map) return std::unexpected(fmt::format("JSONのパースに失敗: {}", map.error()));
    if (!map->is_object())
        return std::unexpected(fmt::format("JSONのパースに失敗: invalid type: {}, expected an object", map->type_name()));
    return std::optional<Json>{std::move(*map)};
}

Result<std::optional<Json>> read_store_file(const fs::path& file) {
    auto dir = open_store_dir(directory_of(file));
    if (!dir) {
        // A missing directory (or a file where one of its parents should be) is an empty store.
        if (dir.error().missing()) return std::optional<Json>{};
        return std::unexpected(read_error(dir.error()));
    }
    return read_store_file_at(dir->get(), file.filename().string());
}

// Replaces the file with the map (owner read and write only), so that the store is always either the old or
// the new content, never a part of either.
Status write_store_file_at(int dir, const std::string& name, const Json& map) {
    std::string text;
    try {
        text = map.dump(2);
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("JSONのシリアライズに失敗: {}", json_errors::describe(e)));
    }
    if (auto written = owner_files::replace_file_at(dir, name, text, 0600); !written)
        return std::unexpected(write_error(written.error()));
    return {};
}

std::string render_keys(const Json& map) {
    std::string out = "[";
    bool first = true;
    for (const auto& [key, value] : map.items()) {
        if (!first) out += ", ";
        first = false;
        out += Json(key).dump();
    }
    return out + "]";
}

}  // namespace

Status replace_private_file(const fs::path& file, const std::string& text) {
    auto dir = owner_files::open_owned_dir(directory_of(file), "configuration directory");
    if (!dir) return std::unexpected(dir.error().text());
    const std::string name = file.filename().string();
    // Writers of the same file in other processes take turns, as the store's do.
    auto lock = owner_files::FileLock::take(dir->get(), name);
    if (!lock) return std::unexpected(lock.error().text());
    if (auto written = owner_files::replace_file_at(dir->get(), name, text, 0600); !written)
        return std::unexpected(written.error().text());
    return {};
}

fs::path store_file_path(const platform::Env& env) {
    return platform::app_support_dir(env) / kAppIdentifier / (std::string(kStoreName) + ".json");
}

Store::Store(fs::path file) : state_(std::make_unique<State>()) { state_->file = std::move(file); }
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

Store Store::open(const platform::Env& env) { return open_file(store_file_path(env)); }

Store Store::open_file(fs::path file) {
    fs::path dir = file.parent_path();
    std::error_code ec;
    if (!dir.empty() && !fs::exists(dir, ec)) {
        // Failures are left for the first write to report.
        if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
        ::mkdir(dir.c_str(), 0700);
    }
    // A directory of ours that others may write is narrowed now; every later access checks it again.
    (void)open_store_dir(directory_of(file));
    return Store(std::move(file));
}

const fs::path& Store::path() const { return state_->file; }

// The steps every operation shares, with access to the handle's state.
struct StoreAccess {
    // The handle's cached map, or the file's current content (which then fills the cache).
    static Result<Json> load(Store::State& s) {
        {
            std::lock_guard lock(s.cache_mutex);
            if (s.cache) return *s.cache;
        }
        auto current = read_store_file(s.file);
        if (!current) return std::unexpected(current.error());
        if (!*current) return Json::object();
        std::lock_guard lock(s.cache_mutex);
        s.cache = **current;
        return std::move(**current);
    }

    // One read-modify-write, serialised with every other one in this process (the mutex) and in other
    // processes (the lock file), and started from the file as it is now (not from the handle's cache, which
    // may be older than another handle's or another program's write).
    template <typename Change>
    static Status change(Store::State& s, Change&& apply) {
        std::lock_guard serial(change_mutex());
        auto dir = open_store_dir(directory_of(s.file));
        if (!dir) return std::unexpected(write_error(dir.error()));
        const std::string name = s.file.filename().string();
        auto across_processes = owner_files::FileLock::take(dir->get(), name);
        if (!across_processes) return std::unexpected(write_error(across_processes.error()));
        auto current = read_store_file_at(dir->get(), name);
        if (!current) return std::unexpected(current.error());
        Json map = *current ? std::move(**current) : Json::object();
        apply(map);
        if (auto written = write_store_file_at(dir->get(), name, map); !written) return written;
        std::lock_guard lock(s.cache_mutex);
        s.cache = std::move(map);
        return {};
    }
};

Result<std::optional<std::string>> Store::get_string(const std::string& key) {
    console::print("🔍 get_string: キー '{}' を取得中...\n", key);
    auto map = StoreAccess::load(*state_);
    if (!map) return std::unexpected(map.error());
    console::print("🔍 ストアに含まれるキー数: {}\n", map->size());
    console::print("🔍 ストアのキー一覧: {}\n", render_keys(*map));
    if (!map->contains(key)) {
        console::print("❌ キー '{}' が見つかりません\n", key);
        return std::optional<std::string>{};
    }
    console::print("✅ キー '{}' が見つかりました\n", key);
    const Json& stored = (*map)[key];
    if (!stored.is_string()) {
        console::print("⚠️ 値が文字列ではありません\n");
        return std::optional<std::string>{};
    }
    auto value = stored.get<std::string>();
    console::print("✅ 値の長さ: {}\n", value.size());
    return std::optional<std::string>{std::move(value)};
}

Status Store::set_string(const std::string& key, const std::string& value) {
    auto done = StoreAccess::change(*state_, [&](Json& map) { map[key] = value; });
    if (!done) return done;
    console::print("💾 保存成功: {} (長さ: {})\n", key, value.size());
    return {};
}

Status Store::remove(const std::string& key) {
    return StoreAccess::change(*state_, [&](Json& map) { map.erase(key); });
}

Result<std::optional<Json>> Store::get_value(const std::string& key) {
    auto map = StoreAccess::load(*state_);
    if (!map) return std::unexpected(map.error());
    auto it = map->find(key);
    if (it == map->end()) return std::optional<Json>{};
    return std::optional<Json>{*it};
}

Status Store::set_value(const std::string& key, Json value) {
    auto done = StoreAccess::change(*state_, [&](Json& map) { map[key] = std::move(value); });
    if (!done) return done;
    console::print("💾 JSON保存成功: {}\n", key);
    return {};
}

std::string Store::conversion_error(const std::string& key, const std::string& what) {
    return fmt::format("JSONデシリアライズに失敗しました ({}): {}", key, what);
}

std::string Store::serialisation_error(const std::string& key, const std::string& what) {
    return fmt::format("JSONシリアライズに失敗しました ({}): {}", key, what);
}

Status Store::save_token_set(const std::string& prefix, const TokenSet& set) {
    console::print("💾 トークン情報を保存中: prefix={}\n", prefix);
    auto done = StoreAccess::change(*state_, [&](Json& map) {
        map[prefix + "_access_token"] = set.access_token;
        console::print("  ✅ アクセストークン保存完了\n");
        // Without a new refresh token the one saved earlier stays.
        if (set.refresh_token) {
            map[prefix + "_refresh_token"] = *set.refresh_token;
            console::print("  ✅ リフレッシュトークン保存完了\n");
        }
        auto expires = rfc3339::format_utc(set.expires_at);
        map[prefix + "_expires_at"] = expires;
        console::print("   ✅ 有効期限保存完了: {}\n", expires);
        map[prefix + "_token_type"] = set.token_type;
        map[prefix + "_scope"] = set.scope;
        console::print("  ✅ トークンタイプとスコープ保存完了\n");
    });
    if (!done) return done;
    console::print("🎉 トークン情報の保存が完了しました\n");
    return {};
}

Result<std::optional<TokenSet>> Store::load_token_set(const std::string& prefix) {
    auto map = StoreAccess::load(*state_);
    if (!map) return std::unexpected(map.error());
    auto member = [&](const std::string& suffix) -> const Json* {
        auto it = map->find(prefix + suffix);
        return it == map->end() ? nullptr : &*it;
    };
    const Json* access = member("_access_token");
    if (!access) return std::optional<TokenSet>{};
    if (!access->is_string()) return std::unexpected(std::string("アクセストークンが文字列ではありません"));
    TokenSet set;
    set.access_token = access->get<std::string>();
    if (const Json* refresh = member("_refresh_token"); refresh && refresh->is_string())
        set.refresh_token = refresh->get<std::string>();
    const Json* expires = member("_expires_at");
    if (!expires) return std::unexpected(std::string("トークンの有効期限が見つかりません"));
    if (!expires->is_string()) return std::unexpected(std::string("有効期限が文字列ではありません"));
    auto instant = rfc3339::parse(expires->get_ref<const std::string&>());
    if (!instant) return std::unexpected(fmt::format("有効期限の解析に失敗しました: {}", instant.error()));
    set.expires_at = *instant;
    const Json* type = member("_token_type");
    set.token_type = type && type->is_string() ? type->get<std::string>() : "Bearer";
    const Json* scope = member("_scope");
    set.scope = scope && scope->is_string() ? scope->get<std::string>() : "openid email profile";
    return std::optional<TokenSet>{std::move(set)};
}

Status Store::clear_token_set(const std::string& prefix) {
    auto done = StoreAccess::change(*state_, [&](Json& map) {
        for (const char* suffix : {"_access_token", "_refresh_token", "_expires_at", "_token_type", "_scope"})
            map.erase(prefix + suffix);
    });
    if (!done) return done;
    console::print("🗑️ トークンをクリアしました: {}\n", prefix);
    return {};
}

}  // namespace tarnwick::secure_storage
