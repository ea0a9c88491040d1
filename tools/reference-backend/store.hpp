#pragma once
// Everything the backend keeps, in one SQLite file. Secrets handed out (sign-in codes, Google-like tokens)
// are stored only as SHA-256 hashes. Methods are serialised by one mutex; each is short.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sqlite.hpp"

namespace refbackend {

struct User {
    std::string id;
    std::string email;
    std::string name;
    std::optional<std::string> picture;
    bool verified_email = true;
    std::optional<std::string> locale;
};

struct SignInRequest {
    std::string redirect_uri;
    std::string code_challenge;
    std::int64_t expires_at = 0;
    bool used = false;
};

struct AuthCode {
    std::string state_hash;
    std::string user_id;
    std::string redirect_uri;
    std::string code_challenge;
    std::int64_t expires_at = 0;
    bool used = false;
};

struct Category {
    std::int64_t id = 0;
    std::string user_id;
    std::string name;
    std::optional<std::string> color;
    std::int64_t sort_order = 0;
    std::string category_type;
    std::optional<std::string> unit;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
};

struct Record {
    std::int64_t id = 0;
    std::string user_id;
    std::string action;
    std::optional<std::int64_t> category_id;
    std::string memo;
    std::optional<std::string> slack_user_id;
    std::optional<double> value;
    std::int64_t at = 0;  // the moment of the action, Unix seconds
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    // Filled from the record's category when reading.
    std::optional<std::string> category_name;
    std::optional<std::string> category_type;
    std::optional<std::string> unit;
    std::optional<std::string> category_color;
};

class Store {
public:
    explicit Store(const std::filesystem::path& file);

    void upsert_user(const User& user, std::int64_t now);
    std::optional<User> find_user(const std::string& id);

    struct Admission {
        bool added = false;
        std::int64_t retry_at = 0;  // when not added: when the first open request expires
    };
    // Removes the sign-in requests and codes that have expired by `now`, then adds the request unless `max_open`
    // requests (used or not) are still open.
    Admission add_sign_in_request(const std::string& state_hash, const SignInRequest& request, std::int64_t now,
                                  std::size_t max_open);
    std::optional<SignInRequest> find_sign_in_request(const std::string& state_hash);
    // Marks the request used; false when it was unknown or already used.
    bool use_sign_in_request(const std::string& state_hash);

    void add_code(const std::string& code_hash, const AuthCode& code);
    // Returns the code as it was and marks it used, so that it can never be redeemed twice.
    std::optional<AuthCode> take_code(const std::string& code_hash);

    void add_refresh_token(const std::string& token_hash, const std::string& user_id, std::int64_t now);
    // The owner of a refresh token that has not been revoked.
    std::optional<std::string> refresh_token_owner(const std::string& token_hash);
    void add_access_token(const std::string& token_hash, const std::string& user_id, const std::string& refresh_hash,
                          std::int64_t expires_at);
    // The owner of an access token that is neither revoked nor expired.
    std::optional<std::string> access_token_owner(const std::string& token_hash, std::int64_t now);
    // Revokes a refresh token (with the access tokens made from it) or a single access token.
    bool revoke_token(const std::string& token_hash);

    std::int64_t add_event(const std::string& user_id, const std::string& event_type, const std::string& timestamp,
                           const std::string& client_info_json, std::int64_t now);

    std::vector<Category> categories(const std::string& user_id);
    std::optional<Category> find_category(const std::string& user_id, std::int64_t id);
    Category create_category(const Category& c);
    std::optional<Category> update_category(const Category& c);
    // Records of the category stay and lose their category.
    bool delete_category(const std::string& user_id, std::int64_t id);

    Record create_record(const Record& r);
    std::optional<Record> find_record(const std::string& user_id, std::int64_t id);
    std::optional<Record> update_record(const Record& r);
    bool delete_record(const std::string& user_id, std::int64_t id);
    // Records with from <= at < to, in time order.
    std::vector<Record> records_between(const std::string& user_id, std::int64_t from, std::int64_t to);
    // The user's latest record of a timed action ("in", "break", "back", "out").
    std::optional<Record> latest_timed_record(const std::string& user_id);

private:
    std::optional<Category> find_category_locked(const std::string& user_id, std::int64_t id);
    std::optional<Record> find_record_locked(const std::string& user_id, std::int64_t id);

    std::mutex mutex_;
    sql::Database db_;
};

}  // namespace refbackend
