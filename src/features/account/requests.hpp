#pragma once
// The requests that read and write the user's account records at the authentication backend. Each one
// first takes the sign-in configuration (the backend's base URL) and the Google token set, and carries the
// Google access token as its bearer token: the backend identifies the user by it.
#include <expected>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"
#include "services/profile/user_profile.hpp"
#include "platform/context.hpp"

namespace tarnwick::features::account {

inline constexpr std::string_view kLogTarget = "quorvel_lib::features::oauth::commands";
inline constexpr std::string_view kNoConfig = "OAuth設定が見つかりません";
inline constexpr std::string_view kNoAccessToken = "アクセストークンが見つかりません";

// The sign-in configuration's api_base_url and the Google access token, or the text the request fails with.
struct Prepared {
    std::string base_url;
    std::string access_token;
};
std::expected<Prepared, std::string> prepare(platform::Context& ctx);

// The backend's base URL of the sign-in configuration, or the text a command fails with.
std::expected<std::string, std::string> configured_base_url(platform::Context& ctx);

// POST "api/v1/users" with the user record, stamped with the current time.
std::expected<void, std::string> save_user(platform::Context& ctx, const services::profile::UserProfile& user);
// POST "api/v1/events" with one sign-in history event.
std::expected<void, std::string> log_event(platform::Context& ctx, std::string_view user_id, std::string_view event_type);

// "api/v1/users/{id}" with the id as one percent-encoded segment: it can add neither a segment nor a query.
std::string user_path(std::string_view user_id);

}  // namespace tarnwick::features::account
