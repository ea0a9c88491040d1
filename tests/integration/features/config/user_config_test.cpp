// get_user_config and set_user_config through the registry, on a temporary HOME: the file they write, what
// they answer for each failure, and that the database token never reaches the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "app/commands.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Drives the two commands by name against a real directory tree and compares their answers, the
// bytes and permission bits on disk, and the captured log lines. The fixture puts a temporary
// directory into HOME, and each call gets a fresh context over the same environment, clock and
// event sink. Tests for failures plant something bad at the config path first, then call the
// commands and check both the answer and what is left on disk. A command's own failure comes back
// as a record with success false, while a call the registry refuses comes back under an error
// member.
struct NoEvents final : platform::EventSink {
    void emit(std::string_view, const Json&) override {}
};

// The same text is spelled out in the expected file, the expected answer and the bad files below,
// so it has to change in all of them together.
constexpr const char* kSecret = "tok-3f9a-SECRET";

// All five members are required: tests below drop auto_sync and expect a refusal, both as an
// argument and as file content.
Json sample_config() {
    return Json{{"user_id", "u-1"},
                {"user_name", "山田 太郎"},
                {"turso_database_url", "libsql://db.example"},
                {"turso_auth_token", kSecret},
                {"auto_sync", true}};
}

// lstat describes a link itself, not its target. The mask drops the file type, so a regular file's
// 0100600 becomes 0600. A missing path leaves the zeroed struct and yields 0, which matches no
// expected mode.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// shows that the file exists.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UserConfig : public testing::Test {
protected:
    UserConfig() { env_.set("HOME", home_.path().string()); }

    // Folds a registry refusal into an object with only an error member, so a test can tell it
    // from a command that ran and answered success false.
    Json call(const std::string& name, const Json& args = Json::object()) {
        platform::Context ctx{env_, clock_, events_};
        auto result = registry_.call(name, args, ctx);
        if (!result) return Json{{"error", result.error()}};
        return *result;
    }
    Json set(const Json& config) { return call("set_user_config", Json{{"config", config}}); }

    // Has to name the directory the program derives from HOME, because tests plant files here
    // before the first call.
    fs::path dir() const { return home_.path() / "Library/Application Support/tarnwick"; }
    fs::path file() const { return dir() / "config.json"; }

    test::TempDir home_;
    platform::MapEnv env_;
    platform::ManualClock clock_;
    NoEvents events_;
    const bridge::Registry registry_ = app::build_registry();
};

