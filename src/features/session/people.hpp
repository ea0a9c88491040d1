#pragma once
// The signed-in user's profile as Google's People API tells it (people/me).
#include <expected>
#include <string>
#include <string_view>

#include "services/profile/user_profile.hpp"
#include "platform/context.hpp"

namespace tarnwick::features::session {

inline constexpr std::string_view kDefaultPeopleUrl = "https://people.googleapis.com/v1/people/me";
inline constexpr std::string_view kPersonFields = "names,emailAddresses,photos,locales";

// TARNWICK_GOOGLE_PEOPLE_URL, else Google's people/me.
std::string people_url(const platform::Env& env);

// GET people/me with the access token; nothing is stored.
std::expected<services::profile::UserProfile, std::string> fetch_profile(platform::Context& ctx, std::string_view access_token);

// The profile in a People API answer, or the text naming what it lacks.
std::expected<services::profile::UserProfile, std::string> read_person(const Json& person);

}  // namespace tarnwick::features::session
