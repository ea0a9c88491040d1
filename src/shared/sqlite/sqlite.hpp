#pragma once
// A thin RAII layer over SQLite, the one the program's offline queue and the reference backend share. Every
// value reaches SQL through a bound parameter of a prepared statement; the only SQL text run without
// parameters is fixed schema and pragmas.
//
// Failures throw Error, which keeps SQLite's result code so that a caller can tell a file that is not a
// database (or a damaged one) from a busy or full disk. Callers catch it where they turn failures into their
// own results.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarnwick::sql {

struct Error : std::runtime_error {
    Error(int result_code, const std::string& what) : std::runtime_error(what), code(result_code) {}
    int code;  // SQLite's extended result code
    // The file is not a database, or its content is damaged.
    bool corrupt() const { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t v);
    Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, unsigned v) { return bind(index, static_cast<std::int64_t>(v)); }
    Statement& bind(int index, double v);
    Statement& bind(int index, std::string_view v);
    Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Statement& bind(int index, std::nullopt_t);
    template <class T>
    Statement& bind(int index, const std::optional<T>& v) {
        return v ? bind(index, *v) : bind(index, std::nullopt);
    }
    // Binds every argument in order, starting at parameter 1.
    template <class... Args>
    Statement& bind_all(const Args&... args) {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Advances to the next row; false at the end.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    bool is_null(int col) const;
    std::int64_t integer(int col) const;
    double real(int col) const;
    std::string text(int col) const;
    std::optional<std::int64_t> opt_integer(int col) const;
    std::optional<double> opt_real(int col) const;
    std::optional<std::string> opt_text(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// How a file is opened for reading and writing.
struct OpenMode {
    bool create = false;           // make the file when it is missing (else a missing file fails)
    bool follow_symlinks = false;  // open the file a symbolic link names (else a link is refused)
};

class Database {
public:
    // By default an existing file only, never through a symbolic link: the offline queue checks and makes
    // its file itself, and a link at its name must not lead elsewhere.
    explicit Database(const std::filesystem::path& file, OpenMode mode = {});
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&&) = delete;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    // Runs fixed SQL text without parameters (schema and pragmas only).
    void exec(const char* sql);
    std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    // Closing a damaged database must not write to it: no checkpoint of its write-ahead log on close, and the
    // log is kept, so that both can be moved aside as they are.
    void leave_untouched_on_close();

private:
    sqlite3* db_ = nullptr;
};

// Runs fn inside BEGIN IMMEDIATE ... COMMIT; rolls back when fn throws.
template <typename F>
auto transaction(Database& db, F fn) {
    db.exec("BEGIN IMMEDIATE");
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            db.exec("COMMIT");
        } else {
            auto result = fn();
            db.exec("COMMIT");
            return result;
        }
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (const Error&) {  // already rolled back by SQLite itself
        }
        throw;
    }
}

}  // namespace tarnwick::sql