TEST_F(UserConfig, NoFileAnswersNotFoundAndCreatesTheOwnerOnlyDirectory) {
    // An absent file is a success with a null config, not an error.
    EXPECT_EQ(call("get_user_config"), Json::parse(R"({"success":true,"message":"設定が見つかりません","config":null})"));
    ASSERT_TRUE(fs::is_directory(dir()));
    EXPECT_EQ(mode_of(dir()), 0700u);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(UserConfig, SetThenGetRoundTripsThroughAPrettyOwnerOnlyFileWithoutLoggingTheToken) {
    // Capture has to start before the set, since the expected lines begin with that command's
    // first one.
    test::LogCapture log;
    EXPECT_EQ(set(sample_config()), Json::parse(R"({"success":true,"message":"設定を保存しました"})"));
    EXPECT_EQ(read_file(file()), R"({
  "user_id": "u-1",
  "user_name": "山田 太郎",
  "turso_database_url": "libsql://db.example",
  "turso_auth_token": "tok-3f9a-SECRET",
  "auto_sync": true
})");
    EXPECT_EQ(mode_of(file()), 0600u);

    Json got = call("get_user_config");
    EXPECT_EQ(got, (Json{{"success", true}, {"message", "設定を取得しました"}, {"config", sample_config()}}));
    // The dumped text also pins the member order and the unescaped UTF-8, which readers of the raw
    // answer would see.
    EXPECT_EQ(got.dump(), R"({"success":true,"message":"設定を取得しました","config":{"user_id":"u-1","user_name":"山田 太郎","turso_database_url":"libsql://db.example","turso_auth_token":"tok-3f9a-SECRET","auto_sync":true}})");

    auto lines = log.texts();
    // Covers lines of every captured level, not only the INFO lines compared below.
    for (const auto& line : lines) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    const std::string path = file().string();
    std::vector<std::string> expected = {
        "INFO set_user_config: 設定保存開始",
        "INFO save_user_config: 設定ファイルパス = " + path,
        "INFO save_user_config: user_id='u-1', user_name='山田 太郎'",
        "INFO save_user_config: ファイル書き込み成功",
        "INFO set_user_config: 設定保存成功",
        "INFO get_user_config: 設定取得開始",
        "INFO load_user_config: 設定ファイルパス = " + path,
        "INFO load_user_config: 設定ファイル読み込み成功",
        "INFO load_user_config: 設定パース成功 - user_id='u-1', user_name='山田 太郎'",
        "INFO get_user_config: 設定取得成功",
    };
    std::vector<std::string> info;
    int masked_debug = 0;
    for (const auto& line : lines) {
        if (line.starts_with("INFO ")) info.push_back(line);
        if (line.starts_with("DEBUG ") && line.find("\"turso_auth_token\":\"********\"") != std::string::npos)
            ++masked_debug;
    }
    // Whole-list equality fixes the order too, and an added INFO line fails here.
    EXPECT_EQ(info, expected);
    // set_user_config, save, load and get each show the record once, masked.
    EXPECT_EQ(masked_debug, 4);
}

TEST_F(UserConfig, ALaterSetReplacesTheWholeFile) {
    set(sample_config());
    Json second = sample_config();
    second["user_name"] = "B";
    second["auto_sync"] = false;
    set(second);
    // The second record is 11 bytes shorter (a 13-byte name becomes 1, true becomes false), so
    // leftovers of the first write would spoil the parse.
    EXPECT_EQ(call("get_user_config")["config"], second);
    // Only the file and its lock are left: no temporary file survives a write.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"config.json", "config.json.lock"}));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The message must start with the prefix and contain the part anywhere.
struct BadFile {
    std::string name;
    std::string content;
    std::string message_prefix;
    std::string message_part;
};

class UnreadableFile : public UserConfig, public testing::WithParamInterface<BadFile> {};

TEST_P(UnreadableFile, IsReportedOnEveryGetUntilASetReplacesIt) {
    const auto& c = GetParam();
    fs::create_directories(dir());
    std::ofstream(file()) << c.content;
    test::LogCapture log;
    // The second round shows that a failed get neither removes nor repairs the file.
    for (int i = 0; i < 2; ++i) {
        Json got = call("get_user_config");
        EXPECT_EQ(got["success"], false);
        EXPECT_TRUE(got["config"].is_null());
        auto message = got["message"].get<std::string>();
        EXPECT_TRUE(message.starts_with(c.message_prefix)) << message;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("。システム管理者に連絡してください。")) << message;
    }
    auto lines = log.texts();
    // The lines were copied before this further get runs, so the match also needs the message to
    // be identical from one get to the next.
    EXPECT_NE(std::ranges::find(lines, "ERROR get_user_config: エラー発生 - " + call("get_user_config")["message"].get<std::string>()),
              lines.end());
    // Even a file that is not a record keeps the token out of the log.
    for (const auto& line : lines) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;

    // A set succeeds over content that cannot be parsed, which is the way out of this state.
    EXPECT_EQ(set(sample_config())["success"], true);
    EXPECT_EQ(call("get_user_config")["config"], sample_config());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    testing::Values(
        BadFile{"NotJson", R"({"user_id": "u", "turso_auth_token": "tok-3f9a-SECRET",)", "設定エラー: JSON パース エラー: ",
                "parse error"},
        BadFile{"MissingMember",
                R"({"user_id":"u","user_name":"n","turso_database_url":"d","turso_auth_token":"tok-3f9a-SECRET"})",
                "設定エラー: JSON パース エラー: ", "auto_sync"},
        BadFile{"WrongType",
                R"({"user_id":"u","user_name":"n","turso_database_url":"d","turso_auth_token":"tok-3f9a-SECRET","auto_sync":"yes"})",
                "設定エラー: JSON パース エラー: ", "auto_sync"},
        BadFile{"NotAnObject", R"(["tok-3f9a-SECRET"])", "設定エラー: JSON パース エラー: ", "UserConfig"}),
    [](const auto& p) { return p.param.name; });

TEST_F(UserConfig, AFileWhereTheDirectoryShouldBeIsAStorageError) {
    fs::create_directories(dir().parent_path());
    // A regular file now occupies the directory's path, so neither command can create or enter it.
    std::ofstream(dir()) << "not a directory";
    test::LogCapture log;
    Json answer = set(sample_config());
    EXPECT_EQ(answer["success"], false);
    auto message = answer["message"].get<std::string>();
    EXPECT_TRUE(message.starts_with("ストレージエラー: ")) << message;
    auto lines = log.texts();
    EXPECT_NE(std::ranges::find(lines, "ERROR set_user_config: 保存エラー - " + message), lines.end());

    Json got = call("get_user_config");
    EXPECT_EQ(got["success"], false);
    // Both commands fail on the directory before touching the config file, hence the same text.
    EXPECT_EQ(got["message"], message);
    EXPECT_EQ(read_file(dir()), "not a directory");
}

TEST_F(UserConfig, ASymbolicLinkInPlaceOfTheFileIsNeitherFollowedNorWrittenThrough) {
    fs::create_directories(dir());
    const fs::path target = home_.path() / "elsewhere.json";
    // The target holds a valid record, so a get that followed the link would succeed and fail this
    // test.
    std::ofstream(target) << sample_config().dump();
    fs::create_symlink(target, file());
    Json got = call("get_user_config");
    EXPECT_EQ(got["success"], false);
    EXPECT_TRUE(got["message"].get<std::string>().starts_with("ストレージエラー: ")) << got;
    // A save replaces the link itself, never the file it points to.
    Json changed = sample_config();
    // The changed id makes a write through the link visible: the target would then hold u-2.
    changed["user_id"] = "u-2";
    EXPECT_EQ(set(changed)["success"], true);
    EXPECT_EQ(read_file(target), sample_config().dump());
    EXPECT_FALSE(fs::is_symlink(file()));
}

TEST_F(UserConfig, AMalformedConfigArgumentIsRefusedLikeAnyBadArgument) {
    Json config = sample_config();
    config.erase("auto_sync");
    Json answer = set(config);
    // The refusal comes from argument decoding, so there is no success member to look at.
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with("invalid args `config` for command `set_user_config`: "))
        << answer;
    EXPECT_NE(answer["error"].get<std::string>().find("auto_sync"), std::string::npos);
    EXPECT_EQ(call("set_user_config")["error"],
              "invalid args `config` for command `set_user_config`: command set_user_config missing required key config");
    // Neither refused call got as far as writing.
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace tarnwick
