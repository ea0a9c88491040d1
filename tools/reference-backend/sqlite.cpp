/*
 * Wraps a SQLite connection and its prepared statements so that handles are released by
 * destructors and failures surface as Error. A Statement is prepared, bound from parameter 1,
 * stepped, then read by column from 0. It must be destroyed before its Database, because
 * sqlite3_close refuses while statements remain.
 */
#include "sqlite.hpp"

namespace refbackend::sql {

// If preparing fails SQLite leaves stmt_ null, so nothing leaks although the destructor does not
// run after a throw.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
        throw Error(std::string("prepare: ") + sqlite3_errmsg(db));
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

namespace {
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) throw Error(std::string("bind: ") + sqlite3_errmsg(db));
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t v) {
    check(db_, sqlite3_bind_int64(stmt_, index, v));
    return *this;
}
Statement& Statement::bind(int index, double v) {
    check(db_, sqlite3_bind_double(stmt_, index, v));
    return *this;
}
Statement& Statement::bind(int index, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may die before step().
    check(db_, sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
}
Statement& Statement::bind(int index, std::nullopt_t) {
    check(db_, sqlite3_bind_null(stmt_, index));
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw Error(std::string("step: ") + sqlite3_errmsg(db_));
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
std::string Statement::text(int col) const {
    // The text is fetched before its length, because the fetch may convert the value and change
    // the byte count. NULL reads as an empty string; opt_text keeps the two apart.
    auto p = sqlite3_column_text(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
}
std::optional<std::int64_t> Statement::opt_integer(int col) const {
    return is_null(col) ? std::nullopt : std::optional(integer(col));
}
std::optional<double> Statement::opt_real(int col) const {
    return is_null(col) ? std::nullopt : std::optional(real(col));
}
std::optional<std::string> Statement::opt_text(int col) const {
    return is_null(col) ? std::nullopt : std::optional(text(col));
}

Database::Database(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which must be closed here. The message is
        // copied first because it belongs to that handle.
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw Error("open " + file.string() + ": " + msg);
    }
    // Waits up to 5000 ms for another connection's lock before reporting busy.
    sqlite3_busy_timeout(db_, 5000);
}

Database::~Database() { sqlite3_close(db_); }

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown";
        // SQLite allocated the message, so it must be freed with sqlite3_free, after the copy.
        sqlite3_free(err);
        throw Error("exec: " + msg);
    }
}

}  // namespace refbackend::sql
