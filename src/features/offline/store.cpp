/*
 * Keeps presses made offline, and the last good month and category answers, in one SQLite database
 * beside the configuration. Opening takes a lock, makes or checks the file, and moves a damaged
 * one aside before starting afresh. A press then enters as "waiting", and the sender carries it
 * from state to state with updates that take effect only if the row is still in the state the
 * sender last saw. That condition, rather than a lock held throughout, is what lets discarding,
 * resending and sending meet on one entry. Database work on an open store runs inside guarded, so
 * a thrown error reaches the caller as a failed Outcome.
 */
#include "features/offline/store.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "features/config/service.hpp"
#include "features/offline/messages.hpp"
#include "features/offline/plan.hpp"
#include "platform/log.hpp"
#include "shared/json/parse.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::offline {

namespace {

namespace fs = std::filesystem;
namespace files = platform::owner_files;
namespace msg = messages;
using namespace std::chrono;

constexpr std::string_view T = msg::kStoreTarget;

// Version 1. Times the sender compares are milliseconds since the epoch; times people read are RFC 3339.
static_assert(kSchemaVersion == 1);
// The names in the CHECK must stay the ones state_name writes and state_named reads. AUTOINCREMENT
// keeps the id of a deleted entry from being given out again, so a step still held for a discarded
// entry cannot land on a newer one.
constexpr const char* kSchema = R"sql(
CREATE TABLE entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT NOT NULL,
    category_id INTEGER NOT NULL,
    category_name TEXT NOT NULL,
    category_type TEXT NOT NULL,
    category_color TEXT,
    category_unit TEXT,
    action TEXT NOT NULL,
    memo TEXT NOT NULL,
    value REAL,
    slack_user_id TEXT,
    pressed_at TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('waiting', 'sending', 'sent', 'needs_time', 'done', 'refused')),
    attempts INTEGER NOT NULL DEFAULT 0,
    next_attempt_at INTEGER,
    message TEXT,
    record_id INTEGER,
    created_at TEXT,
    record_date TEXT,
    months TEXT NOT NULL DEFAULT '[]',
    known_ids TEXT NOT NULL DEFAULT '[]',
    queued_at TEXT NOT NULL
);
CREATE INDEX entries_by_user ON entries(user_id, state, id);
-- A record on the service is one entry's at most.
CREATE UNIQUE INDEX entries_by_record ON entries(user_id, record_id) WHERE record_id IS NOT NULL;
CREATE TABLE month_reads (
    user_id TEXT NOT NULL,
    year INTEGER NOT NULL,
    month INTEGER NOT NULL,
    answer TEXT NOT NULL,
    read_at TEXT NOT NULL,
    PRIMARY KEY (user_id, year, month)
) WITHOUT ROWID;
CREATE TABLE category_reads (
    user_id TEXT PRIMARY KEY,
    answer TEXT NOT NULL,
    read_at TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE notices (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
PRAGMA user_version = 1;
)sql";
// set_up binds these four by index and compares the number found with the array's size. A table
// added here needs the schema and that query changed with it, or a whole file would be judged not
// ours.
constexpr std::array<const char*, 4> kTables{"entries", "month_reads", "category_reads", "notices"};

// The order is a contract with entry_from, which reads by position: id is 0, state is 12,
// queued_at is 21. Insert a column in the middle and the later positions there must move too.
constexpr const char* kEntryColumns =
    "id, user_id, category_id, category_name, category_type, category_color, category_unit, action, memo, value, "
    "slack_user_id, pressed_at, state, attempts, next_attempt_at, message, record_id, created_at, record_date, "
    "months, known_ids, queued_at";
// Leaves waiting, sending, sent and needs_time. A refused entry counts as finished until resend
// puts it back into one of these.
constexpr const char* kUnfinished = "state NOT IN ('done', 'refused')";
// Key of the notice that open_in writes and take_moved_aside_notice removes. The name is the
// table's primary key, so a later move replaces a notice not yet taken.
constexpr const char* kMovedAsideNotice = "moved_aside";

// The column has no CHECK of its own, so add compares a press with this list before storing it.
constexpr std::array<std::string_view, 5> kActions{"in", "break", "back", "out", "log"};

std::unexpected<std::string> failed(std::string_view what) { return std::unexpected(fmt::format(msg::kFailed, what)); }
// For a store that could not be opened; failed is for an operation that went wrong on an open one.
std::unexpected<std::string> unavailable(std::string_view what) {
    return std::unexpected(fmt::format(msg::kUnavailable, what));
}

// Runs fn, turning what SQLite (or a JSON text) throws into the store's failure text.
template <typename F>
auto guarded(F fn) -> Outcome<decltype(fn())> {
    // Goes outside sql::transaction, not inside it: the exception has to leave the transaction
    // before it is turned into a value here, or the transaction would take the failure for a
    // normal return.
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            return {};
        } else {
            return fn();
        }
    } catch (const std::exception& e) {
        log::error(T, msg::kFailed, e.what());
        return failed(e.what());
    }
}

