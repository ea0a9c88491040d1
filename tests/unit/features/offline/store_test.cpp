// The offline queue's file: where it lives and who may read it, what it keeps and gives back, the changes a
// user may make to an entry, the kept reads, and a file it cannot read moved aside, never lost.
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/config/service.hpp"
#include "features/offline/store.hpp"
#include "shared/time/rfc3339.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::features::offline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::HasSubstr;

// 01:00 UTC on 12 March 2025. The stamp in kMovedName, 20250312T010000Z, and the expected
// queued_at are this instant written out, so a change here has to be carried into both.
const Instant kStart = sys_days{year{2025} / 3 / 12} + hours(1);
const std::string kUser = "108000000000000000001";
const std::string kMovedName = "offline-queue.sqlite3.corrupt-20250312T010000Z";

// Unwraps a result the test takes for granted. An error is thrown with its text, which ends the
// test there and shows the message, instead of letting later expectations run on a missing value.
template <typename T>
T must(Outcome<T> outcome) {
    if (!outcome) throw std::runtime_error(outcome.error());
    return std::move(*outcome);
}
// The template cannot serve a result without a value, since its body dereferences one. Overload
// resolution prefers this plain function for Outcome<void>.
void must(Outcome<void> outcome) {
    if (!outcome) throw std::runtime_error(outcome.error());
}

// A press the store accepts as it stands; tests change single members of it. 08:00 at +09:00 is
// 23:00 UTC on the day before, two hours ahead of kStart.
Press a_press(std::string user = kUser) {
    return {std::move(user), {1, "仕事", "duration", "#007aff", std::nullopt}, "in", "", std::nullopt, std::nullopt,
            "2025-03-12T08:00:00+09:00"};
}

// A file that cannot be opened reads as an empty string, not as an error, so a test that compares
// bytes has to establish separately that the file exists.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void write_bytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The mask drops the file type bits and keeps the permission bits. A failed stat gives 0, which
// matches none of the expected modes, so a missing file fails the check too.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Runs SQL on a file with a connection of the test's own.
std::string sqlite_answer(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string answer;
    // The callback runs once per row and stores the first column, a NULL as empty text. A later
    // row overwrites an earlier one, and a statement that returns no rows leaves the answer empty.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            // Zero tells SQLite to go on; another value would abort the statement.
            return 0;
        },
        &answer, nullptr);
    sqlite3_close(db);
    return answer;
}

// Each test gets its own directory and a clock that stands at kStart until the test moves it.
// Calling open() again after a store has gone out of scope works on the same files, as a restart
// of the program would.
class QueueFile : public testing::Test {
protected:
    Store open() { return must(Store::open_in(dir.path(), clock)); }
    fs::path file() const { return dir.path() / kFileName; }

    tarnwick::test::TempDir dir;
    platform::ManualClock clock{kStart};
};

