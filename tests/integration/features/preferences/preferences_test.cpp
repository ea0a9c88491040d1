// get_preferences and set_preferences through the real tarnwick-bridge, one process per call as the window's
// runs are, on a temporary HOME: the defaults, the file they write, an unreadable file left as it is until a
// save, and values out of range refused before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The member order counts too: ordered_json compares objects as sequences, so an answer with the
// same values in another order would not be equal to this one.
const json kDefaults = json::parse(R"({
  "day_boundary": "00:00", "daily_target_minutes": 480, "weekly_target_minutes": 2400, "week_start": 1,
  "excluded_work_category_ids": [], "forgotten_clock_out_hours": 16, "offline_auto_queue": false,
  "close_to_tray": false, "reminders_enabled": true, "reminder_time": "20:00", "reminder_after_hours": 10,
  "autostart": false, "idle_detection_enabled": true, "idle_minutes": 10})");

// A valid record that differs from the defaults in seven members, so a read that fell back to the
// defaults cannot pass for it. Assigning to a member that exists keeps its position, which the
// comparisons rely on. The category ids are out of order on purpose of the check: 12 before 3 must
// come back as 12, 3.
json changed() {
    json p = kDefaults;
    p["day_boundary"] = "05:00";
    p["daily_target_minutes"] = 450;
    p["week_start"] = 7;
    p["excluded_work_category_ids"] = {12, 3};
    p["offline_auto_queue"] = true;
    p["reminder_time"] = "18:30";
    p["idle_minutes"] = 25;
    return p;
}

// The fixed text around the reason. Tests match the two ends and look for the reason in between,
// as the full reason differs from case to case.
const std::string kWarningStart = "設定ファイルを読み込めないため、既定の設定を使用しています（";
const std::string kWarningEnd = "）。保存すると設定ファイルを置き換えます。";

// Uses lstat, so a symbolic link gives its own mode and not its target's. The zeroed struct makes
// a path that cannot be read give 0, which equals none of the modes expected here.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A missing file and an empty one both give an empty string; what_is_at tells them apart.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What stands at a path, to see that nothing changed it.
std::string what_is_at(const fs::path& p) {
    std::error_code ec;
    auto status = fs::symlink_status(p, ec);
    // Also the result when a parent of the path is a regular file, as in the NoConfigDirectory
    // case: nothing can stand below it.
    if (ec || status.type() == fs::file_type::not_found) return "nothing";
    if (fs::is_symlink(status)) return "link to " + fs::read_symlink(p).string();
    if (fs::is_directory(status)) return "directory";
    // The mode is printed in decimal, so a file with mode 0600 reads "file 384: ...". That is
    // enough here, since the strings are only compared with each other.
    return "file " + std::to_string(mode_of(p)) + ": " + read_file(p);
}

// gtest builds a new fixture for each test, so each has a HOME of its own. Within a test, the
// files under that HOME are what one run leaves for the next.
class Preferences : public testing::Test {
protected:
    struct Reply {
        std::vector<json> answers;  // in the order of their ids
        std::string log;
    };

    // The requests in one run of tarnwick-bridge; their answers sorted by id (they may come in any order).
    Reply run(const std::vector<json>& requests) {
        std::string input;
        // The id is the request's index, which is how run puts the answers back in place. dump()
        // without an indent escapes line breaks inside strings, so each request stays on one line.
        for (size_t i = 0; i < requests.size(); ++i) input += json{{"id", i}, {"cmd", requests[i]["cmd"]}, {"args", requests[i]["args"]}}.dump() + "\n";
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.env = {{"HOME", home_.path().string()}, {"TARNWICK_LOG", std::nullopt}, {"NO_COLOR", "1"}},
                                    .input = input});
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a Reply.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Every slot starts as null, so a request left unanswered shows up as null and not as a
        // shorter list.
        Reply reply{std::vector<json>(requests.size()), r.err};
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            auto answer = json::parse(line);
            // at() throws on an id beyond the requests sent, which fails the test instead of
            // writing outside the vector.
            reply.answers.at(answer["id"].get<size_t>()) = answer;
        }
        return reply;
    }
    static json get_request() { return {{"cmd", "get_preferences"}, {"args", json::object()}}; }
    static json set_request(const json& p) { return {{"cmd", "set_preferences"}, {"args", {{"preferences", p}}}}; }
    // A run with a single request, so the answer's id is 0 in every expectation built on get or
    // set.
    json get() { return run({get_request()}).answers[0]; }
    json set(const json& p) { return run({set_request(p)}).answers[0]; }

    fs::path dir() const { return home_.path() / "Library/Application Support/tarnwick"; }
    fs::path file() const { return dir() / "preferences.json"; }
    // Puts text in place without going through the program, so it can hold what set_preferences
    // would refuse.
    void write(const std::string& text) {
        fs::create_directories(dir());
        std::ofstream(file(), std::ios::binary) << text;
    }

    test::TempDir home_;
};

