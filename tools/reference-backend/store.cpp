/*
 * Keeps users, sign-in state, tokens, events, categories and records in one SQLite connection,
 * turning rows into the plain structs of the header and back. Sign-in data moves through it in
 * stages: a request is stored and marked used, a code is stored and taken, then tokens are added,
 * looked up by hash and revoked. Public methods take the mutex and hold it until they return, so a
 * write and the change count or row id read after it belong together. Helpers ending in _locked
 * take no lock, which lets a writing method re-read its row. Category and record queries also
 * filter by user id, so another user's row looks the same as a missing one.
 */
#include "store.hpp"

namespace refbackend {

namespace {

constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL,
    name TEXT NOT NULL,
    picture TEXT,
    verified_email INTEGER NOT NULL,
    locale TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sign_in_requests (
    state_hash TEXT PRIMARY KEY,
    redirect_uri TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS auth_codes (
    code_hash TEXT PRIMARY KEY,
    state_hash TEXT NOT NULL,
    user_id TEXT NOT NULL REFERENCES users(id),
    redirect_uri TEXT NOT NULL,
    code_challenge TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS google_refresh_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    created_at INTEGER NOT NULL,
    revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS google_access_tokens (
    token_hash TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    refresh_hash TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    revoked INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT NOT NULL,
    event_type TEXT NOT NULL,
    timestamp TEXT NOT NULL,
    client_info TEXT NOT NULL,
    received_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT NOT NULL,
    name TEXT NOT NULL,
    color TEXT,
    sort_order INTEGER NOT NULL,
    category_type TEXT NOT NULL,
    unit TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS categories_by_user ON categories(user_id, sort_order, id);
CREATE TABLE IF NOT EXISTS records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT NOT NULL,
    action TEXT NOT NULL,
    category_id INTEGER REFERENCES categories(id) ON DELETE SET NULL,
    memo TEXT NOT NULL,
    slack_user_id TEXT,
    value REAL,
    at INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS records_by_user_time ON records(user_id, at, id);
)sql";

// The order is a contract with read_category, which reads by position: a column added or moved
// here must be moved there too.
constexpr const char* kCategoryColumns =
    "id, user_id, name, color, sort_order, category_type, unit, created_at, updated_at";

Category read_category(const sql::Statement& s) {
    return Category{s.integer(0), s.text(1),    s.text(2),    s.opt_text(3), s.integer(4),
                    s.text(5),    s.opt_text(6), s.integer(7), s.integer(8)};
}

// The LEFT JOIN keeps records that have no category; an inner join would drop them from each
// lookup and list. The text ends in a space because callers append their WHERE clause directly.
constexpr const char* kRecordSelect =
    "SELECT r.id, r.user_id, r.action, r.category_id, r.memo, r.slack_user_id, r.value, r.at, r.created_at, "
    "r.updated_at, c.name, c.category_type, c.unit, c.color FROM records r LEFT JOIN categories c "
    "ON c.id = r.category_id ";

// Positions follow kRecordSelect: 0 to 9 come from records, 10 to 13 from the joined category. The
// last four are NULL when the record has no category, hence the optional reads.
Record read_record(const sql::Statement& s) {
    Record r;
    r.id = s.integer(0);
    r.user_id = s.text(1);
    r.action = s.text(2);
    r.category_id = s.opt_integer(3);
    r.memo = s.text(4);
    r.slack_user_id = s.opt_text(5);
    r.value = s.opt_real(6);
    r.at = s.integer(7);
    r.created_at = s.integer(8);
    r.updated_at = s.integer(9);
    r.category_name = s.opt_text(10);
    r.category_type = s.opt_text(11);
    r.unit = s.opt_text(12);
    r.category_color = s.opt_text(13);
    return r;
}

}  // namespace

// No lock is needed here, since no other thread can have the object before its constructor ends.
Store::Store(const std::filesystem::path& file) : db_(file) { db_.exec(kSchema); }

// A first sign-in inserts the row with now in both time columns, as ?7 is bound twice. For a known
// id the conflict branch overwrites the profile and updated_at but leaves created_at alone. The
// row is updated in place, not replaced, so codes and tokens that reference it stay valid.
void Store::upsert_user(const User& u, std::int64_t now) {
    std::lock_guard lock(mutex_);
    db_.prepare(
           "INSERT INTO users (id, email, name, picture, verified_email, locale, created_at, updated_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7) ON CONFLICT(id) DO UPDATE SET email = excluded.email, "
           "name = excluded.name, picture = excluded.picture, verified_email = excluded.verified_email, "
           "locale = excluded.locale, updated_at = excluded.updated_at")
        .bind_all(u.id, u.email, u.name, u.picture, u.verified_email ? 1 : 0, u.locale, now)
        .run();
}

std::optional<User> Store::find_user(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT id, email, name, picture, verified_email, locale FROM users WHERE id = ?1");
    s.bind_all(id);
    if (!s.step()) return std::nullopt;
    return User{s.text(0), s.text(1), s.text(2), s.opt_text(3), s.integer(4) != 0, s.opt_text(5)};
}

Store::Admission Store::add_sign_in_request(const std::string& state_hash, const SignInRequest& r, std::int64_t now,
                                            std::size_t max_open) {
    std::lock_guard lock(mutex_);
    // Nothing expired can be used again: an expired request shows the page's "expired" answer either way, an
    // expired code is refused as unknown instead of as expired.
    db_.prepare("DELETE FROM sign_in_requests WHERE expires_at <= ?1").bind_all(now).run();
    db_.prepare("DELETE FROM auth_codes WHERE expires_at <= ?1").bind_all(now).run();
    // Counted after the deletions, so expired requests take up no room. With max_open 2 and
    // requests expiring at 160 and 200, a call at 100 is turned away with retry_at 160; a call at
    // 160 first deletes that row, counts 1 and is admitted.
    auto open = db_.prepare("SELECT COUNT(*), MIN(expires_at) FROM sign_in_requests");
    // An aggregate without GROUP BY yields exactly one row even for an empty table, so the result
    // of step needs no test.
    open.step();
    if (open.integer(0) >= static_cast<std::int64_t>(max_open)) return {false, open.integer(1)};
    db_.prepare("INSERT INTO sign_in_requests (state_hash, redirect_uri, code_challenge, expires_at) "
                "VALUES (?1, ?2, ?3, ?4)")
        .bind_all(state_hash, r.redirect_uri, r.code_challenge, r.expires_at)
        .run();
    return {true, 0};
}

std::optional<SignInRequest> Store::find_sign_in_request(const std::string& state_hash) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(
        "SELECT redirect_uri, code_challenge, expires_at, used FROM sign_in_requests WHERE state_hash = ?1");
    s.bind_all(state_hash);
    if (!s.step()) return std::nullopt;
    return SignInRequest{s.text(0), s.text(1), s.integer(2), s.integer(3) != 0};
}

bool Store::use_sign_in_request(const std::string& state_hash) {
    std::lock_guard lock(mutex_);
    // The test for used = 0 sits inside the UPDATE, so checking and marking are one step: of two
    // calls for the same state the first changes one row, the second none. Expiry is not looked at
    // here.
    db_.prepare("UPDATE sign_in_requests SET used = 1 WHERE state_hash = ?1 AND used = 0").bind_all(state_hash).run();
    return db_.changes() == 1;
}

void Store::add_code(const std::string& code_hash, const AuthCode& c) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO auth_codes (code_hash, state_hash, user_id, redirect_uri, code_challenge, expires_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(code_hash, c.state_hash, c.user_id, c.redirect_uri, c.code_challenge, c.expires_at)
        .run();
}

// A code taken before is still returned, with used set to true, and so is an expired one that has
// not been deleted yet. The caller has to look at used and expires_at before honouring it; an
// empty result means only that the hash is unknown.
std::optional<AuthCode> Store::take_code(const std::string& code_hash) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT state_hash, user_id, redirect_uri, code_challenge, expires_at, used "
                         "FROM auth_codes WHERE code_hash = ?1");
    s.bind_all(code_hash);
    if (!s.step()) return std::nullopt;
    // Copied out before the UPDATE, so used tells whether an earlier call took the code, not that
    // this one did.
    AuthCode c{s.text(0), s.text(1), s.text(2), s.text(3), s.integer(4), s.integer(5) != 0};
    db_.prepare("UPDATE auth_codes SET used = 1 WHERE code_hash = ?1").bind_all(code_hash).run();
    return c;
}

