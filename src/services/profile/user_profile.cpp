/*
 * Turns the backend's user record into the cached form and moves that form in and out of the
 * secure store as JSON under one key.
 */
#include "services/profile/user_profile.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/try.hpp"

namespace tarnwick::services::profile {

// Matched by position: the order must follow the members of UserProfile, and two swapped strings
// would still compile.
UserProfile from_backend(const api::UserProfile& u) { return {u.id, u.email, u.name, u.picture, u.verified_email, u.locale}; }

std::expected<std::optional<UserProfile>, std::string> load_cached(secure_storage::Store& store) {
    auto value = TRY(store.get_value(secure_storage::keys::kGoogleUserProfile));
    // An absent key is a normal result, not an error.
    if (!value) return std::optional<UserProfile>{};
    return std::optional<UserProfile>{TRY(json::read<UserProfile>(*value))};
}

secure_storage::Status save_cached(secure_storage::Store& store, const UserProfile& profile) {
    return store.set_json(secure_storage::keys::kGoogleUserProfile, json::write(profile));
}

}  // namespace tarnwick::services::profile