TEST_F(Preferences, WithoutAFileTheDefaultsAreAnsweredAndNothingIsWritten) {
    auto reply = run({get_request()});
    // The extra parentheses are needed: the preprocessor does not group by braces and would take
    // the commas inside them for macro arguments.
    EXPECT_EQ(reply.answers[0], (json{{"id", 0}, {"ok", {{"preferences", kDefaults}, {"warning", nullptr}}}}));
    EXPECT_EQ(reply.log.find("WARN"), std::string::npos) << reply.log;
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Preferences, ASaveIsKeptWholeInAnOwnerOnlyFileAndReadBackByTheNextRun) {
    EXPECT_EQ(set(changed()), (json{{"id", 0}, {"ok", changed()}}));
    EXPECT_EQ(mode_of(file()), 0600u);
    // The test has not created the directory, so this mode is the one the program gave it.
    EXPECT_EQ(mode_of(dir()), 0700u);
    const std::string text = read_file(file());
    EXPECT_TRUE(text.starts_with("{\n  \"day_boundary\": \"05:00\",\n  \"daily_target_minutes\": 450,")) << text;
    EXPECT_EQ(json::parse(text), changed());
    EXPECT_EQ(get(), (json{{"id", 0}, {"ok", {{"preferences", changed()}, {"warning", nullptr}}}}));
    // Only the file and its lock are left: no temporary file survives a write.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"preferences.json", "preferences.json.lock"}));
}

TEST_F(Preferences, AFileOfAnOlderProgramReadsAsTheDefaultsForWhatItDoesNotName) {
    // Two known members and one the program does not know. The unknown one must neither cause a
    // warning nor be removed, as a read does not rewrite the file.
    const std::string older = R"({"day_boundary": "05:00", "idle_minutes": 30, "a_member_of_later": [1]})";
    write(older);
    json expected = kDefaults;
    expected["day_boundary"] = "05:00";
    expected["idle_minutes"] = 30;
    EXPECT_EQ(get()["ok"], (json{{"preferences", expected}, {"warning", nullptr}}));
    EXPECT_EQ(read_file(file()), older);
}

// Sixteen saves go into one process, with idle_minutes from 1 to 16 as the only difference. The
// texts differ in length (9 against 16, say), so a shorter one written over a longer one in place
// would leave a stray last byte and fail to parse.
TEST_F(Preferences, SavesAtOnceEachLeaveOneWholeRecord) {
    std::vector<json> requests;
    for (int minutes = 1; minutes <= 16; ++minutes) {
        json p = changed();
        p["idle_minutes"] = minutes;
        requests.push_back(set_request(p));
    }
    for (const auto& answer : run(requests).answers) EXPECT_TRUE(answer.contains("ok")) << answer;
    const json stored = json::parse(read_file(file()));
    EXPECT_GE(stored["idle_minutes"].get<int>(), 1);
    json expected = changed();
    // Which save ends last is not fixed, so the expected record takes over the stored value and
    // the rest must match.
    expected["idle_minutes"] = stored["idle_minutes"];
    EXPECT_EQ(stored, expected);
}