TEST_F(QueueFile, LivesBesideConfigJsonOwnerOnlyWithAWriteAheadLog) {
    // What the program sets, not what the umask leaves.
    struct OpenUmask {
        // With no bits masked, a file comes out with exactly the mode asked for at its creation,
        // so 0700 and 0600 below must come from the store. The destructor restores the old mask
        // even when must() throws.
        mode_t old = ::umask(0);
        ~OpenUmask() { ::umask(old); }
    } open_umask;
    platform::MapEnv env{{{"HOME", dir.path().string()}}};
    const fs::path config_dir = dir.path() / "Library/Application Support/tarnwick";
    fs::create_directories(config_dir);
    // Starts wider than the 0700 expected later, which shows that opening tightens a directory
    // that already exists.
    fs::permissions(config_dir, fs::perms(0755));
    {
        // The modes are read while the store is open, because SQLite normally removes the -wal and
        // -shm files when the last connection closes. The add before the checks gives the log
        // something to hold.
        auto store = must(Store::open(env, clock));
        EXPECT_EQ(store.path(), config::config_path(env)->parent_path() / "offline-queue.sqlite3");
        must(store.add(a_press()));
        EXPECT_EQ(mode_of(config_dir), 0700u);
        for (const char* name : {"offline-queue.sqlite3", "offline-queue.sqlite3-wal", "offline-queue.sqlite3-shm"})
            EXPECT_EQ(mode_of(config_dir / name), 0600u) << name;
    }
    // Write-ahead logging is recorded in the database file itself, so a new connection still
    // reports it after the store has closed. The user version is the schema number; a file with 2
    // is refused in ANewerSchemaIsLeftWhereItIs.
    EXPECT_EQ(sqlite_answer(config_dir / kFileName, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(sqlite_answer(config_dir / kFileName, "PRAGMA user_version"), "1");
}

TEST_F(QueueFile, KeepsAPressAsItWasEveryValueBound) {
    auto store = open();
    Press p = a_press();
    // The quote and the DROP TABLE would end the string and run as SQL if the name were pasted
    // into the statement; as a bound value it comes back unchanged. The color is left out and the
    // unit given, the reverse of a_press(), so an absent and a present value are both checked.
    p.category = {42, "水'); DROP TABLE entries; --", "one_shot", std::nullopt, "杯"};
    p.action = "log";
    p.memo = "メモ \"引用\" ' ; --";
    p.value = 1.5;
    p.slack_user_id = kUser;
    // In UTC this is 04:59:59 on the 13th. Expecting the same text back shows that the offset and
    // the user's own date survive, where a conversion to UTC would lose both.
    p.pressed_at = "2025-03-12T23:59:59-05:00";
    auto kept = must(store.add(p));

    // Two layers are opened here: must() takes away the possible error, and the star takes the
    // entry out of an optional that is empty when the id is unknown.
    auto back = *must(store.entry(kept.id));
    EXPECT_EQ(back.press.user_id, p.user_id);
    EXPECT_EQ(back.press.category.id, 42);
    EXPECT_EQ(back.press.category.name, p.category.name);
    EXPECT_EQ(back.press.category.type, "one_shot");
    EXPECT_EQ(back.press.category.color, std::nullopt);
    EXPECT_EQ(back.press.category.unit, "杯");
    EXPECT_EQ(back.press.action, "log");
    EXPECT_EQ(back.press.memo, p.memo);
    EXPECT_EQ(back.press.value, 1.5);
    EXPECT_EQ(back.press.slack_user_id, kUser);
    EXPECT_EQ(back.press.pressed_at, "2025-03-12T23:59:59-05:00");
    EXPECT_EQ(back.state, State::waiting);
    EXPECT_EQ(back.attempts, 0);
    // Taken from the store's clock and written in UTC with a numeric offset, unlike pressed_at,
    // which keeps the text it was given.
    EXPECT_EQ(back.queued_at, "2025-03-12T01:00:00+00:00");
    EXPECT_EQ(must(store.unfinished_count(kUser)), 1);
    EXPECT_EQ(must(store.entries("someone else")).size(), 0u);
}

TEST_F(QueueFile, RefusesAPressItCouldNotSend) {
    auto store = open();
    struct Case {
        std::string name;
        // Spoils one member of a press that is otherwise valid, so the error can only be about
        // that member. The lambdas capture nothing and therefore convert to a plain function
        // pointer.
        void (*spoil)(Press&);
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"no_user", [](Press& p) { p.user_id.clear(); }, "ユーザーIDがありません"},
             {"unknown_action", [](Press& p) { p.action = "IN"; }, "無効なアクションです: IN"},
             {"unknown_type", [](Press& p) { p.category.type = "timer"; }, "無効なカテゴリータイプ: timer"},
             {"no_offset", [](Press& p) { p.pressed_at = "2025-03-12T08:00:00"; },
              "押した時刻の形式が正しくありません: 2025-03-12T08:00:00"},
             {"not_a_time", [](Press& p) { p.pressed_at = "今"; }, "押した時刻の形式が正しくありません: 今"},
             {"a_space_for_the_t", [](Press& p) { p.pressed_at = "2025-03-12 08:00:00+09:00"; },
              "押した時刻の形式が正しくありません: 2025-03-12 08:00:00+09:00"},
         }) {
        SCOPED_TRACE(c.name);
        Press p = a_press();
        c.spoil(p);
        auto added = store.add(p);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error(), c.error);
    }
    // The refusals left nothing behind: the count is still zero after all the cases have run
    // against the same store.
    EXPECT_EQ(must(store.unfinished_count(kUser)), 0);
}

