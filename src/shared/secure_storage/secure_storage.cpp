#include "shared/secure_storage/secure_storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "platform/console.hpp"
#include "platform/paths.hpp"
#include "shared/json_errors.hpp"

namespace tarnwick::secure_storage {

namespace fs = std::filesystem;

struct Store::State {
    fs::path file;
    std::mutex cache_mutex;  // guards cache only; never held during file input or output
    std::optional<Json> cache;
};

namespace {

// Every read-modify-write of a store file in this process goes through this lock.
std::mutex& change_mutex() {
    static std::mutex m;
    return m;
}

std::string system_error(int err) { return std::strerror(err); }

std::string read_error(int err) { return fmt::format("ストアファイルの読み込みに失敗: {}", system_error(err)); }
std::string write_error(int err) { return fmt::format("ストアファイルの書き込みに失敗: {}", system_error(err)); }

// The file's current key map; no value when the file does not exist.
Result<std::optional<Json>> read_store_file(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file (or a missing directory on its path) is an empty store.
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<Json>{};
        return std::unexpected(read_error(errno));
    }
    std::string text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            int err = errno;
            ::close(fd);
            return std::unexpected(read_error(err));
        }
    }
    ::close(fd);
    try {
        Json map = Json::parse(text);
        if (!map.is_object())
            return std::unexpected(
                fmt::format("JSONのパースに失敗: invalid type: {}, expected an object", map.type_name()));
        return std::optional<Json>{std::move(map)};
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("JSONのパースに失敗: {}", json_errors::describe(e)));
    }
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string temp_name(const fs::path& file) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt = std::random_device{}();
    return fmt::format(".{}.{}-{}-{:x}.tmp", file.filename().string(), ::getpid(), counter.fetch_add(1), salt);
}

// Replaces the file with the map: a new owner-only file next to it, flushed, renamed over the old one, and the
// directory flushed, so that the store is always either the old or the new content, never a part of either.
Status write_store_file(const fs::path& file, const Json& map) {
    std::string text;
    try {
        text = map.dump(2);
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("JSONのシリアライズに失敗: {}", json_errors::describe(e)));
    }
    fs::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = dir / temp_name(file);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::unexpected(write_error(errno));
    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return std::unexpected(write_error(err));
    };
    // The umask may only narrow the mode of a new file; make it exactly owner read and write.
    if (::fchmod(fd, 0600) != 0) return fail(errno);
    if (!write_all(fd, text)) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(tmp.c_str(), file.c_str()) != 0) return fail(errno);
    // Make the rename itself durable. The new content is already in place, so a directory that cannot be
    // flushed (some file systems refuse) does not turn the write into a failure.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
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

    // One read-modify-write, serialised process-wide and started from the file as it is now (not from the
    // handle's cache, which may be older than another handle's write).
    template <typename Change>
    static Status change(Store::State& s, Change&& apply) {
        std::lock_guard serial(change_mutex());
        auto current = read_store_file(s.file);
        if (!current) return std::unexpected(current.error());
        Json map = *current ? std::move(**current) : Json::object();
        apply(map);
        if (auto written = write_store_file(s.file, map); !written) return written;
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
    auto it = map->find(key);
    if (it == map->end()) {
        console::print("❌ キー '{}' が見つかりません\n", key);
        return std::optional<std::string>{};
    }
    console::print("✅ キー '{}' が見つかりました\n", key);
    if (!it->is_string()) {
        console::print("⚠️ 値が文字列ではありません\n");
        return std::optional<std::string>{};
    }
    auto value = it->get<std::string>();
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