// Anything finer than a millisecond is cut off, so a time read back with from_unix_ms can be
// slightly earlier than the one stored.
std::int64_t unix_ms(Instant t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); }
Instant from_unix_ms(std::int64_t ms) { return Instant(duration_cast<Instant::duration>(milliseconds(ms))); }

// "20250301T093000Z": a moment in a file name.
std::string compact_utc(Instant t) {
    // Splits the moment into whole days and the seconds left over: 1740821400 s is day 20148 and
    // 34200 s, which gives 2025-03-01 and 09:30:00.
    auto s = floor<seconds>(t);
    auto day = floor<days>(s);
    year_month_day ymd{day};
    hh_mm_ss hms{s - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count());
}

// March and April 2025 become ["2025-03","2025-04"]. Starting from Json::array() makes an empty
// list "[]"; a plain Json would dump as "null", which months_from refuses.
std::string months_text(const std::vector<Month>& months) {
    Json list = Json::array();
    for (const auto& m : months) list.push_back(fmt::format("{:04}-{:02}", m.year, m.month));
    return list.dump();
}

std::string ids_text(const std::vector<std::int64_t>& ids) { return Json(ids).dump(); }

// Thrown while a row is being read, so guarded turns it into a failure of the whole call: one
// unreadable entry fails the list it is in. The file is not moved aside for it, since that is
// decided in open_in alone.
[[noreturn]] void damaged_row(std::int64_t id, std::string_view what) {
    throw sql::Error(SQLITE_CORRUPT, fmt::format("entry {}: {}", id, what));
}

std::vector<Month> months_from(std::int64_t id, const std::string& text) {
    auto list = json_parse::parse(text);
    if (!list || !list->is_array()) damaged_row(id, "months");
    std::vector<Month> months;
    for (const auto& m : *list) {
        // month_of takes a full date, so "2025-03" is read as "2025-03-01". An element that is not
        // a string, or not a month, condemns the row instead of being skipped.
        auto month = m.is_string() ? plan::month_of(m.get<std::string>() + "-01") : std::nullopt;
        if (!month) damaged_row(id, "months");
        months.push_back(*month);
    }
    return months;
}

std::vector<std::int64_t> ids_from(std::int64_t id, const std::string& text) {
    auto list = json_parse::parse(text);
    if (!list || !list->is_array()) damaged_row(id, "known_ids");
    std::vector<std::int64_t> ids;
    for (const auto& v : *list) {
        // A fraction or a string is refused rather than converted, because a wrong id here would
        // stand for a different record.
        if (!v.is_number_integer()) damaged_row(id, "known_ids");
        ids.push_back(v.get<std::int64_t>());
    }
    return ids;
}