TEST_F(QueueFile, DiscardAndResendFollowTheEntrysState) {
    auto store = open();
    struct Case {
        State state;
        bool has_record;
        Change discard;
        Change resend;
        State after_resend;
    };
    for (const auto& c : std::vector<Case>{
             {State::waiting, false, Change::made, Change::made, State::waiting},
             {State::refused, false, Change::made, Change::made, State::waiting},
             {State::refused, true, Change::made, Change::made, State::needs_time},
             {State::sending, false, Change::not_allowed, Change::made, State::sending},
             {State::sent, false, Change::not_allowed, Change::made, State::sent},
             {State::needs_time, true, Change::not_allowed, Change::made, State::needs_time},
             {State::done, true, Change::not_allowed, Change::not_allowed, State::done},
         }) {
        SCOPED_TRACE(std::string(state_name(c.state)) + (c.has_record ? " with its record" : ""));
        // A discard may delete the entry, so each action gets a fresh one, brought to the case's
        // state first.
        for (bool discarding : {true, false}) {
            Entry e = must(store.add(a_press()));
            e.state = c.state;
            e.attempts = 3;
            e.next_attempt_at = kStart + minutes(5);
            e.message = "サーバーエラー: 503";
            // Derived from the entry's id because a record may belong to one entry at most: entry
            // 5 gets 1005. A fixed number would fail on the second case that has a record.
            if (c.has_record) e.record_id = 1000 + e.id;
            // Writes the prepared state, attempts and message in one step. The second argument is
            // the state the stored entry must still be in, and a new entry is waiting.
            ASSERT_TRUE(must(store.advance(e, State::waiting)));
            // Someone else's entry is answered like one that does not exist. It must also stay
            // untouched, since the owner's discard or resend follows on the same entry.
            EXPECT_EQ(must(store.discard("someone else", e.id)), Change::no_such_entry);
            if (discarding) {
                EXPECT_EQ(must(store.discard(kUser, e.id)), c.discard);
                // The entry is gone exactly when the discard was made; a discard that is not
                // allowed leaves it in place.
                EXPECT_EQ(must(store.entry(e.id)).has_value(), c.discard != Change::made);
                continue;
            }
            // A refused entry without a record goes back to waiting, but one that has its record
            // resumes at needs_time. States already past waiting keep their place, and only the
            // counters of the failed tries are cleared.
            EXPECT_EQ(must(store.resend(kUser, e.id)), c.resend);
            auto after = *must(store.entry(e.id));
            EXPECT_EQ(after.state, c.after_resend);
            if (c.resend == Change::made) {
                EXPECT_EQ(after.attempts, 0);
                EXPECT_EQ(after.next_attempt_at, std::nullopt);
                EXPECT_EQ(after.message, std::nullopt);
            }
        }
    }
    EXPECT_EQ(must(store.resend(kUser, 9999)), Change::no_such_entry);
}

TEST_F(QueueFile, AStepIsStoredOnlyFromTheStateItLeavesAndARecordIsOneEntrysAtMost) {
    auto store = open();
    Entry first = must(store.add(a_press()));
    Entry second = must(store.add(a_press()));
    first.state = State::needs_time;
    first.record_id = 500;
    first.months = {{2025, 3}, {2025, 4}};
    first.known_ids = {7, 9};
    // The stored state is waiting, not sending, so nothing is written. That is an ordinary false
    // inside a successful result, which is why must() does not throw here.
    EXPECT_FALSE(must(store.advance(first, State::sending)));  // it is still waiting
    ASSERT_TRUE(must(store.advance(first, State::waiting)));
    auto back = *must(store.entry(first.id));
    EXPECT_EQ(back.state, State::needs_time);
    EXPECT_EQ(back.months, (std::vector<Month>{{2025, 3}, {2025, 4}}));
    EXPECT_EQ(back.known_ids, (std::vector<std::int64_t>{7, 9}));
    // An entry's record id counts as claimed once the step that carries it is stored.
    EXPECT_EQ(must(store.claimed_ids(kUser)), (std::vector<std::int64_t>{500}));

    second.state = State::needs_time;
    second.record_id = 500;
    // The state matches this time, but record 500 already belongs to the first entry. The
    // database's own constraint refuses it, so the result is an error and not a false.
    auto taken = store.advance(second, State::waiting);
    ASSERT_FALSE(taken);
    EXPECT_THAT(taken.error(), HasSubstr("UNIQUE"));
    // The failed write changed nothing: the stored entry is still waiting, although the copy in
    // memory says needs_time.
    EXPECT_EQ(must(store.entry(second.id))->state, State::waiting);
}

