#pragma once
// The signed-in user's profile as the program caches it under "google_user_profile" and sends it to the
// backend: id, email and name required, picture and locale optional, verified_email required.
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/json/strict_json.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::services::profile {

inline constexpr std::string_view kStoreKey = "google_user_profile";

struct UserProfile {
    std::string id;
    std::string email;
    std::string name;
    std::optional<std::string> picture;
    bool verified_email = false;
    std::optional<std::string> locale;
};

UserProfile read_user_profile(json_read::ObjectReader& r);
// Every member, absent optional ones as null.
Json to_json(const UserProfile& p);
// The user record of a sign-in or refresh answer.
UserProfile from_backend(const api::UserProfile& u);

// The cached profile: none when the key is absent; the store's error or the reader's text (a value that is
// not a UserProfile) as the error.
std::expected<std::optional<UserProfile>, std::string> load_cached(secure_storage::Store& store);

}  // namespace tarnwick::services::profile