Entry entry_from(const sql::Statement& s) {
    Entry e;
    // The id is read first so that damaged_row can name the entry whatever column fails after it.
    e.id = s.integer(0);
    e.press.user_id = s.text(1);
    e.press.category = {s.integer(2), s.text(3), s.text(4), s.opt_text(5), s.opt_text(6)};
    e.press.action = s.text(7);
    e.press.memo = s.text(8);
    e.press.value = s.opt_real(9);
    e.press.slack_user_id = s.opt_text(10);
    e.press.pressed_at = s.text(11);
    auto state = state_named(s.text(12));
    if (!state) damaged_row(e.id, "state");
    e.state = *state;
    e.attempts = static_cast<int>(s.integer(13));
    // NULL means no backoff and leaves next_attempt_at empty; advance_one writes it back as NULL
    // in the same way.
    if (auto next = s.opt_integer(14)) e.next_attempt_at = from_unix_ms(*next);
    e.message = s.opt_text(15);
    e.record_id = s.opt_integer(16);
    e.created_at = s.opt_text(17);
    e.record_date = s.opt_text(18);
    e.months = months_from(e.id, s.text(19));
    e.known_ids = ids_from(e.id, s.text(20));
    e.queued_at = s.text(21);
    return e;
}

std::optional<Kept> kept_from(const sql::Statement& s) {
    // A kept read is a convenience: one that does not read back is as good as none.
    auto answer = json_parse::parse(s.text(0), {.max_depth = json_parse::kPeerMaxDepth});
    if (!answer) return std::nullopt;
    return Kept{std::move(*answer), s.text(1)};
}

// Bytes that are not valid UTF-8 are written as the replacement character. The default handler
// would throw, and the answer would then not be kept at all.
std::string dumped(const Json& answer) { return answer.dump(-1, ' ', false, Json::error_handler_t::replace); }

// --- the file ------------------------------------------------------------------------------------------------

std::string sibling(std::string_view suffix) { return std::string(kFileName) + std::string(suffix); }

// Does not follow links, so a dangling link still counts as a name in use. Any error counts as
// absent, which move_aside can bear because its rename refuses to replace a file.
bool exists_at(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames the database and its -wal and -shm (those there are) to "<file>.corrupt-<time>", its log first so
// that a fresh database never starts beside an old log. Never replaces a file: a second move in the same
// second gets "-2", "-3", ...
Outcome<std::string> move_aside(int dir, Instant now) {
    // The answer is the database's new name without suffix, even when only a log was there to
    // move.
    const std::string base = fmt::format("{}.corrupt-{}", kFileName, compact_utc(now));
    for (int n = 1; n <= 100; ++n) {
        const std::string name = n == 1 ? base : fmt::format("{}-{}", base, n);
        // A name is passed over if any of the three is taken, so that database and log keep one
        // common stem; SQLite finds a log only by the database's name plus "-wal".
        if (exists_at(dir, name) || exists_at(dir, name + "-wal") || exists_at(dir, name + "-shm")) continue;
        for (std::string_view suffix : {"-wal", "-shm", ""}) {
            const std::string from = sibling(suffix);
            const std::string to = name + std::string(suffix);
            // ENOENT is passed over because any of the three may be missing; for an orphaned log
            // it is the database itself. A target that appeared since the check above makes the
            // rename fail instead of being overwritten. The directory is synced afterwards, before
            // a new database is made under the old name.
            if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT)
                return std::unexpected(fmt::format("{} -> {}: {}", from, to, std::strerror(errno)));
        }
        ::fsync(dir);
        return name;
    }
    return std::unexpected(fmt::format("{}: too many files moved aside", base));
}

