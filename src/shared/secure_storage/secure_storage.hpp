#pragma once
// The program's only persistent key-value store: one JSON object in
// "<home>/Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json", readable by its owner only.
//
// Every command opens its own handle, reads or changes a few keys and drops it. A handle caches the key map
// it last read or wrote; reads may come from that cache. Every change, though, is a read-modify-write that
// starts from the file's current content and is serialised with all other changes, in this process and in
// others (an advisory lock on "tarnwick-secure.json.lock" beside the store), so no two writers lose each
// other's keys, and the file is replaced atomically, so a crash never leaves half of it behind.
//
// The store trusts only what its owner controls: a store directory of another user is refused, one of ours
// that others may write is narrowed to 0700, and the file is read only when it is a regular file (never a
// symbolic link, FIFO or device) of at most 1 MiB, parsed with a bound on nesting depth.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "generated/product.hpp"
#include "platform/env.hpp"
#include "platform/json.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::secure_storage {

template <typename T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

// A token set as kept under a key prefix ("google"): {prefix}_access_token, _refresh_token, _expires_at,
// _token_type, _scope.
struct TokenSet {
    std::string access_token;
    std::optional<std::string> refresh_token;
    rfc3339::Instant expires_at;
    std::string token_type;
    std::string scope;
};

inline constexpr std::string_view kAppIdentifier = product::kIdentifier;
inline constexpr std::string_view kStoreName = "tarnwick-secure";

// Writes a file of the program's own (a configuration file) the way the store writes itself: owner-only,
// in a directory of the owner's, replaced atomically. The error is the operating system's text.
Status replace_private_file(const std::filesystem::path& file, const std::string& text);

// <home>/Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json
std::filesystem::path store_file_path(const platform::Env& env);

class Store {
public:
    // Creates the store directory (owner-only) when it is missing; never fails.
    static Store open(const platform::Env& env);
    static Store open_file(std::filesystem::path file);

    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;
    ~Store();

    const std::filesystem::path& path() const;

    // No value when the key is absent or does not hold a JSON string.
    Result<std::optional<std::string>> get_string(const std::string& key);
    Status set_string(const std::string& key, const std::string& value);
    // Absent keys are not an error; the file is rewritten either way.
    Status remove(const std::string& key);

    // The stored JSON value as is, or no value when absent.
    Result<std::optional<Json>> get_value(const std::string& key);

    // The stored value converted to T with nlohmann's from_json; a stored null or a value of the wrong shape is
    // a conversion error, not an absent value.
    template <typename T>
    Result<std::optional<T>> get_json(const std::string& key) {
        auto value = get_value(key);
        if (!value) return std::unexpected(value.error());
        if (!*value) return std::optional<T>{};
        try {
            return std::optional<T>{(*value)->template get<T>()};
        } catch (const std::exception& e) {
            return std::unexpected(conversion_error(key, e.what()));
        }
    }

    template <typename T>
    Status set_json(const std::string& key, const T& record) {
        Json value;
        try {
            value = Json(record);
        } catch (const std::exception& e) {
            return std::unexpected(serialisation_error(key, e.what()));
        }
        return set_value(key, std::move(value));
    }

    Status save_token_set(const std::string& prefix, const TokenSet& set);
    // No value when "{prefix}_access_token" is absent.
    Result<std::optional<TokenSet>> load_token_set(const std::string& prefix);
    Status clear_token_set(const std::string& prefix);

private:
    struct State;
    friend struct StoreAccess;
    explicit Store(std::filesystem::path file);
    Status set_value(const std::string& key, Json value);
    static std::string conversion_error(const std::string& key, const std::string& what);
    static std::string serialisation_error(const std::string& key, const std::string& what);

    std::unique_ptr<State> state_;
};

}  // namespace tarnwick::secure_storage