// The user must already be stored, as the foreign key on user_id rejects an unknown one.
void Store::add_refresh_token(const std::string& token_hash, const std::string& user_id, std::int64_t now) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO google_refresh_tokens (token_hash, user_id, created_at) VALUES (?1, ?2, ?3)")
        .bind_all(token_hash, user_id, now)
        .run();
}

std::optional<std::string> Store::refresh_token_owner(const std::string& token_hash) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT user_id FROM google_refresh_tokens WHERE token_hash = ?1 AND revoked = 0");
    s.bind_all(token_hash);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

void Store::add_access_token(const std::string& token_hash, const std::string& user_id,
                             const std::string& refresh_hash, std::int64_t expires_at) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO google_access_tokens (token_hash, user_id, refresh_hash, expires_at) "
                "VALUES (?1, ?2, ?3, ?4)")
        .bind_all(token_hash, user_id, refresh_hash, expires_at)
        .run();
}

// A token ends at the very second of expires_at: one with 500 is accepted at 499 and refused at
// 500. Unknown, revoked and expired tokens all give the same empty result.
std::optional<std::string> Store::access_token_owner(const std::string& token_hash, std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare("SELECT user_id FROM google_access_tokens WHERE token_hash = ?1 AND revoked = 0 "
                         "AND expires_at > ?2");
    s.bind_all(token_hash, now);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

bool Store::revoke_token(const std::string& token_hash) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE google_refresh_tokens SET revoked = 1 WHERE token_hash = ?1").bind_all(token_hash).run();
    // Saved now because the next UPDATE overwrites the change count.
    int refresh = db_.changes();
    db_.prepare("UPDATE google_access_tokens SET revoked = 1 WHERE token_hash = ?1 OR refresh_hash = ?1")
        .bind_all(token_hash)
        .run();
    // A refresh token with two access tokens gives 1 + 2, a lone access token 0 + 1, an unknown
    // hash 0. Rows already revoked still match and count, so revoking again also returns true.
    return refresh + db_.changes() > 0;
}