// Narrows a file of ours that others may read to 0600 (SQLite gives -wal and -shm the database's mode).
Outcome<void> narrow(int dir, const std::string& name) {
    // Mode is read and changed through one descriptor, so both concern the same file even if the
    // name is replaced meanwhile. O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from
    // hanging on a pipe.
    files::Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        // A missing -wal or -shm is the normal state after a clean close.
        if (errno == ENOENT) return {};
        return std::unexpected(fmt::format("{}: {}", name, std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(fmt::format("{}: {}", name, std::strerror(errno)));
    // Looks at the group and other bits alone: 0644 leaves 044 and becomes 0600, while 0400 leaves
    // 0 and stays as it is.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
        return std::unexpected(fmt::format("{}: {}", name, std::strerror(errno)));
    return {};
}

// "ready" says nothing about the contents, which set_up judges. "unusable" leads open_in to move
// whatever stands there aside, without SQLite having opened it.
enum class FileIs { ready, unusable };

// Makes sure a regular file of ours stands at the database's name: creates it 0600 when missing (moving an
// orphaned -wal or -shm aside first, since SQLite would replay an old log into the new file), and reports
// anything else standing there as unusable.
Outcome<FileIs> prepare_file(int dir, Instant now) {
    struct stat st {};
    if (::fstatat(dir, kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return std::unexpected(std::string(std::strerror(errno)));
        if (exists_at(dir, sibling("-wal")) || exists_at(dir, sibling("-shm"))) {
            auto moved = move_aside(dir, now);
            if (!moved) return std::unexpected(moved.error());
            // An orphaned log is reported in the program's log alone; the stored notice is for a
            // database that open_in moved.
            log::warn(T, msg::kMovedAside, sibling("-wal"), *moved, "orphaned");
        }
        // O_EXCL makes the call fail if something took the name since the check above. The file is
        // left empty, which SQLite accepts as a new database of version 0, and set_up then fills
        // it.
        files::Fd fd(::openat(dir, kFileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return std::unexpected(std::string(std::strerror(errno)));
        // The umask may only narrow the mode of a new file; make it exactly owner-only.
        if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(std::string(std::strerror(errno)));
        return FileIs::ready;
    }
    // The stat above did not follow links, so a symbolic link fails the regular-file test even
    // when its target is a good database.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return FileIs::unusable;
    for (std::string_view suffix : {"", "-wal", "-shm"})
        if (auto narrowed = narrow(dir, sibling(suffix)); !narrowed) return std::unexpected(narrowed.error());
    return FileIs::ready;
}

// What open_in does next: a usable file becomes the store, a damaged one is moved aside and
// replaced once, and a newer one stays in place while the open fails.
struct Verdict {
    enum class Is { usable, damaged, newer } is = Is::usable;
    std::string reason;
};

// Whether the file is this program's queue and whole, read before anything is written to it (a file that
// is left alone or moved aside stays byte for byte as it was found); then the pragmas every connection needs
// and, in a fresh file, the schema.
Verdict set_up(sql::Database& db) {
    // The version comes first, since a newer schema must not be judged by the tables known here.
    // The lambda and the blocks below end each statement before the next step: SQLite will not
    // switch to the write-ahead log while another statement is still reading.
    auto version = [&] {
        auto v = db.prepare("PRAGMA user_version");
        v.step();
        return v.integer(0);
    }();
    if (version > kSchemaVersion) return {Verdict::Is::newer, fmt::format(msg::kNewerSchema, version)};
    {
        // A whole file answers with the single row "ok"; otherwise the rows describe problems, and
        // the first one becomes the reason.
        auto check = db.prepare("PRAGMA quick_check");
        if (!check.step()) return {Verdict::Is::damaged, fmt::format(msg::kCheckFailed, "no answer")};
        if (auto first = check.text(0); first != "ok")
            return {Verdict::Is::damaged, fmt::format(msg::kCheckFailed, first)};
    }
    // Counts either our four tables by name or every object in the schema, indexes and views
    // included.
    auto count_tables = [&](bool only_ours) {
        auto q = db.prepare(only_ours ? "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (?, ?, ?, ?)"
                                      : "SELECT count(*) FROM sqlite_master");
        if (only_ours) q.bind_all(kTables[0], kTables[1], kTables[2], kTables[3]);
        q.step();
        return q.integer(0);
    };
    const bool fresh = version == 0;
    // Version 0 belongs to an empty file, but also to another program's database that has not set
    // a version. One object in it is enough to tell them apart, because our tables and our version
    // are committed together.
    if (fresh && count_tables(false) != 0) return {Verdict::Is::damaged, std::string(msg::kNotOurs)};
    if (!fresh && count_tables(true) != static_cast<std::int64_t>(kTables.size()))
        return {Verdict::Is::damaged, std::string(msg::kNotOurs)};
    {
        auto mode = db.prepare("PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal")
            throw sql::Error(SQLITE_ERROR, "journal_mode: the write-ahead log cannot be used");
    }
    // With the write-ahead log, FULL syncs at each commit, so a press reported as kept outlasts a
    // power cut; NORMAL could lose the latest ones. The setting belongs to the connection, hence
    // on every open.
    db.exec("PRAGMA synchronous = FULL");
    // In one transaction, so that a crash midway leaves version 0 with no tables, which the next
    // open takes as fresh. Half a schema would be judged not ours and moved aside.
    if (fresh) sql::transaction(db, [&] { db.exec(kSchema); });
    return {};
}

}  // namespace

// --- opening ---------------------------------------------------------------------------------------------------

Outcome<Store> Store::open(const platform::Env& env, const platform::Clock& clock) {
    auto config = config::config_path(env);
    if (!config) return unavailable(config.error().display());
    return open_in(files::directory_of(*config), clock);
}

// Looks without opening or creating anything. Whatever stands at the name counts, be it a link or
// a damaged file.
bool Store::exists(const platform::Env& env) {
    auto config = config::config_path(env);
    if (!config) return false;
    struct stat st {};
    return ::lstat((files::directory_of(*config) / kFileName).c_str(), &st) == 0;
}

// Runs at most two rounds. If the first finds damage, the file is moved aside and the second works
// on a new one; damage again ends the open with a failure. The turn is held until the function
// returns, so checking, moving and creating are one step to other programs.
Outcome<Store> Store::open_in(const fs::path& dir_path, const platform::Clock& clock) {
    auto dir = files::open_owned_dir(dir_path, "configuration directory");
    if (!dir) return unavailable(dir.error().text());
    // Programs opening the queue at once take turns, so that a damaged file is moved aside once and nobody
    // opens it while it moves.
    auto turn = files::FileLock::take(dir->get(), kFileName);
    if (!turn) return unavailable(turn.error().text());
    const fs::path path = dir_path / kFileName;

    std::optional<std::string> moved_to;
    for (int round = 0;; ++round) {
        auto file = prepare_file(dir->get(), clock.now());
        if (!file) return unavailable(file.error());
        // Starts as damaged so that an unusable file, for which the block below is skipped, takes
        // the same way out as a broken database.
        Verdict verdict{Verdict::Is::damaged, std::string(msg::kNotAFile)};
        // Declared outside the try block because a database found damaged must still be there
        // below, to be told how to close.
        std::optional<sql::Database> db;
        if (*file == FileIs::ready) {
            try {
                db.emplace(path);
                verdict = set_up(*db);
            } catch (const sql::Error& e) {
                // Only errors that count as corruption lead to a move. After any other the queue
                // stays where it is, so that a passing trouble does not cost the user the waiting
                // entries.
                if (!e.corrupt()) {
                    log::error(T, msg::kUnavailable, e.what());
                    return unavailable(e.what());
                }
                verdict = {Verdict::Is::damaged, e.what()};
            }
        }
        if (verdict.is == Verdict::Is::usable) {
            // The old file is gone from its place, so the notice goes into the new one, where it
            // waits until someone takes it.
            if (moved_to) {
                auto noted = guarded([&] {
                    db->prepare("INSERT OR REPLACE INTO notices (name, value) VALUES (?, ?)")
                        .bind_all(kMovedAsideNotice, *moved_to)
                        .run();
                });
                if (!noted) return std::unexpected(noted.error());
            }
            return Store(std::move(*db), std::move(*dir), path, clock);
        }
        if (verdict.is == Verdict::Is::newer) {
            log::error(T, msg::kUnavailable, verdict.reason);
            return unavailable(verdict.reason);
        }
        // Damaged: closed without a checkpoint, so that the file and its log are moved exactly as found.
        if (db) db->leave_untouched_on_close();
        // The connection must be closed before the rename, or it would go on working on files that
        // now bear other names.
        db.reset();
        if (round > 0) {  // a file just made is no better: something else is wrong
            log::error(T, msg::kUnavailable, verdict.reason);
            return unavailable(verdict.reason);
        }
        auto moved = move_aside(dir->get(), clock.now());
        if (!moved) {
            log::error(T, msg::kUnavailable, moved.error());
            return unavailable(moved.error());
        }
        log::error(T, msg::kMovedAside, kFileName, *moved, verdict.reason);
        moved_to = *moved;
    }
}

// --- entries -----------------------------------------------------------------------------------------------------

Outcome<Entry> Store::add(const Press& p) {
    // These checks refuse a press before the database is touched. For pressed_at, parsing alone is
    // not enough: "2025-03-01T09:30:00+09:00" has its "T" at index 10 and passes, while the same
    // text with a blank there is refused whatever the parser thinks of it.
    if (p.user_id.empty()) return std::unexpected(std::string(msg::kNoUser));
    if (std::ranges::find(kActions, p.action) == kActions.end())
        return std::unexpected(fmt::format(msg::kBadAction, p.action));
    if (p.category.type != "duration" && p.category.type != "one_shot")
        return std::unexpected(fmt::format(msg::kBadCategoryType, p.category.type));
    // Sent as the record's datetime as it is: in the form the service reads ("T" between date and time).
    if (!rfc3339::parse(p.pressed_at) || p.pressed_at.size() < 11 || p.pressed_at[10] != 'T')
        return std::unexpected(fmt::format(msg::kBadPressedAt, p.pressed_at));
    // Columns not named here take the schema's defaults: no attempts, no backoff, no record, and
    // "[]" for both lists.
    auto id = guarded([&] {
        db_.prepare(
               "INSERT INTO entries (user_id, category_id, category_name, category_type, category_color, "
               "category_unit, action, memo, value, slack_user_id, pressed_at, state, queued_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'waiting', ?)")
            .bind_all(p.user_id, p.category.id, p.category.name, p.category.type, p.category.color, p.category.unit,
                      p.action, p.memo, p.value, p.slack_user_id, p.pressed_at, rfc3339::format_utc(clock_->now()))
            .run();
        return db_.last_insert_id();
    });
    if (!id) return std::unexpected(id.error());
    log::info(T, msg::kKept, *id, p.action, p.category.id, p.pressed_at);
    // Read back so that the caller gets the row as stored, with id, state and defaults. It can be
    // gone already if another program discarded it in between.
    auto stored = entry(*id);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return failed("the entry just kept is gone");
    return std::move(**stored);
}

// Ids grow with each insert, so ordering by id gives the order in which presses were kept. The
// text put into the query comes from the constants above; the user's id is bound.
Outcome<std::vector<Entry>> Store::select_entries(const std::string& user_id, bool only_unfinished) {
    return guarded([&] {
        auto q = db_.prepare(fmt::format("SELECT {} FROM entries WHERE user_id = ?{} ORDER BY id", kEntryColumns,
                                         only_unfinished ? fmt::format(" AND {}", kUnfinished) : ""));
        q.bind_all(user_id);
        std::vector<Entry> out;
        while (q.step()) out.push_back(entry_from(q));
        return out;
    });
}

Outcome<std::vector<Entry>> Store::entries(const std::string& user_id) { return select_entries(user_id, false); }
Outcome<std::vector<Entry>> Store::unfinished_entries(const std::string& user_id) {
    return select_entries(user_id, true);
}

// Looks by id alone, whoever the entry belongs to, unlike discard and resend. An empty optional
// means no such row, which is not a failure.
Outcome<std::optional<Entry>> Store::entry(std::int64_t id) {
    return guarded([&] {
        auto q = db_.prepare(fmt::format("SELECT {} FROM entries WHERE id = ?", kEntryColumns));
        q.bind_all(id);
        return q.step() ? std::optional<Entry>(entry_from(q)) : std::nullopt;
    });
}

Outcome<std::int64_t> Store::unfinished_count(const std::string& user_id) {
    return guarded([&] {
        auto q = db_.prepare(fmt::format("SELECT count(*) FROM entries WHERE user_id = ? AND {}", kUnfinished));
        q.bind_all(user_id);
        q.step();
        return q.integer(0);
    });
}

Outcome<Change> Store::discard(const std::string& user_id, std::int64_t id) {
    return guarded([&] {
        // Check and deletion share a transaction, so the sender cannot move the entry on between
        // them. Another user's entry is answered like one that does not exist.
        return sql::transaction(db_, [&] {
            auto q = db_.prepare("SELECT state FROM entries WHERE id = ? AND user_id = ?");
            q.bind_all(id, user_id);
            if (!q.step()) return Change::no_such_entry;
            auto state = state_named(q.text(0));
            // In the other states the service may already hold the record, and deleting the row
            // would lose track of it. A state name that is not known gives an empty optional,
            // unequal to both, and is not allowed either.
            if (state != State::waiting && state != State::refused) return Change::not_allowed;
            db_.prepare("DELETE FROM entries WHERE id = ?").bind_all(id).run();
            return Change::made;
        });
    });
}

Outcome<Change> Store::resend(const std::string& user_id, std::int64_t id) {
    return guarded([&] {
        return sql::transaction(db_, [&] {
            auto q = db_.prepare("SELECT state, record_id FROM entries WHERE id = ? AND user_id = ?");
            q.bind_all(id, user_id);
            if (!q.step()) return Change::no_such_entry;
            auto state = state_named(q.text(0));
            if (state == State::done) return Change::not_allowed;
            // An entry in any other unfinished state keeps its state, and resending merely ends
            // its backoff.
            if (state == State::refused) {
                // Refused at the POST: nothing is on the service, so it goes again from the start. Refused at
                // the PUT: its record exists, so only the time is written again.
                state = q.is_null(1) ? State::waiting : State::needs_time;
            }
            // With no attempts and no next time the entry is due at once. A refused entry with
            // record_id 12 comes out as needs_time, one with NULL as waiting; record_id, months
            // and known_ids stay as they were.
            db_.prepare(
                   "UPDATE entries SET state = ?, attempts = 0, next_attempt_at = NULL, message = NULL WHERE id = ?")
                .bind_all(state_name(*state), id)
                .run();
            return Change::made;
        });
    });
}

// --- the sender's steps ----------------------------------------------------------------------------------------

namespace {

// A compare-and-set: the row changes only if it is still in state `from` and still this user's.
// What the press itself said is not written again. A record_id that another entry of the user
// holds breaks the unique index and throws, so two entries cannot claim one record.
bool advance_one(sql::Database& db, const Entry& e, State from) {
    std::optional<std::int64_t> next;
    if (e.next_attempt_at) next = unix_ms(*e.next_attempt_at);
    db.prepare(
          "UPDATE entries SET state = ?, attempts = ?, next_attempt_at = ?, message = ?, record_id = ?, "
          "created_at = ?, record_date = ?, months = ?, known_ids = ? WHERE id = ? AND user_id = ? AND state = ?")
        .bind_all(state_name(e.state), e.attempts, next, e.message, e.record_id, e.created_at, e.record_date,
                  months_text(e.months), ids_text(e.known_ids), e.id, e.press.user_id, state_name(from))
        .run();
    // Must directly follow the update, since it reports on the latest statement. Zero means the
    // entry was discarded or has left `from` in the meantime.
    return db.changes() == 1;
}

}  // namespace

// False is not an error: the step was not stored because the entry had moved on, and the caller's
// copy is out of date.
Outcome<bool> Store::advance(const Entry& e, State from) {
    return guarded([&] { return advance_one(db_, e, from); });
}

// The answers stand in the order of the steps. A false for one step does not undo the others,
// whereas a thrown error fails the whole call.
Outcome<std::vector<bool>> Store::advance_all(const std::vector<Step>& steps) {
    return guarded([&] {
        std::vector<bool> stored;
        if (steps.empty()) return stored;
        if (steps.size() == 1) {
            stored.push_back(advance_one(db_, steps.front().entry, steps.front().from));
            return stored;
        }
        // Several steps share one commit, and so one sync to disk; a single step above needs no
        // explicit transaction because one statement is atomic by itself.
        return sql::transaction(db_, [&] {
            for (const auto& s : steps) stored.push_back(advance_one(db_, s.entry, s.from));
            return stored;
        });
    });
}

// Not limited by state: done and refused entries too hold on to their record as long as the row
// exists.
Outcome<std::vector<std::int64_t>> Store::claimed_ids(const std::string& user_id) {
    return guarded([&] {
        auto q = db_.prepare("SELECT record_id FROM entries WHERE user_id = ? AND record_id IS NOT NULL");
        q.bind_all(user_id);
        std::vector<std::int64_t> ids;
        while (q.step()) ids.push_back(q.integer(0));
        return ids;
    });
}

// The lock lasts as long as the returned object. Its name differs from the one open_in locks, so a
// long send does not keep other programs from opening the queue.
Outcome<files::FileLock> Store::lock_sending() {
    auto lock = files::FileLock::take(dir_.get(), sibling(".send"));
    if (!lock) return failed(lock.error().text());
    return std::move(*lock);
}

// --- the last reads --------------------------------------------------------------------------------------------

Outcome<void> Store::keep_month(const std::string& user_id, Month month, const Json& answer) {
    // The primary key is user, year and month, so a new answer replaces the one kept for that
    // month.
    return guarded([&] {
        db_.prepare("INSERT OR REPLACE INTO month_reads (user_id, year, month, answer, read_at) VALUES (?, ?, ?, ?, ?)")
            .bind_all(user_id, month.year, month.month, dumped(answer), rfc3339::format_utc(clock_->now()))
            .run();
    });
}

Outcome<std::optional<Kept>> Store::kept_month(const std::string& user_id, Month month) {
    return guarded([&] {
        auto q = db_.prepare("SELECT answer, read_at FROM month_reads WHERE user_id = ? AND year = ? AND month = ?");
        q.bind_all(user_id, month.year, month.month);
        // Empty both when nothing was kept and when the kept text no longer parses.
        return q.step() ? kept_from(q) : std::nullopt;
    });
}

Outcome<void> Store::keep_categories(const std::string& user_id, const Json& answer) {
    return guarded([&] {
        db_.prepare("INSERT OR REPLACE INTO category_reads (user_id, answer, read_at) VALUES (?, ?, ?)")
            .bind_all(user_id, dumped(answer), rfc3339::format_utc(clock_->now()))
            .run();
    });
}

Outcome<std::optional<Kept>> Store::kept_categories(const std::string& user_id) {
    return guarded([&] {
        auto q = db_.prepare("SELECT answer, read_at FROM category_reads WHERE user_id = ?");
        q.bind_all(user_id);
        return q.step() ? kept_from(q) : std::nullopt;
    });
}

// Clears the reads of all users, not just the one signing out, and leaves the entries alone. One
// transaction keeps months and categories from being forgotten separately.
Outcome<void> Store::forget_reads() {
    return guarded([&] {
        sql::transaction(db_, [&] {
            db_.exec("DELETE FROM month_reads");
            db_.exec("DELETE FROM category_reads");
        });
    });
}

Outcome<std::optional<std::string>> Store::take_moved_aside_notice() {
    return guarded([&] {
        // Reading and deleting go together so that the notice is handed out once, even if two
        // programs ask at the same time.
        return sql::transaction(db_, [&] {
            auto q = db_.prepare("SELECT value FROM notices WHERE name = ?");
            q.bind_all(kMovedAsideNotice);
            if (!q.step()) return std::optional<std::string>{};
            std::optional<std::string> name = q.text(0);
            db_.prepare("DELETE FROM notices WHERE name = ?").bind_all(kMovedAsideNotice).run();
            return name;
        });
    });
}

}  // namespace tarnwick::features::offline
