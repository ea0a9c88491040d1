#pragma once
// The requests that read and write the user's account records at the authentication backend. Each one
// first takes the sign-in configuration (the backend's base URL) and the Google token set, and carries the
// Google access token as its bearer token: the backend identifies the user by it. The account, session and
// connectivity commands share them.
#include <expected>
#include <string>
#include <string_view>

#include "platform/context.hpp"
#include "services/profile/user_profile.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::services::account {

// The account requests log under the sign-in commands' target, where people have always looked for them.
inline constexpr std::string_view kLogTarget = "quorvel_lib::features::oauth::commands";

// The sign-in configuration's api_base_url and the Google access token, or the text the request fails with.
struct Prepared {
    std::string base_url;
    std::string access_token;
};
std::expected<Prepared, std::string> prepare(platform::Context& ctx);

// The backend's base URL of the sign-in configuration, or the text a command fails with.
std::expected<std::string, std::string> configured_base_url(platform::Context& ctx);

// POST "api/v1/users" with the user record, stamped with the current time.
std::expected<void, std::string> save_user(platform::Context& ctx, const profile::UserProfile& user);
// POST "api/v1/events" with one sign-in history event.
std::expected<void, std::string> log_event(platform::Context& ctx, std::string_view user_id, std::string_view event_type);

// "api/v1/users/{id}" with the id as one percent-encoded segment: it can add neither a segment nor a query.
std::string user_path(std::string_view user_id);

// The body of POST "api/v1/users": the profile and when it was sent.
struct UserBody {
    std::string id;
    std::string email;
    std::string name;
    std::optional<std::string> picture;
    bool verified_email = false;
    std::optional<std::string> locale;
    std::string updated_at;
};
constexpr auto describe(json::Of<UserBody>) {
    using R = UserBody;
    return json::record<R>("UserBody", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("email", &R::email),
                           json::field("name", &R::name),
                           json::field("picture", &R::picture),
                           json::field("verified_email", &R::verified_email),
                           json::field("locale", &R::locale),
                           json::field("updated_at", &R::updated_at));
}

}  // namespace tarnwick::services::account
