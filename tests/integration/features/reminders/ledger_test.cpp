// The reminders' ledger in reminders.json on a temporary HOME: what one start writes, the next start of the same
// day reads, and of no other day; what another program wrote meanwhile is kept; each user's entries stay that
// user's; and a file that cannot be read is an empty ledger with one warning, replaced by the next write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "features/reminders/ledger.hpp"
#include "platform/env.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::features::reminders {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using json = nlohmann::ordered_json;

constexpr local_days kToday = local_days{2025y / March / 3};

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The categories each user was reminded of on `day`.
std::map<std::string, std::vector<std::int64_t>> on(const Ledgers& ledgers, local_days day) {
    std::map<std::string, std::vector<std::int64_t>> out;
    for (const auto& [user, ledger] : ledgers)
        if (auto ids = ledger.reminded_on(day); !ids.empty()) out[user] = ids;
    return out;
}

Ledgers marked(std::map<std::string, std::vector<std::int64_t>> entries, local_days day) {
    Ledgers ledgers;
    for (const auto& [user, ids] : entries)
        for (auto id : ids) ledgers[user].mark(id, day);
    return ledgers;
}

std::vector<std::string> ledger_warnings(const test::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
        if (l.level == "WARN" && l.target == "quorvel_lib::features::reminders::ledger") out.push_back(l.message);
    return out;
}

class Ledger : public testing::Test {
protected:
    Ledger() { env_.set("HOME", home_.path().string()); }
    fs::path dir() const { return home_.path() / "Library/Application Support/tarnwick"; }
    fs::path file() const { return dir() / "reminders.json"; }

    test::TempDir home_;
    platform::MapEnv env_;
};

TEST_F(Ledger, WhatIsWrittenIsReadBackThatDayOnlyOwnerOnly) {
    test::LogCapture log;
    EXPECT_TRUE(load_ledgers(env_, kToday).empty());  // no file yet: nothing to warn of

    ASSERT_TRUE(save_ledgers(env_, marked({{"ann", {7, 3}}, {"bob", {3}}}, kToday), kToday));
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(mode_of(dir()), 0700u);
    EXPECT_EQ(json::parse(read_text(file())), json::parse(R"({"day": "2025-03-03", "reminded": [
        {"user_id": "ann", "category_id": 3}, {"user_id": "ann", "category_id": 7},
        {"user_id": "bob", "category_id": 3}]})"));

    const auto same_day = load_ledgers(env_, kToday);
    EXPECT_EQ(on(same_day, kToday), (std::map<std::string, std::vector<std::int64_t>>{{"ann", {3, 7}}, {"bob", {3}}}));
    EXPECT_TRUE(load_ledgers(env_, kToday + days{1}).empty());
    // A clock set back a day does not see the later day's entries either.
    EXPECT_TRUE(load_ledgers(env_, kToday - days{1}).empty());
    EXPECT_TRUE(ledger_warnings(log).empty());
}

// Each write starts from the file as it is now: entries another program wrote that day stay, the entries of
// earlier days (in the file or in the caller's ledger) go.
TEST_F(Ledger, AWriteKeepsTheDaysEntriesOfOthersAndDropsOtherDays) {
    ASSERT_TRUE(save_ledgers(env_, marked({{"ann", {1}}}, kToday - days{1}), kToday - days{1}));
    ASSERT_TRUE(save_ledgers(env_, marked({{"ann", {2}}}, kToday), kToday));  // another program, today

    Ledgers ours = marked({{"ann", {5}}}, kToday - days{1});
    ours["ann"].mark(3, kToday);
    ASSERT_TRUE(save_ledgers(env_, ours, kToday));
    EXPECT_EQ(on(load_ledgers(env_, kToday), kToday), (std::map<std::string, std::vector<std::int64_t>>{{"ann", {2, 3}}}));
    EXPECT_TRUE(load_ledgers(env_, kToday - days{1}).empty());

    // The next day's first write leaves nothing of today.
    ASSERT_TRUE(save_ledgers(env_, marked({{"bob", {9}}}, kToday + days{1}), kToday + days{1}));
    EXPECT_EQ(json::parse(read_text(file())),
              json::parse(R"({"day": "2025-03-04", "reminded": [{"user_id": "bob", "category_id": 9}]})"));
}