TEST_F(QueueFile, KeepsTheLastReadOfEachMonthAndOfTheCategoriesPerUserUntilLogout) {
    auto store = open();
    const Json first = {{"success", true}, {"records", Json::array()}};
    const Json second = {{"success", true}, {"records", {{{"id", 1}, {"memo", "最新"}}}}};
    must(store.keep_month(kUser, {2025, 3}, first));
    // Separates the two reads of March in time. The later read_at, 01:10 instead of 01:00, then
    // proves that the second read replaced the time as well as the answer.
    clock.advance(minutes(10));
    must(store.keep_month(kUser, {2025, 3}, second));
    must(store.keep_month("other", {2025, 3}, first));
    must(store.keep_categories(kUser, {{"success", true}, {"categories", Json::array()}}));
    must(store.add(a_press()));

    auto march = *must(store.kept_month(kUser, {2025, 3}));
    EXPECT_EQ(march.answer, second);
    EXPECT_EQ(march.read_at, "2025-03-12T01:10:00+00:00");
    EXPECT_EQ(must(store.kept_month("other", {2025, 3}))->answer, first);
    // A month that was not read is an empty optional, not an error.
    EXPECT_EQ(must(store.kept_month(kUser, {2025, 2})), std::nullopt);
    EXPECT_EQ(must(store.kept_categories("other")), std::nullopt);
    EXPECT_TRUE(must(store.kept_categories(kUser)).has_value());

    // Clears the kept reads of both users, not just of one, while queued entries remain.
    must(store.forget_reads());
    EXPECT_EQ(must(store.kept_month(kUser, {2025, 3})), std::nullopt);
    EXPECT_EQ(must(store.kept_month("other", {2025, 3})), std::nullopt);
    EXPECT_EQ(must(store.kept_categories(kUser)), std::nullopt);
    EXPECT_EQ(must(store.unfinished_count(kUser)), 1) << "the entries stay for the user's next sign-in";
}

