#include "services/profile/user_profile.hpp"

#include "shared/json/write.hpp"

namespace tarnwick::services::profile {

UserProfile read_user_profile(json_read::ObjectReader& r) {
    UserProfile p;
    p.id = r.required<std::string>("id");
    p.email = r.required<std::string>("email");
    p.name = r.required<std::string>("name");
    p.picture = r.optional<std::string>("picture");
    p.verified_email = r.required<bool>("verified_email");
    p.locale = r.optional<std::string>("locale");
    return p;
}

Json to_json(const UserProfile& p) {
    Json j = Json::object();
    j["id"] = p.id;
    j["email"] = p.email;
    j["name"] = p.name;
    j["picture"] = json_write::or_null(p.picture);
    j["verified_email"] = p.verified_email;
    j["locale"] = json_write::or_null(p.locale);
    return j;
}

UserProfile from_backend(const api::UserProfile& u) {
    return {u.id, u.email, u.name, u.picture, u.verified_email, u.locale};
}

std::expected<std::optional<UserProfile>, std::string> load_cached(secure_storage::Store& store) {
    auto value = store.get_value(std::string(kStoreKey));
    if (!value) return std::unexpected(value.error());
    if (!*value) return std::optional<UserProfile>{};
    auto profile = json_read::read_record(**value, "UserProfile", read_user_profile);
    if (!profile) return std::unexpected(profile.error());
    return std::optional<UserProfile>{std::move(*profile)};
}

}  // namespace tarnwick::services::profile
