/*
 * Wraps SQLite's C calls in objects that own their handles and throw Error when a call fails. A
 * Database owns the connection and a Statement only borrows it, so statements have to be destroyed
 * first: sqlite3_close refuses a connection that still has prepared ones. Parameters are bound
 * before the first step(), and the column readers apply to the row for which step() last returned
 * true.
 */
#include "shared/sqlite/sqlite.hpp"

#include <utility>

namespace tarnwick::sql {

namespace {

// The code and message come from the connection's latest call, so this has to run before another
// call replaces them.
[[noreturn]] void fail(sqlite3* db, const char* step) {
    throw Error(sqlite3_extended_errcode(db), std::string(step) + ": " + sqlite3_errmsg(db));
}

void check(sqlite3* db, int rc, const char* step) {
    if (rc != SQLITE_OK) fail(db, step);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::int64_t v) {
    check(db_, sqlite3_bind_int64(stmt_, index, v), "bind");
    return *this;
}
Statement& Statement::bind(int index, double v) {
    check(db_, sqlite3_bind_double(stmt_, index, v), "bind");
    return *this;
}
// SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the view may end before the
// statement runs.
Statement& Statement::bind(int index, std::string_view v) {
    check(db_, sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}
Statement& Statement::bind(int index, std::nullopt_t) {
    check(db_, sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::text(int col) const {
    // The text is fetched before its size, because fetching may convert the value and change the
    // byte count.
    auto p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
}
std::optional<std::int64_t> Statement::opt_integer(int col) const {
    return is_null(col) ? std::nullopt : std::optional(integer(col));
}
std::optional<double> Statement::opt_real(int col) const { return is_null(col) ? std::nullopt : std::optional(real(col)); }
std::optional<std::string> Statement::opt_text(int col) const {
    return is_null(col) ? std::nullopt : std::optional(text(col));
}

Database::Database(const std::filesystem::path& file, OpenMode mode) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode.create) flags |= SQLITE_OPEN_CREATE;
    if (!mode.follow_symlinks) flags |= SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Built before the close, since the message belongs to the handle. A failed open usually
        // still leaves a handle, and a throwing constructor skips the destructor, so it has to be
        // closed here.
        Error error(db_ ? sqlite3_extended_errcode(db_) : rc,
                    "open " + file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
        sqlite3_close(db_);
        throw error;
    }
    // Extended codes keep the primary code in the low byte, which is what corrupt() compares: 267
    // & 0xff is 11, SQLITE_CORRUPT.
    sqlite3_extended_result_codes(db_, 1);
    // Another connection (a second program, or a command at the same time) holds the write lock for the
    // few milliseconds of one statement; waiting for it is better than failing.
    sqlite3_busy_timeout(db_, 5000);
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw Error(sqlite3_extended_errcode(db_), "exec: " + msg);
    }
}

// Both settings take effect at the close, so this is called while the connection is still open.
void Database::leave_untouched_on_close() {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

}  // namespace tarnwick::sql