// A database whose pages past the first are overwritten: SQLite opens it, its check does not pass.
void damage_pages(const fs::path& dir, platform::Clock& clock) {
    {
        auto store = must(Store::open_in(dir, clock));
        // The memos alone come to 60,000 bytes, well over the 20,480 that the damage below needs.
        // The inner scope closes the store first, so the pages move from the log into the main
        // file before it is read.
        for (int i = 0; i < 200; ++i) {
            Press p = a_press();
            p.memo = std::string(300, static_cast<char>('a' + i % 26));
            must(store.add(p));
        }
    }
    auto bytes = read_bytes(dir / kFileName);
    ASSERT_GT(bytes.size(), 5u * 4096);
    // Overwrites bytes 8192 to 20479. The start of the file with SQLite's header stays intact, so
    // the damage shows only when the contents are checked.
    for (size_t i = 2 * 4096; i < 5 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
    write_bytes(dir / kFileName, bytes);
}

struct DamageCase {
    std::string name;
    void (*make)(const fs::path& dir, platform::Clock& clock);
    // Suffixes, added to the queue's file name before the move and to kMovedName after it, so a
    // log keeps its tie to its database.
    std::vector<std::string> moved;  // what is found under the new name
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

// QueueFile already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Damaged : public QueueFile, public testing::WithParamInterface<DamageCase> {};

TEST_P(Damaged, IsMovedAsideKeptWholeReportedOnceAndAFreshQueueWorks) {
    GetParam().make(dir.path(), clock);
    // Holds contents for regular files only. The directory case has no bytes to compare and is
    // checked just for its presence under the new name.
    std::map<std::string, std::string> before;
    for (const auto& suffix : GetParam().moved)
        if (fs::is_regular_file(dir.path() / (kFileName + suffix)))
            before[suffix] = read_bytes(dir.path() / (kFileName + suffix));

    // Starts after the damage is made, because damage_pages opens a store itself, and covers both
    // openings that follow.
    tarnwick::test::LogCapture log;
    {
        auto store = open();
        must(store.add(a_press()));
        EXPECT_EQ(must(store.unfinished_count(kUser)), 1);
        EXPECT_EQ(must(store.take_moved_aside_notice()), kMovedName);
        EXPECT_EQ(must(store.take_moved_aside_notice()), std::nullopt);
    }
    // The notice does not return with a new opening, and the fresh file is not taken for a broken
    // one and moved again.
    EXPECT_EQ(must(open().take_moved_aside_notice()), std::nullopt);

    for (const auto& suffix : GetParam().moved) {
        const fs::path moved = dir.path() / (kMovedName + suffix);
        ASSERT_TRUE(fs::exists(moved)) << moved;
        if (before.contains(suffix)) {
            EXPECT_EQ(read_bytes(moved), before[suffix]) << suffix;
        }
    }
    int reported = 0;
    for (const auto& line : log.lines())
        if (line.message.starts_with("オフラインキューが読めないため退避しました: offline-queue.sqlite3 -> " + kMovedName)) {
            ++reported;
            EXPECT_EQ(line.level, "ERROR");
        }
    // One report across both openings; a line from the second would make it two.
    EXPECT_EQ(reported, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Damaged,
    testing::Values(
        DamageCase{"not_a_database",
                   [](const fs::path& d, platform::Clock&) { write_bytes(d / kFileName, "これはデータベースではありません\n"); },
                   {""}},
        DamageCase{"not_a_database_with_its_log",
                   [](const fs::path& d, platform::Clock&) {
                       write_bytes(d / kFileName, std::string(8192, 'x'));
                       write_bytes(d / (std::string(kFileName) + "-wal"), std::string(4096, 'y'));
                   },
                   {"", "-wal"}},
        DamageCase{"damaged_pages", damage_pages, {""}},
        DamageCase{"another_programs_database",
                   [](const fs::path& d, platform::Clock&) {
                       // A sound SQLite file with a table that is not the queue's. It opens
                       // without trouble, so it must be recognised by its contents and moved aside
                       // like a broken one.
                       sqlite_answer(d / kFileName, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('x')");
                   },
                   {""}},
        DamageCase{"a_directory_in_its_place",
                   [](const fs::path& d, platform::Clock&) { fs::create_directory(d / kFileName); },
                   {""}}),
    [](const auto& p) { return p.param.name; });

TEST_F(QueueFile, ASecondMoveInTheSameSecondReplacesNothing) {
    write_bytes(file(), "first");
    (void)open();
    // The removals take an error code so that they do not throw. The fresh queue and its side
    // files go away to let a second unreadable file take the same name.
    std::error_code ec;
    fs::remove(file(), ec);
    fs::remove(dir.path() / (std::string(kFileName) + "-wal"), ec);
    fs::remove(dir.path() / (std::string(kFileName) + "-shm"), ec);
    write_bytes(file(), "second");
    auto store = open();
    // The clock has not moved, so both moves want the same stamped name. The second gets -2, and
    // the notice names the file that was really used.
    EXPECT_EQ(must(store.take_moved_aside_notice()), kMovedName + "-2");
    EXPECT_EQ(read_bytes(dir.path() / kMovedName), "first");
    EXPECT_EQ(read_bytes(dir.path() / (kMovedName + "-2")), "second");
}

TEST_F(QueueFile, AnOrphanedLogIsMovedAsideBeforeAFreshFileIsMade) {
    {
        auto store = open();
        must(store.add(a_press()));
    }
    // The database itself removed by hand, a log of it left behind.
    const auto log_bytes = std::string(4096, 'w');
    // The entry goes with the database, hence the count of zero below. SQLite pairs a log with a
    // database by name, so a log left in place would be taken as the new file's own.
    fs::remove(file());
    write_bytes(dir.path() / (std::string(kFileName) + "-wal"), log_bytes);
    auto store = open();
    EXPECT_EQ(must(store.unfinished_count(kUser)), 0);
    EXPECT_EQ(read_bytes(dir.path() / (kMovedName + "-wal")), log_bytes);
}

TEST_F(QueueFile, ANewerSchemaIsLeftWhereItIs) {
    // Creates a database that holds nothing but a schema number one above the 1 this program
    // writes.
    sqlite_answer(file(), "PRAGMA user_version = 2");
    const auto bytes = read_bytes(file());
    auto store = Store::open_in(dir.path(), clock);
    // A newer schema is an error to the caller, not damage: the file is neither moved nor altered,
    // so the newer program can still use it.
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), "オフラインキューを使えません: 新しい版のプログラムで作られたオフラインキューです (版 2)");
    EXPECT_EQ(read_bytes(file()), bytes);
    EXPECT_FALSE(fs::exists(dir.path() / kMovedName));
}

TEST_F(QueueFile, AMissingDirectoryIsReported) {
    // Opening by directory does not create the directory. Only the start of the message is
    // checked, as the reason after it is not fixed here.
    auto store = Store::open_in(dir.path() / "missing", clock);
    ASSERT_FALSE(store);
    EXPECT_THAT(store.error(), HasSubstr("オフラインキューを使えません: "));
}

}  // namespace
}  // namespace tarnwick::features::offline