// Two people on one machine have a HOME each, and so a file each.
TEST_F(Ledger, TwoHomesKeepApart) {
    test::TempDir other_home;
    platform::MapEnv other;
    other.set("HOME", other_home.path().string());
    ASSERT_TRUE(save_ledgers(env_, marked({{"ann", {1}}}, kToday), kToday));
    EXPECT_TRUE(load_ledgers(other, kToday).empty());
    ASSERT_TRUE(save_ledgers(other, marked({{"bob", {2}}}, kToday), kToday));
    EXPECT_EQ(on(load_ledgers(env_, kToday), kToday), (std::map<std::string, std::vector<std::int64_t>>{{"ann", {1}}}));
    EXPECT_EQ(on(load_ledgers(other, kToday), kToday), (std::map<std::string, std::vector<std::int64_t>>{{"bob", {2}}}));
}

struct Damaged {
    std::string name;
    std::function<void(const fs::path& dir, const fs::path& file)> make;
    std::string reason;            // part of the warning
    bool written_over = true;      // whether a write can put a file in its place
    friend void PrintTo(const Damaged& c, std::ostream* os) { *os << c.name; }
};

auto text(std::string content) {
    return [content](const fs::path& dir, const fs::path& file) {
        fs::create_directories(dir);
        std::ofstream(file, std::ios::binary) << content;
    };
}

class DamagedLedger : public Ledger, public testing::WithParamInterface<Damaged> {};

TEST_P(DamagedLedger, IsEmptyWithOneWarningAndTheNextWriteReplacesIt) {
    GetParam().make(dir(), file());
    {
        test::LogCapture log;
        EXPECT_TRUE(load_ledgers(env_, kToday).empty());
        const auto warnings = ledger_warnings(log);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("reminders.json を読み込めないため、今日のリマインダーの記録なしで始めます - "),
                  std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find(GetParam().reason), std::string::npos) << warnings[0];
    }
    auto saved = save_ledgers(env_, marked({{"ann", {4}}}, kToday), kToday);
    if (!GetParam().written_over) {
        ASSERT_FALSE(saved);
        EXPECT_NE(saved.error().find("に今日のリマインダーの記録を書き込めませんでした - "), std::string::npos) << saved.error();
        return;
    }
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(mode_of(file()), 0600u);
    EXPECT_EQ(on(load_ledgers(env_, kToday), kToday), (std::map<std::string, std::vector<std::int64_t>>{{"ann", {4}}}));
}

const std::string kValid = R"({"day": "2025-03-03", "reminded": [{"user_id": "ann", "category_id": 4}]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedLedger,
    testing::Values(
        Damaged{"Empty", text(""), "JSON パース エラー: "},
        Damaged{"CutShort", text(kValid.substr(0, 40)), "JSON パース エラー: "},
        Damaged{"NotAnObject", text("[1,2]"), "ReminderLedgerFile"},
        Damaged{"IdAsText", text(R"({"day": "2025-03-03", "reminded": [{"user_id": "ann", "category_id": "4"}]})"),
                "field `category_id`"},
        Damaged{"NullUser", text(R"({"day": "2025-03-03", "reminded": [{"user_id": null, "category_id": 4}]})"),
                "field `user_id`"},
        Damaged{"DayTwice", text(R"({"day": "2025-03-03", "day": "2025-03-04", "reminded": []})"), "duplicate field `day`"},
        Damaged{"NoSuchDay", text(R"({"day": "2025-02-30", "reminded": []})"), "日付が正しくありません: 2025-02-30"},
        Damaged{"NotADay", text(R"({"day": "today", "reminded": []})"), "日付が正しくありません: today"},
        Damaged{"TooLarge", text(kValid + std::string(300 << 10, ' ')), "larger than"},
        Damaged{"SymbolicLink",
                [](const fs::path& dir, const fs::path& file) {
                    fs::create_directories(dir);
                    std::ofstream(dir / "elsewhere.json") << kValid;
                    fs::create_symlink(dir / "elsewhere.json", file);
                },
                "symbolic link"},
        Damaged{"Directory", [](const fs::path&, const fs::path& file) { fs::create_directories(file); },
                "not a regular file", false},
        Damaged{"NoConfigDirectory",
                [](const fs::path& dir, const fs::path&) {
                    fs::create_directories(dir.parent_path());
                    std::ofstream(dir) << "a file where the directory should be";
                },
                "", false}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace tarnwick::features::reminders
