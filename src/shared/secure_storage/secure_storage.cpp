#include "shared/secure_storage/secure_storage.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "platform/console.hpp"
#include "platform/paths.hpp"
#include "shared/json/parse.hpp"
#include "shared/json_errors.hpp"

namespace tarnwick::secure_storage {

namespace fs = std::filesystem;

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
std::string read_error(int err) { return read_error(std::string(std::strerror(err))); }
std::string write_error(int err) { return write_error(std::string(std::strerror(err))); }

// A file descriptor closed at scope end.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Hands the descriptor over (to close it and see the result).
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Why the store directory cannot be used: a system error number, or (err 0) a reason of our own.
struct DirProblem {
    int err = 0;
    std::string reason;
    bool missing() const { return err == ENOENT || err == ENOTDIR; }
    std::string text() const { return err ? std::string(std::strerror(err)) : reason; }
};

fs::path directory_of(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// The store directory, opened for the *at calls that follow, after making sure nobody else controls what
// is in it: a directory of another user is refused, and one of ours that others may use is narrowed to
// owner-only (0700). Every file operation below goes through this descriptor, so the directory checked is
// the directory used.
std::expected<Fd, DirProblem> open_store_dir(const fs::path& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::unexpected(DirProblem{errno, {}});
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(DirProblem{errno, {}});
    if (st.st_uid != ::geteuid())
        return std::unexpected(
            DirProblem{0, fmt::format("the store directory belongs to another user (uid {})", st.st_uid)});
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return std::unexpected(DirProblem{errno, {}});
    return fd;
}

// The file's current key map, read through the checked directory; no value when the file does not exist.
// Only a regular file of sane size is read: a symbolic link, a FIFO, a device or a directory in its place
// is an error, never followed, waited on or read without end.
Result<std::optional<Json>> read_store_file_at(int dir, const std::string& name) {
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<Json>{};
        if (errno == ELOOP) return std::unexpected(read_error(std::string("the store file is a symbolic link")));
        return std::unexpected(read_error(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(read_error(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(read_error(std::string("the store file is not a regular file")));
    const auto too_large = [] {
        return std::unexpected(read_error(fmt::format("the store file is larger than {} bytes", kMaxStoreFileSize)));
    };
    if (st.st_size > kMaxStoreFileSize) return too_large();
    std::string text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            // The file may have grown since fstat.
            if (text.size() > static_cast<size_t>(kMaxStoreFileSize)) return too_large();
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return std::unexpected(read_error(errno));
        }
    }
    // Depth-bounded: a member nested tens of thousands deep is refused here rather than overflowing the stack
    // when the map is copied.
    auto map = json_parse::parse(text);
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
        return std::unexpected(read_error(dir.error().text()));
    }
    return read_store_file_at(dir->get(), file.filename().string());
}

// An exclusive advisory lock on "<store file>.lock" beside the store, held while it lives. The lock file is
// created owner-only and never removed (removing it would let two writers lock two different files).
class StoreLock {
public:
    static std::expected<StoreLock, std::string> take(int dir, const std::string& store_name) {
        const std::string name = store_name + ".lock";
        Fd fd(::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return std::unexpected(write_error(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return std::unexpected(write_error(errno));
        if (!S_ISREG(st.st_mode)) return std::unexpected(write_error(std::string("the lock file is not a regular file")));
        if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) return std::unexpected(write_error(errno));
        while (::flock(fd.get(), LOCK_EX) != 0)
            if (errno != EINTR) return std::unexpected(write_error(errno));
        return StoreLock(std::move(fd));
    }

private:
    explicit StoreLock(Fd fd) : fd_(std::move(fd)) {}
    Fd fd_;  // closing it releases the lock
};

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

std::string temp_name(const std::string& store_name) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt = std::random_device{}();
    return fmt::format(".{}.{}-{}-{:x}.tmp", store_name, ::getpid(), counter.fetch_add(1), salt);
}

// Replaces the file `name` in the directory with the text: a new owner-only file next to it, flushed, renamed
// over the old one, and the directory flushed, so that the file is always either the old or the new content,
// never a part of either. Returns 0 or the failing call's error number.
int write_text_at(int dir, const std::string& name, const std::string& text) {
    std::string tmp;
    Fd fd;
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        tmp = temp_name(name);
        fd = Fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) return errno;
    auto fail = [&](int err) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return err;
    };
    // The umask may only narrow the mode of a new file; make it exactly owner read and write.
    if (::fchmod(fd.get(), 0600) != 0) return fail(errno);
    if (!write_all(fd.get(), text)) return fail(errno);
    if (::fsync(fd.get()) != 0) return fail(errno);
    int closed = ::close(fd.release());
    if (closed != 0) return fail(errno);
    if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) return fail(errno);
    // Make the rename itself durable. The new content is already in place, so a directory that cannot be
    // flushed (some file systems refuse) does not turn the write into a failure.
    ::fsync(dir);
    return 0;
}

// Replaces the store file with the map.
Status write_store_file_at(int dir, const std::string& name, const Json& map) {
    std::string text;
    try {
        text = map.dump(2);
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("JSONのシリアライズに失敗: {}", json_errors::describe(e)));
    }
    if (int err = write_text_at(dir, name, text); err != 0) return std::unexpected(write_error(err));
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
    auto dir = open_store_dir(directory_of(file));
    if (!dir) return std::unexpected(dir.error().text());
    if (int err = write_text_at(dir->get(), file.filename().string(), text); err != 0)
        return std::unexpected(std::string(std::strerror(err)));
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
        if (!dir) return std::unexpected(write_error(dir.error().text()));
        const std::string name = s.file.filename().string();
        auto across_processes = StoreLock::take(dir->get(), name);
        if (!across_processes) return std::unexpected(across_processes.error());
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
