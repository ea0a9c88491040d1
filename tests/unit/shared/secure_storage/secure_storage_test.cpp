/*
 * Runs the secure store against real files in a temporary home directory and compares file bytes,
 * permission bits, returned values and console output. The StoreTest fixture supplies the paths,
 * the environment map and the captured console; the parameterized suites derive from it to run
 * tables of unreadable contents, unexpected directory entries and stored token sets. Tests
 * typically prepare a file, open a Store, call it and then read the file directly, without the
 * Store. A handle keeps a cache, so a file changed by other means is read through a newly opened
 * handle.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <stop_token>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::secure_storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;
using testing::StartsWith;

// Binary mode keeps the bytes as they are, since the tests compare exact layout. A file that
// cannot be opened yields empty text, which differs from the "{}" of an emptied store.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream is a temporary and closes at the end of the statement,
// so the bytes are in the file before a Store reads it.
void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky, so a stray special bit would fail a comparison with 0600 or 0700.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() : file_(std::tmpfile()) { console::set_stream(file_); }
    ~ConsoleCapture() {
        // The console has to leave this file before it is closed; otherwise a later line would go
        // to a closed stream.
        console::set_stream(stdout);
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(file_);
        // Reading starts at the beginning, so a second call returns the earlier lines again along
        // with the new ones. The loop stops at end of file, which is also where C permits the
        // stream to go back from reading to writing.
        std::rewind(file_);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    // Owned by this object. A file from std::tmpfile is removed when it is closed, so nothing is
    // left behind.
    std::FILE* file_;
};

// A temporary HOME; the store lives at <home>/Library/Application Support/com.brovane.tarnwick.
class StoreTest : public testing::Test {
protected:
    // Declared first because members are initialized in declaration order and the environment and
    // paths below are built from it. Destruction runs the other way round: the console is restored
    // first and the directory goes last.
    test::TempDir home;
    platform::MapEnv env{{{"HOME", home.path().string()}}};
    // Only the path is formed here. The directory does not exist until Store::open or a test
    // creates it.
    fs::path dir = home.path() / "Library" / "Application Support" / "com.brovane.tarnwick";
    fs::path file = dir / "tarnwick-secure.json";
    ConsoleCapture console;
};

TEST_F(StoreTest, FirstStartCreatesTheDirectoryAtOpenAndTheFileAtTheFirstWrite) {
    auto store = Store::open(env);
    EXPECT_EQ(store.path(), file);
    ASSERT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_FALSE(fs::exists(file));
    // A store file that does not exist is not an error: the call succeeds and holds no value. The
    // check after it makes sure that reading did not create the file.
    EXPECT_EQ(store.get_string("api_jwt_token").value(), std::nullopt);
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(store.set_string("api_jwt_token", "h.p.s"));
    // The stored text is indented by two spaces and has no newline at its end. Other tests rely on
    // this layout to recognize a file that the store has rewritten.
    EXPECT_EQ(read_text(file), "{\n  \"api_jwt_token\": \"h.p.s\"\n}");
    EXPECT_EQ(mode_of(file), 0600u);
    // Nothing but the store and its lock file is left in the directory (no temporary files).
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    // The lock file remains after the write has finished, so an exact comparison must include it.
    EXPECT_EQ(names, (std::set<std::string>{"tarnwick-secure.json", "tarnwick-secure.json.lock"}));
    EXPECT_EQ(mode_of(dir / "tarnwick-secure.json.lock"), 0600u);
    // The log gives the length of the saved value, 5 for h.p.s, and not the value itself.
    EXPECT_EQ(console.text(),
              "🔍 get_string: キー 'api_jwt_token' を取得中...\n"
              "🔍 ストアに含まれるキー数: 0\n"
              "🔍 ストアのキー一覧: []\n"
              "❌ キー 'api_jwt_token' が見つかりません\n"
              "💾 保存成功: api_jwt_token (長さ: 5)\n");
}

TEST_F(StoreTest, GetStringAnswersOnlyStrings) {
    write_text(file, R"({"api_jwt_token": "トークン", "google_user_profile": {"id": "1"}})");
    auto store = Store::open(env);
    // The length in the log counts bytes, not characters: the four characters of this value take
    // three bytes each in UTF-8, hence 12.
    EXPECT_EQ(store.get_string("api_jwt_token").value(), "トークン");
    // A value of another type answers like a missing key, with no value and no error. Only the
    // console output tells the two apart.
    EXPECT_EQ(store.get_string("google_user_profile").value(), std::nullopt);
    EXPECT_EQ(console.text(),
              "🔍 get_string: キー 'api_jwt_token' を取得中...\n"
              "🔍 ストアに含まれるキー数: 2\n"
              "🔍 ストアのキー一覧: [\"api_jwt_token\", \"google_user_profile\"]\n"
              "✅ キー 'api_jwt_token' が見つかりました\n"
              "✅ 値の長さ: 12\n"
              "🔍 get_string: キー 'google_user_profile' を取得中...\n"
              "🔍 ストアに含まれるキー数: 2\n"
              "🔍 ストアのキー一覧: [\"api_jwt_token\", \"google_user_profile\"]\n"
              "✅ キー 'google_user_profile' が見つかりました\n"
              "⚠️ 値が文字列ではありません\n");
}

TEST_F(StoreTest, RemovingAnAbsentKeySucceedsAndRewritesTheFile) {
    write_text(file, R"({"a":"1"})");
    auto store = Store::open(env);
    ASSERT_TRUE(store.remove("missing"));
    // The file was written in compact form, so the indented layout proves that it was rewritten
    // even though no key changed.
    EXPECT_EQ(read_text(file), "{\n  \"a\": \"1\"\n}");
    ASSERT_TRUE(store.remove("a"));
    EXPECT_EQ(read_text(file), "{}");
}

TEST_F(StoreTest, AWiderExistingFileIsNarrowedByTheNextWrite) {
    write_text(file, "{}");
    // Set explicitly because the mode of a newly created file depends on the umask of the test
    // process.
    fs::permissions(file, fs::perms(0644));
    ASSERT_TRUE(Store::open(env).set_string("k", "v"));
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(StoreTest, AStoreThatCannotBeCreatedFailsAtTheFirstWrite) {
    // A regular file takes the place of a parent directory, so the store's directory cannot be
    // created. Opening and reading do not report this: the read answers as for an empty store, and
    // the error appears when a write needs the directory.
    write_text(home.path() / "Library", "a file where a directory should be");
    auto store = Store::open(env);
    EXPECT_EQ(store.get_string("k").value(), std::nullopt);
    EXPECT_EQ(store.set_string("k", "v").error(), "ストアファイルの書き込みに失敗: Not a directory");
}

// A handle that read the store earlier must not wipe out what another handle wrote since.
TEST_F(StoreTest, AWriteStartsFromTheFileNotFromTheHandlesCache) {
    auto first = Store::open(env);
    auto second = Store::open(env);
    ASSERT_EQ(first.get_string("api_jwt_token").value(), std::nullopt);  // fills first's cache
    ASSERT_TRUE(second.set_string("api_jwt_token", "jwt"));
    // The cache of first still has no api_jwt_token. If this write started from the cache, it
    // would replace the file with oauth_state alone and lose what second had saved.
    ASSERT_TRUE(first.set_string("oauth_state", "st"));
    auto fresh = Store::open(env);
    EXPECT_EQ(fresh.get_string("api_jwt_token").value(), "jwt");
    EXPECT_EQ(fresh.get_string("oauth_state").value(), "st");
    // The write also brought the handle's own cache up to date, so it now sees the key that the
    // other handle stored.
    EXPECT_EQ(first.get_string("api_jwt_token").value(), "jwt");
}

struct Profile {
    std::string id;
    std::optional<std::string> locale;
    // An absent locale is written as an explicit null, because from_json looks the key up with
    // at(), which throws when the key is missing.
    friend void to_json(Json& j, const Profile& p) { j = Json{{"id", p.id}, {"locale", p.locale ? Json(*p.locale) : Json()}}; }
    friend void from_json(const Json& j, Profile& p) {
        p.id = j.at("id").get<std::string>();
        if (!j.at("locale").is_null()) p.locale = j.at("locale").get<std::string>();
    }
};

TEST_F(StoreTest, RecordsRoundTripAndAStoredNullIsAConversionError) {
    auto store = Store::open(env);
    EXPECT_EQ(store.get_json<Profile>("google_user_profile").value(), std::nullopt);
    ASSERT_TRUE(store.set_json("google_user_profile", Profile{"42", "ja"}));
    auto back = store.get_json<Profile>("google_user_profile").value();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, "42");
    EXPECT_EQ(back->locale, "ja");
    EXPECT_EQ(read_text(file), "{\n  \"google_user_profile\": {\n    \"id\": \"42\",\n    \"locale\": \"ja\"\n  }\n}");
    EXPECT_THAT(console.text(), HasSubstr("💾 JSON保存成功: google_user_profile\n"));

    // The file is changed without the store's knowledge, so the next read uses a new handle with
    // no cache. A key that holds null is present, and Profile cannot be built from null: at()
    // throws on anything but an object, which gives an error and not "no value".
    write_text(file, R"({"google_user_profile": null})");
    auto error = Store::open(env).get_json<Profile>("google_user_profile");
    ASSERT_FALSE(error);
    EXPECT_THAT(error.error(), StartsWith("JSONデシリアライズに失敗しました (google_user_profile): "));
}

// What every operation answers on a file it cannot read as a key map; the file is never overwritten.
struct CorruptCase {
    const char* name;
    std::string content;
    std::string error;
    friend void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }
};

// StoreTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class CorruptStoreTest : public StoreTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptStoreTest, EveryOperationFailsAndTheFileStays) {
    write_text(file, GetParam().content);
    const TokenSet set{"a", "r", sys_days{2025y / 1 / 1}, "Bearer", "openid"};
    std::vector<std::pair<std::string, std::string>> errors;
    // One handle serves all the operations. A failed read must not leave an empty cache behind, or
    // a later operation would answer "ok" and a later write could replace the file.
    auto store = Store::open(env);
    // The lambda is generic because the results carry different value types, and only success or
    // the error text matters here.
    auto note = [&](const char* op, const auto& result) { errors.emplace_back(op, result ? "ok" : result.error()); };
    note("get_string", store.get_string("k"));
    note("set_string", store.set_string("k", "v"));
    note("remove", store.remove("k"));
    note("get_json", store.get_json<Profile>("k"));
    note("set_json", store.set_json("k", Profile{"1", std::nullopt}));
    note("save_token_set", store.save_token_set("google", set));
    note("load_token_set", store.load_token_set("google"));
    note("clear_token_set", store.clear_token_set("google"));
    for (const auto& [op, error] : errors) EXPECT_EQ(error, GetParam().error) << op;
    // The write operations were among those called, so unchanged bytes show that they stopped
    // before touching the file.
    EXPECT_EQ(read_text(file), GetParam().content);
}

// The array is valid JSON but not a key map, so it is refused for its type. The truncated text is
// 29 characters long, and the error points to column 30, just past its end, without quoting the
// beginning of the token.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorruptStoreTest,
    testing::Values(CorruptCase{"array", "[]", "JSONのパースに失敗: invalid type: array, expected an object"},
                    CorruptCase{"truncated", R"({"api_jwt_token": "secret-tok)",
                                "JSONのパースに失敗: parse error at line 1, column 30: syntax error while parsing value - "
                                "invalid string: missing closing quote"},
                    CorruptCase{"empty", "",
                                "JSONのパースに失敗: parse error at line 1, column 1: syntax error while parsing value - "
                                "unexpected end of input; expected '[', '{', or a literal"},
                    // Copying a value this deep would overflow the stack; it must be refused while parsing.
                    CorruptCase{"member_nested_60000_deep",
                                R"({"api_jwt_token": "t", "deep": )" + std::string(60000, '[') + std::string(60000, ']') + "}",
                                "JSONのパースに失敗: nesting deeper than 64 levels"}),
    [](const auto& p) { return std::string(p.param.name); });

// What the store finds in its directory that it did not put there. Reads answer the read error; writes fail the
// same way before writing (a refused store is never overwritten); nothing is followed, waited on or read
// without end; and a directory that others may write is narrowed before it is used.
struct UntrustedCase {
    const char* name;
    // Puts the fault in place; the directory exists, with mode 0700, and no store file.
    std::function<void(const fs::path& dir, const fs::path& file)> arrange;
    std::string get;  // what get_string("k") answers: the value, or the error text
    std::string set;  // what set_string("k", "new") answers: "ok", or the error text
    // The directory's permission bits expected after both the read and the write.
    unsigned dir_mode_after;
    friend void PrintTo(const UntrustedCase& c, std::ostream* os) { *os << c.name; }
};

// Should the store ever again open a FIFO waiting for a writer, this opens the other end after a few seconds, so
// that the test fails instead of hanging.
class FifoUnblocker {
public:
    explicit FifoUnblocker(fs::path fifo)
        : thread_([fifo = std::move(fifo)](std::stop_token stop) {
              // The mutex and condition variable are local and guard no data; they exist so that
              // the thread can sleep and still be woken at once by a stop request.
              std::mutex m;
              std::condition_variable_any cv;
              std::unique_lock lock(m);
              // The predicate is never true, so the wait ends after three seconds or on a stop
              // request. In the usual case the test finishes first, the thread is stopped here,
              // and the FIFO is never opened.
              if (cv.wait_for(lock, stop, 3s, [] { return false; }) || stop.stop_requested()) return;
              while (!stop.stop_requested()) {
                  // Opening a FIFO for writing with O_NONBLOCK fails while nobody has it open for
                  // reading, so this thread cannot hang itself and tries again every 100 ms. When
                  // it succeeds, a blocked reader gets past its open, and the close then gives it
                  // end of file.
                  if (int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) ::close(fd);
                  cv.wait_for(lock, stop, 100ms, [] { return false; });
              }
          }) {}

private:
    // The destructor of std::jthread requests a stop and joins, so leaving the test ends the
    // waiting thread without running out its three seconds.
    std::jthread thread_;
};

class UntrustedStoreTest : public StoreTest, public testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedStoreTest, IsRefusedOrNarrowed) {
    const auto& c = GetParam();
    fs::create_directories(dir);
    // The mode of a created directory depends on the umask, so it is set outright to give every
    // case the same start.
    fs::permissions(dir, fs::perms(0700));
    c.arrange(dir, file);
    // ASSERT and GTEST_SKIP inside the arrange function return from that function only. Without
    // this check the test would go on with a fault that was not put in place.
    if (IsSkipped() || HasFatalFailure()) return;
    struct stat before {};
    // lstat describes a symbolic link itself, not its target, so the later comparison notices a
    // link that was replaced by a regular file.
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    // Emplaced for a FIFO only, so the other cases start no thread. It is declared before the
    // store calls so that it is already running when they are made.
    std::optional<FifoUnblocker> unblocker;
    if (S_ISFIFO(before.st_mode)) unblocker.emplace(file);

    auto store = Store::open(env);
    auto got = store.get_string("k");
    // A successful read without a value gets a text of its own, so it cannot be mistaken for a
    // stored string or an error.
    EXPECT_EQ(got ? got->value_or("(no value)") : got.error(), c.get);
    auto set = store.set_string("k", "new");
    EXPECT_EQ(set ? "ok" : set.error(), c.set);
    // Checked for refused stores too: a refusal must not leave the directory with a different mode
    // than the table says.
    EXPECT_EQ(mode_of(dir), c.dir_mode_after);
    if (c.set != "ok") {
        // Whatever was there is still there, untouched.
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        // An unchanged inode number shows that the entry was not replaced by a new file under the
        // same name, which a comparison of the mode alone could miss.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// A valid store of exactly n bytes: {"k":"v","pad":"xxx…"}.
std::string store_of_size(size_t n) {
    const std::string head = R"({"k":"v","pad":")", tail = "\"}";
    // The fixed parts take 16 and 2 bytes, so for n = 1048576 the filler is 1048558 characters. n
    // must be at least 18, because the subtraction is unsigned and would wrap around.
    return head + std::string(n - head.size() - tail.size(), 'x') + tail;
}

// Where the store file itself is refused, a write answers with the read error, since it reads the
// current content first. For a directory of another user the reason is the same, but each
// operation puts its own prefix before it. The two size rows sit on either side of the limit:
// 1048576 bytes are read, one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UntrustedStoreTest,
    testing::Values(
        UntrustedCase{"symlink_to_dev_zero",
                      [](const fs::path&, const fs::path& file) { fs::create_symlink("/dev/zero", file); },
                      "ストアファイルの読み込みに失敗: the store file is a symbolic link",
                      "ストアファイルの読み込みに失敗: the store file is a symbolic link", 0700},
        UntrustedCase{"symlink_to_a_valid_store",
                      [](const fs::path& dir, const fs::path& file) {
                          // The target is a valid store in the same directory, so the refusal can
                          // only come from the link and not from what it leads to.
                          write_text(dir / "elsewhere.json", R"({"k":"v"})");
                          fs::create_symlink(dir / "elsewhere.json", file);
                      },
                      "ストアファイルの読み込みに失敗: the store file is a symbolic link",
                      "ストアファイルの読み込みに失敗: the store file is a symbolic link", 0700},
        UntrustedCase{"fifo", [](const fs::path&, const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                      "ストアファイルの読み込みに失敗: the store file is not a regular file",
                      "ストアファイルの読み込みに失敗: the store file is not a regular file", 0700},
        UntrustedCase{"directory_in_place_of_the_file",
                      [](const fs::path&, const fs::path& file) { fs::create_directory(file); },
                      "ストアファイルの読み込みに失敗: the store file is not a regular file",
                      "ストアファイルの読み込みに失敗: the store file is not a regular file", 0700},
        UntrustedCase{"one_byte_over_1_mib",
                      [](const fs::path&, const fs::path& file) { write_text(file, store_of_size((1u << 20) + 1)); },
                      "ストアファイルの読み込みに失敗: the store file is larger than 1048576 bytes",
                      "ストアファイルの読み込みに失敗: the store file is larger than 1048576 bytes", 0700},
        UntrustedCase{"exactly_1_mib_is_read",
                      [](const fs::path&, const fs::path& file) { write_text(file, store_of_size(1u << 20)); }, "v",
                      "ok", 0700},
        UntrustedCase{"directory_0777_narrowed",
                      [](const fs::path& dir, const fs::path& file) {
                          write_text(file, R"({"k":"v"})");
                          // Unlike the mode given at creation, this one is not reduced by the
                          // umask, so the directory really is writable by others when the store
                          // opens it.
                          fs::permissions(dir, fs::perms(0777));
                      },
                      "v", "ok", 0700},
        UntrustedCase{"directory_0755_narrowed",
                      [](const fs::path& dir, const fs::path& file) {
                          write_text(file, R"({"k":"v"})");
                          // This mode lets others list the directory but not write to it, and it
                          // is still narrowed to 0700.
                          fs::permissions(dir, fs::perms(0755));
                      },
                      "v", "ok", 0700},
        UntrustedCase{"directory_of_another_user",
                      [](const fs::path& dir, const fs::path& file) {
                          // Changing the owner needs privileges, so the case is skipped for
                          // ordinary users. The skip ends only this function, and the test body
                          // checks for it afterwards.
                          if (::geteuid() != 0) GTEST_SKIP() << "giving the directory away needs root";
                          write_text(file, R"({"k":"theirs"})");
                          // The owner is changed last, after the file is in place. The mode stays
                          // 0700, so ownership is the one thing wrong with the directory.
                          ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
                      },
                      "ストアファイルの読み込みに失敗: the store directory belongs to another user (uid 65534)",
                      "ストアファイルの書き込みに失敗: the store directory belongs to another user (uid 65534)", 0700}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(StoreTest, SavingATokenSetKeepsAnEarlierRefreshTokenWhenItHasNone) {
    auto store = Store::open(env);
    ASSERT_TRUE(store.save_token_set(
        "google", {"access-1", "refresh-1", sys_days{2025y / 3 / 1} + 12h, "Bearer", "openid email profile"}));
    // The new set has no refresh token, which means "keep the old one" and not "delete it". The
    // other values are replaced, so refresh-1 ends up beside access-2.
    ASSERT_TRUE(store.save_token_set(
        "google", {"access-2", std::nullopt, sys_days{2025y / 3 / 1} + 13h + 250ms, "Bearer", "openid"}));
    // Replaced keys keep their places in the file. The expiry is written in UTC, and a fraction
    // appears only when there is one: 13:00:00.250 here, but plain 12:00:00 in the first save's
    // log line.
    EXPECT_EQ(read_text(file),
              "{\n"
              "  \"google_access_token\": \"access-2\",\n"
              "  \"google_refresh_token\": \"refresh-1\",\n"
              "  \"google_expires_at\": \"2025-03-01T13:00:00.250+00:00\",\n"
              "  \"google_token_type\": \"Bearer\",\n"
              "  \"google_scope\": \"openid\"\n"
              "}");
    // The second save logs no refresh token line, because it stored none. The token values
    // themselves do not appear in the output.
    EXPECT_EQ(console.text(),
              "💾 トークン情報を保存中: prefix=google\n"
              "  ✅ アクセストークン保存完了\n"
              "  ✅ リフレッシュトークン保存完了\n"
              "   ✅ 有効期限保存完了: 2025-03-01T12:00:00+00:00\n"
              "  ✅ トークンタイプとスコープ保存完了\n"
              "🎉 トークン情報の保存が完了しました\n"
              "💾 トークン情報を保存中: prefix=google\n"
              "  ✅ アクセストークン保存完了\n"
              "   ✅ 有効期限保存完了: 2025-03-01T13:00:00.250+00:00\n"
              "  ✅ トークンタイプとスコープ保存完了\n"
              "🎉 トークン情報の保存が完了しました\n");
}

// The fifth key and its neighbours share the google_ prefix, whereas api_jwt_token does not belong
// to the set and must survive.
TEST_F(StoreTest, ClearingATokenSetRemovesItsFiveKeysOnly) {
    write_text(file, R"({"google_access_token":"a","google_refresh_token":"r","google_expires_at":"x",
                         "google_token_type":"t","google_scope":"s","api_jwt_token":"j"})");
    ASSERT_TRUE(Store::open(env).clear_token_set("google"));
    EXPECT_EQ(read_text(file), "{\n  \"api_jwt_token\": \"j\"\n}");
    // Clearing logs one line for the whole set and none for the single keys.
    EXPECT_EQ(console.text(), "🗑️ トークンをクリアしました: google\n");
}

// A writer killed between creating its temporary copy and renaming it leaves the copy, with every secret the
// store held then. The next write (logout's, say) removes such copies; files that only look alike stay.
TEST_F(StoreTest, TemporaryCopiesOfKilledWritersAreRemovedByTheNextWrite) {
    const std::string secrets = R"({"api_jwt_token":"h.p.s","google_refresh_token":"1//r"})";
    write_text(file, secrets);
    // The names that count as leftovers have a leading dot, the full name of the store file, three
    // parts joined by hyphens, and .tmp at the end.
    const std::vector<std::string> stale = {".tarnwick-secure.json.4242-0-1f2e3d.tmp",
                                            ".tarnwick-secure.json.17-305-ABCdef0.tmp"};
    // Each of these breaks the pattern in one way: no hyphenated parts, two parts instead of
    // three, something after .tmp, no leading dot, an extra piece before the parts, or the name of
    // another file. A looser match would delete files that the store did not create.
    const std::vector<std::string> unrelated = {".tarnwick-secure.json.notes.tmp", ".tarnwick-secure.json.1-2.tmp",
                                                ".tarnwick-secure.json.1-2-3.tmp.bak", "tarnwick-secure.json.1-2-3.tmp",
                                                ".tarnwick-secure.json.x.4-5-6.tmp", ".other.json.1-2-3.tmp"};
    for (const auto& name : stale) write_text(dir / name, secrets);
    for (const auto& name : unrelated) write_text(dir / name, "{}");

    auto store = Store::open(env);
    ASSERT_EQ(store.get_string("api_jwt_token").value(), "h.p.s");
    for (const auto& name : stale) EXPECT_TRUE(fs::exists(dir / name)) << "a read changes nothing: " << name;
    ASSERT_TRUE(store.remove("api_jwt_token"));
    // Of the set's keys only the refresh token is in the file; the missing ones do not make the
    // call fail. Together with the removal before it, this leaves an empty object.
    ASSERT_TRUE(store.clear_token_set("google"));
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : unrelated) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(read_text(file), "{}");

    // The configuration files are written the same way.
    const fs::path config = home.path() / "Library" / "Application Support" / "tarnwick" / "oauth_config.json";
    // The name is built from the target's own file name, so cleaning up is not tied to the name of
    // the secure store.
    const auto config_temp = config.parent_path() / ".oauth_config.json.99-0-a.tmp";
    write_text(config_temp, R"({"client_id":"old"})");
    // Called directly, without a Store. The target does not exist yet, so this also covers
    // creating the file while a leftover copy lies beside it.
    ASSERT_TRUE(replace_private_file(config, "{}"));
    EXPECT_FALSE(fs::exists(config_temp));
    EXPECT_EQ(read_text(config), "{}");
}

struct LoadCase {
    const char* name;
    const char* content;
    std::optional<TokenSet> set;  // nothing: no value (when error is empty)
    // Empty text means that loading must succeed; the test then looks at the set, which may still
    // be nothing.
    std::string error;
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class LoadTokenSetTest : public StoreTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTokenSetTest, ReadsTheSetUnderThePrefix) {
    const auto& c = GetParam();
    write_text(file, c.content);
    auto loaded = Store::open(env).load_token_set("google");
    // The error cases end here, because a failed result holds no set to compare.
    if (!c.error.empty()) {
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), c.error);
        return;
    }
    ASSERT_TRUE(loaded) << loaded.error();
    // Whether a set is present is compared first, so that the dereference below is not reached for
    // an empty optional.
    ASSERT_EQ(loaded->has_value(), c.set.has_value());
    if (!c.set) return;
    // Two layers are unwrapped: the result that may hold an error, and the optional that is empty
    // when no token set is stored.
    const auto& got = **loaded;
    EXPECT_EQ(got.access_token, c.set->access_token);
    EXPECT_EQ(got.refresh_token, c.set->refresh_token);
    EXPECT_EQ(got.expires_at, c.set->expires_at);
    EXPECT_EQ(got.token_type, c.set->token_type);
    EXPECT_EQ(got.scope, c.set->scope);
}

// The instant shared by the rows with a valid expiry. 21:00 at +09:00 is the same moment as 12:00
// UTC, so the row with that offset compares equal to it.
const rfc3339::Instant kNoon = sys_days{2025y / 3 / 1} + 12h;

// The access token decides whether there is a set: without it the answer is nothing, even if other
// keys exist. Once it is there, a missing or unusable expiry is an error, while a refresh token of
// the wrong type counts as absent. A missing token type and scope are filled in as Bearer and
// "openid email profile".
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTokenSetTest,
    testing::Values(
        LoadCase{"complete",
                 R"({"google_access_token":"a","google_refresh_token":"r","google_expires_at":"2025-03-01T12:00:00+00:00",
                     "google_token_type":"Bearer","google_scope":"openid"})",
                 TokenSet{"a", "r", kNoon, "Bearer", "openid"}, ""},
        LoadCase{"tokyo_offset_read_as_utc",
                 R"({"google_access_token":"a","google_expires_at":"2025-03-01T21:00:00+09:00"})",
                 TokenSet{"a", std::nullopt, kNoon, "Bearer", "openid email profile"}, ""},
        LoadCase{"no_access_token_other_keys_present",
                 R"({"google_refresh_token":"r","google_expires_at":"2025-03-01T12:00:00+00:00"})", std::nullopt, ""},
        LoadCase{"non_string_refresh_token_is_none",
                 R"({"google_access_token":"a","google_refresh_token":7,"google_expires_at":"2025-03-01T12:00:00Z"})",
                 TokenSet{"a", std::nullopt, kNoon, "Bearer", "openid email profile"}, ""},
        LoadCase{"no_expiry", R"({"google_access_token":"a"})", std::nullopt, "トークンの有効期限が見つかりません"},
        LoadCase{"access_token_not_a_string", R"({"google_access_token":{"v":"a"}})", std::nullopt,
                 "アクセストークンが文字列ではありません"},
        LoadCase{"expiry_not_a_string", R"({"google_access_token":"a","google_expires_at":1740830400})", std::nullopt,
                 "有効期限が文字列ではありません"},
        LoadCase{"expiry_unparsable", R"({"google_access_token":"a","google_expires_at":"tomorrow"})", std::nullopt,
                 "有効期限の解析に失敗しました: input contains invalid characters"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::secure_storage
