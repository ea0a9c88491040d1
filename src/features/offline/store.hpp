#pragma once
// The offline queue's database, "offline-queue.sqlite3" beside config.json: the actions pressed while the
// record API could not be reached, and the last answers of the month history and the category list read
// while it could.
//
// Owner-only: the directory is the configuration directory, checked to be ours and narrowed to 0700; the
// file is created 0600, and SQLite gives its -wal and -shm the file's mode. Write-ahead log with
// synchronous=FULL, so a change that returned is on disk whatever happens next: the sender relies on that to
// store each step's state before it takes the step. Every value is bound, never formatted into SQL. The
// schema carries a version (user_version).
//
// A file that SQLite cannot read as a database, a damaged one (quick_check) or one that is not this
// program's is moved aside, never deleted: renamed "offline-queue.sqlite3.corrupt-<UTC time>", its -wal and
// -shm renamed alike, and a fresh one is made. The move is logged once, and noted in the fresh file for the
// UI's toast (take_moved_aside_notice). A file that cannot be used for another reason (no permission, a full
// or busy disk, a newer schema) is left where it is and open fails; the caller goes on online without the
// queue.
//
// One Store is one connection: use it from one thread at a time, and open another elsewhere (commands open
// their own, as they do the token store). Stores in several threads and programs may write at once; SQLite
// orders them.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "features/offline/records.hpp"
#include "shared/sqlite/sqlite.hpp"
#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "platform/owner_files.hpp"

namespace tarnwick::features::offline {

inline constexpr const char* kFileName = "offline-queue.sqlite3";
inline constexpr int kSchemaVersion = 1;

// The error is one text for the log (and, where a caller shows it, the user).
template <typename T>
using Outcome = std::expected<T, std::string>;

// What a change asked for by the user came to.
enum class Change {
    made,
    no_such_entry,  // not an entry of this user
    not_allowed,    // its state does not allow it (on its way to the service, or already there)
};

class Store {
public:
    // The queue beside config.json, made when missing (with the configuration directory).
    static Outcome<Store> open(const platform::Env& env, const platform::Clock& clock);
    // The queue in `dir` (which must exist). The clock stamps what is kept and names a file moved aside.
    static Outcome<Store> open_in(const std::filesystem::path& dir, const platform::Clock& clock);
    // Whether something stands at the queue's name beside config.json: a reader that finds nothing there has
    // nothing to read, and need not make a queue to learn it.
    static bool exists(const platform::Env& env);

    Store(Store&&) noexcept = default;
    Store& operator=(Store&&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // --- entries -------------------------------------------------------------------------------------------
    // Keeps a press as a waiting entry. Refused: no user id, an action that is not one of the five, a category
    // type other than "duration" and "one_shot", a moment that is not RFC 3339 with an offset and "T" between
    // date and time.
    Outcome<Entry> add(const Press& press);
    // The user's entries, oldest first: all of them, or only the unfinished ones (what the sender works on).
    Outcome<std::vector<Entry>> entries(const std::string& user_id);
    Outcome<std::vector<Entry>> unfinished_entries(const std::string& user_id);
    Outcome<std::optional<Entry>> entry(std::int64_t id);
    // The user's entries that are neither done nor refused (the header's badge).
    Outcome<std::int64_t> unfinished_count(const std::string& user_id);
    // Removes a waiting or refused entry. One on its way (sending, sent, needs_time) may already be a record
    // on the service, so it stays; a done one is the service's record now.
    Outcome<Change> discard(const std::string& user_id, std::int64_t id);
    // "Send again": a refused entry goes back to the step it was refused at (waiting, or needs_time when its
    // record exists), and any unfinished entry is due at once. Its failures start again from zero.
    Outcome<Change> resend(const std::string& user_id, std::int64_t id);

    // --- the sender's steps ----------------------------------------------------------------------------------
    // Stores the entry's state and progress (state, attempts, next attempt, message, record id, stamps, months,
    // known ids) if it is still in `from`; false when it is not (discarded or changed meanwhile).
    Outcome<bool> advance(const Entry& entry, State from);
    // Several entries' steps at once, in order, in one transaction (one commit, one sync of the log): what
    // each of them came to, as advance() answers it.
    struct Step {
        Entry entry;
        State from;
    };
    Outcome<std::vector<bool>> advance_all(const std::vector<Step>& steps);
    // The records the user's entries have claimed: no other entry may become one of them.
    Outcome<std::vector<std::int64_t>> claimed_ids(const std::string& user_id);
    // Sending is one sender at a time across threads and programs: a second one waits here until the first
    // is done, so that an entry found "sending" is never one another sender is in the middle of.
    Outcome<platform::owner_files::FileLock> lock_sending();

    // --- the last reads --------------------------------------------------------------------------------------
    // The answer of the last successful get_record_history for (user, month), and of get_categories for the
    // user, with when it was read (now). A new read replaces the old one.
    Outcome<void> keep_month(const std::string& user_id, Month month, const Json& answer);
    Outcome<std::optional<Kept>> kept_month(const std::string& user_id, Month month);
    Outcome<void> keep_categories(const std::string& user_id, const Json& answer);
    Outcome<std::optional<Kept>> kept_categories(const std::string& user_id);
    // At logout: every kept read goes (of every user); the entries stay for their user's next sign-in.
    Outcome<void> forget_reads();

    // The name the damaged file was moved aside to, once: the first call after the move answers it, later
    // calls (in any program) answer nothing.
    Outcome<std::optional<std::string>> take_moved_aside_notice();

private:
    Store(sql::Database db, platform::owner_files::Fd dir, std::filesystem::path path, const platform::Clock& clock)
        : db_(std::move(db)), dir_(std::move(dir)), path_(std::move(path)), clock_(&clock) {}
    Outcome<std::vector<Entry>> select_entries(const std::string& user_id, bool only_unfinished);

    sql::Database db_;
    platform::owner_files::Fd dir_;
    std::filesystem::path path_;
    const platform::Clock* clock_;
};

}  // namespace tarnwick::features::offline