std::int64_t Store::add_event(const std::string& user_id, const std::string& event_type, const std::string& timestamp,
                              const std::string& client_info_json, std::int64_t now) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO events (user_id, event_type, timestamp, client_info, received_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind_all(user_id, event_type, timestamp, client_info_json, now)
        .run();
    // The id belongs to the connection's latest insert, so it must be read before the lock is
    // released.
    return db_.last_insert_id();
}

std::vector<Category> Store::categories(const std::string& user_id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string("SELECT ") + kCategoryColumns +
                         " FROM categories WHERE user_id = ?1 ORDER BY sort_order, id");
    s.bind_all(user_id);
    std::vector<Category> out;
    while (s.step()) out.push_back(read_category(s));
    return out;
}

// The caller must hold mutex_. Methods that already hold it use this instead of find_category,
// which would lock the same non-recursive mutex a second time.
std::optional<Category> Store::find_category_locked(const std::string& user_id, std::int64_t id) {
    auto s = db_.prepare(std::string("SELECT ") + kCategoryColumns + " FROM categories WHERE id = ?1 AND user_id = ?2");
    s.bind_all(id, user_id);
    if (!s.step()) return std::nullopt;
    return read_category(s);
}

std::optional<Category> Store::find_category(const std::string& user_id, std::int64_t id) {
    std::lock_guard lock(mutex_);
    return find_category_locked(user_id, id);
}

Category Store::create_category(const Category& c) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO categories (user_id, name, color, sort_order, category_type, unit, created_at, "
                "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind_all(c.user_id, c.name, c.color, c.sort_order, c.category_type, c.unit, c.created_at, c.updated_at)
        .run();
    // Reading the row back supplies the id SQLite assigned; c.id is ignored. The dereference
    // relies on the row having just been inserted for the same user under the same lock.
    return *find_category_locked(c.user_id, db_.last_insert_id());
}

