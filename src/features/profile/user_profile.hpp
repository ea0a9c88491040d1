#pragma once
// The signed-in user's profile as the program caches it under "google_user_profile" and sends it to the
// backend: id, email and name required, picture and locale optional, verified_email required.
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "shared/json/strict_json.hpp"

namespace tarnwick::features::profile {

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

}  // namespace tarnwick::features::profile
