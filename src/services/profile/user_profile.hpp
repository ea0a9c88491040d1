#pragma once
// The signed-in user's profile as the program caches it (keys::kGoogleUserProfile), hands it to the UI and
// sends it to the backend: id, email and name required, picture and locale optional (written as null),
// verified_email required.
#include <expected>
#include <optional>
#include <string>

#include "shared/api_client/api_client.hpp"
#include "shared/json/fields.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::services::profile {

struct UserProfile {
    std::string id;
    std::string email;
    std::string name;
    std::optional<std::string> picture;
    bool verified_email = false;
    std::optional<std::string> locale;
};
constexpr auto describe(json::Of<UserProfile>) {
    using R = UserProfile;
    return json::record<R>("UserProfile", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("email", &R::email),
                           json::field("name", &R::name),
                           json::field("picture", &R::picture),
                           json::field("verified_email", &R::verified_email),
                           json::field("locale", &R::locale));
}

// The user record of a sign-in or refresh answer.
UserProfile from_backend(const api::UserProfile& u);

// The cached profile: none when the key is absent; the store's error or the reader's text (a value that is
// not a UserProfile) as the error.
std::expected<std::optional<UserProfile>, std::string> load_cached(secure_storage::Store& store);
// Caches the profile.
secure_storage::Status save_cached(secure_storage::Store& store, const UserProfile& profile);

}  // namespace tarnwick::services::profile