// category_type and created_at are not in the SET list, so values for them in c are ignored and
// the returned row shows the stored ones.
std::optional<Category> Store::update_category(const Category& c) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE categories SET name = ?1, color = ?2, sort_order = ?3, unit = ?4, updated_at = ?5 "
                "WHERE id = ?6 AND user_id = ?7")
        .bind_all(c.name, c.color, c.sort_order, c.unit, c.updated_at, c.id, c.user_id)
        .run();
    // SQLite counts matched rows, even when the new values equal the old, so zero means that no
    // such category exists for this user.
    if (db_.changes() == 0) return std::nullopt;
    return find_category_locked(c.user_id, c.id);
}

bool Store::delete_category(const std::string& user_id, std::int64_t id) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM categories WHERE id = ?1 AND user_id = ?2").bind_all(id, user_id).run();
    // Records that lose their category through the foreign key are not part of SQLite's change
    // count, so this stays 1 however many there were.
    return db_.changes() == 1;
}

std::optional<Record> Store::find_record_locked(const std::string& user_id, std::int64_t id) {
    auto s = db_.prepare(std::string(kRecordSelect) + "WHERE r.id = ?1 AND r.user_id = ?2");
    s.bind_all(id, user_id);
    if (!s.step()) return std::nullopt;
    return read_record(s);
}

// A category_id that is set must exist, or the foreign key rejects the insert; the key does not
// compare the category's user with the record's. The category fields of r are not stored; the
// result gets them from the join.
Record Store::create_record(const Record& r) {
    std::lock_guard lock(mutex_);
    db_.prepare("INSERT INTO records (user_id, action, category_id, memo, slack_user_id, value, at, created_at, "
                "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind_all(r.user_id, r.action, r.category_id, r.memo, r.slack_user_id, r.value, r.at, r.created_at,
                  r.updated_at)
        .run();
    return *find_record_locked(r.user_id, db_.last_insert_id());
}

std::optional<Record> Store::find_record(const std::string& user_id, std::int64_t id) {
    std::lock_guard lock(mutex_);
    return find_record_locked(user_id, id);
}

// Writes each listed field, so an empty category_id or value clears the stored one; callers pass
// the complete record. slack_user_id and created_at keep their stored values.
std::optional<Record> Store::update_record(const Record& r) {
    std::lock_guard lock(mutex_);
    db_.prepare("UPDATE records SET action = ?1, category_id = ?2, memo = ?3, value = ?4, at = ?5, updated_at = ?6 "
                "WHERE id = ?7 AND user_id = ?8")
        .bind_all(r.action, r.category_id, r.memo, r.value, r.at, r.updated_at, r.id, r.user_id)
        .run();
    if (db_.changes() == 0) return std::nullopt;
    return find_record_locked(r.user_id, r.id);
}

bool Store::delete_record(const std::string& user_id, std::int64_t id) {
    std::lock_guard lock(mutex_);
    db_.prepare("DELETE FROM records WHERE id = ?1 AND user_id = ?2").bind_all(id, user_id).run();
    return db_.changes() == 1;
}

// The end is exclusive so that adjoining spans share no record: one at 200 is left out of 100 to
// 200 and found in 200 to 300. Records of the same second come in id order.
std::vector<Record> Store::records_between(const std::string& user_id, std::int64_t from, std::int64_t to) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string(kRecordSelect) +
                         "WHERE r.user_id = ?1 AND r.at >= ?2 AND r.at < ?3 ORDER BY r.at, r.id");
    s.bind_all(user_id, from, to);
    std::vector<Record> out;
    while (s.step()) out.push_back(read_record(s));
    return out;
}

// Latest goes by the time of the action, not by when it was entered: a record added afterwards
// with an earlier time does not win. At equal times the higher id does, so "in" with id 5 and
// "break" with id 6, both at 100, give the break. Other actions are skipped.
std::optional<Record> Store::latest_timed_record(const std::string& user_id) {
    std::lock_guard lock(mutex_);
    auto s = db_.prepare(std::string(kRecordSelect) +
                         "WHERE r.user_id = ?1 AND r.action IN ('in', 'break', 'back', 'out') "
                         "ORDER BY r.at DESC, r.id DESC LIMIT 1");
    s.bind_all(user_id);
    if (!s.step()) return std::nullopt;
    return read_record(s);
}

}  // namespace refbackend