struct Unreadable {
    std::string name;
    // Puts it in place, given the configuration directory (not there yet) and the file's path.
    std::function<void(const fs::path& dir, const fs::path& file)> make;
    // Part of the warning's reason.
    std::string reason;
    // Whether a save can put a file in its place (a directory of that name stays in the way).
    bool saved_over = true;
    // gtest finds this by argument-dependent lookup and prints the case's name in its messages
    // instead of the object's bytes.
    friend void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one Preferences already has.
class UnreadablePreferences : public Preferences, public testing::WithParamInterface<Unreadable> {};

// Setting up a file of that text.
auto text(std::string content) {
    // Captures the content by value, because the returned function is stored in the test table and
    // runs long after this call has ended.
    return [content](const fs::path& dir, const fs::path& file) {
        fs::create_directories(dir);
        std::ofstream(file, std::ios::binary) << content;
    };
}

// Takes a snapshot of the path, reads once, and compares again before saving, so a read that
// repaired or removed the entry would show. The save then either replaces it with a file that
// reads without a warning, or fails and leaves the snapshot valid.
TEST_P(UnreadablePreferences, GivesTheDefaultsAndOneWarningAndIsLeftAsItIsUntilASave) {
    GetParam().make(dir(), file());
    const std::string before = what_is_at(file());
    auto reply = run({get_request()});
    const json& ok = reply.answers[0]["ok"];
    EXPECT_EQ(ok["preferences"], kDefaults);
    const std::string warning = ok["warning"].get<std::string>();
    EXPECT_TRUE(warning.starts_with(kWarningStart)) << warning;
    EXPECT_TRUE(warning.ends_with(kWarningEnd)) << warning;
    EXPECT_NE(warning.find(GetParam().reason), std::string::npos) << warning;
    EXPECT_NE(reply.log.find("WARN"), std::string::npos) << reply.log;
    EXPECT_NE(reply.log.find("load_preferences: "), std::string::npos) << reply.log;
    EXPECT_EQ(what_is_at(file()), before);

    const json saved = set(changed());
    if (GetParam().saved_over) {
        EXPECT_EQ(saved["ok"], changed());
        // For the symbolic link case this also shows that the link itself was replaced, since
        // mode_of does not follow links.
        EXPECT_EQ(mode_of(file()), 0600u);
        EXPECT_EQ(get()["ok"], (json{{"preferences", changed()}, {"warning", nullptr}}));
    } else {
        EXPECT_TRUE(saved["error"].get<std::string>().starts_with("設定を保存できませんでした: ")) << saved;
        EXPECT_EQ(what_is_at(file()), before);
    }
}

// Builds the defaults with one member given as raw JSON text, so a string value needs its own
// quotes. The member is erased first, or it would stand there twice and be refused for that
// reason. The closing brace is then dropped and the member appended: with("week_start", "9") ends
// in ,"week_start":9}.
std::string with(const std::string& member, const std::string& value) {
    json p = kDefaults;
    p.erase(member);
    std::string text = p.dump();
    text.pop_back();
    return text + ",\"" + member + "\":" + value + "}";
}

// Each text is meant to fail for one reason. TooLarge, for example, is 71682 bytes of an otherwise
// valid empty object, so only its size can be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadablePreferences,
    testing::Values(
        Unreadable{"NotJson", text(R"({"day_boundary": "05:00",)"), "JSON パース エラー: "},
        Unreadable{"NotAnObject", text("[1,2]"), "expected struct Preferences"},
        Unreadable{"WrongType", text(with("idle_minutes", "\"10\"")),
                   "invalid type: string \"10\", expected i64 (field `idle_minutes`)"},
        Unreadable{"NullMember", text(with("autostart", "null")), "field `autostart`"},
        Unreadable{"BadListElement", text(with("excluded_work_category_ids", "[1,2.5]")),
                   "field `excluded_work_category_ids`"},
        Unreadable{"MemberTwice", text(R"({"idle_minutes": 5, "idle_minutes": 50})"),
                   "duplicate field `idle_minutes`"},
        Unreadable{"ValueOutOfRange", text(with("week_start", "9")),
                   "週の始まりは月曜日から日曜日のいずれかを選んでください"},
        Unreadable{"TooLarge", text("{" + std::string(70 << 10, ' ') + "}"), "larger than"},
        Unreadable{"SymbolicLink",
                   [](const fs::path& dir, const fs::path& file) {
                       // The target holds valid defaults, so the warning can come only from the
                       // link.
                       fs::create_directories(dir);
                       std::ofstream(dir / "elsewhere.json") << kDefaults.dump();
                       fs::create_symlink(dir / "elsewhere.json", file);
                   },
                   "symbolic link"},
        Unreadable{"Directory", [](const fs::path&, const fs::path& file) { fs::create_directories(file); }, "not a regular file", false},
        Unreadable{"NoConfigDirectory",
                   [](const fs::path& dir, const fs::path&) {
                       // Creates just the parent, leaving the directory's own name free for a
                       // regular file. Neither a read nor a save can get past it, hence the false.
                       fs::create_directories(dir.parent_path());
                       std::ofstream(dir) << "a file where the directory should be";
                   },
                   "ファイル操作エラー: ", false}),
    [](const auto& p) { return p.param.name; });

// Only the read the user is told of logs the warning: saving, which compares with what is stored first, and
// the program's other readers (the tray, the reminders each minute) stay quiet.
TEST_F(Preferences, AnUnreadableFileIsLoggedOnlyByTheReadThatWarnsTheUser) {
    // text returns a function, which is called at once with the paths.
    text(R"({"idle_minutes": "ten"})")(dir(), file());
    const auto warnings = [](const std::string& log) {
        std::size_t n = 0;
        for (auto at = log.find("load_preferences: "); at != std::string::npos; at = log.find("load_preferences: ", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(warnings(run({get_request(), set_request(changed())}).log), 1u);
}

TEST_F(Preferences, AValueOutOfRangeIsRefusedWithItsTextAndNothingIsWritten) {
    json p = changed();
    // One minute past the last value allowed, 23:59. No file exists yet, so a refused save must
    // not create one either.
    p["day_boundary"] = "24:00";
    EXPECT_EQ(set(p), (json{{"id", 0}, {"error", "日付の区切りは00:00から23:59の時刻で入力してください"}}));
    EXPECT_FALSE(fs::exists(file()));

    set(changed());
    // The baseline for the two refusals below: a repeated id, which has the right type but breaks
    // a rule, and a string for a number, which fails while the arguments are read and so names the
    // command in its error.
    const std::string stored = read_file(file());
    p = changed();
    p["excluded_work_category_ids"] = {4, 4};
    EXPECT_EQ(set(p), (json{{"id", 0}, {"error", "勤務時間に含めないカテゴリーが重複しています"}}));
    p = changed();
    p["idle_minutes"] = "25";
    EXPECT_EQ(set(p), (json{{"id", 0},
                            {"error", "invalid args `preferences` for command `set_preferences`: invalid type: string "
                                      "\"25\", expected i64 (field `idle_minutes`)"}}));
    EXPECT_EQ(read_file(file()), stored);
}

}  // namespace
}  // namespace tarnwick
