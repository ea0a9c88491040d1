/*
 * Defines what the session commands take and answer, each type paired with a describe() that gives
 * its JSON form. The member names in describe() are what the UI sees, so a C++ member can be
 * renamed freely but its text cannot. restored() and login_required() build the two answers of a
 * restore.
 */
#pragma once
// The records of the session commands: the one argument and what they answer.
#include <cstdint>
#include <optional>
#include <string>

#include "services/profile/user_profile.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::session {

struct AccessTokenArgs {
    std::string access_token;
};
// The argument is named in camel case, unlike the answers below, which use snake case.
constexpr auto describe(json::Of<AccessTokenArgs>) {
    using R = AccessTokenArgs;
    return json::record<R>("AccessTokenArgs", json::Absent::left_out,
                           json::field("accessToken", &R::access_token));
}

// restored() sets success and a profile; login_required() sets requires_login and no profile. The
// two flags are thus opposites in what the commands answer.
struct SessionRestoreResult {
    bool success = false;
    bool requires_login = false;
    std::string message;
    std::optional<services::profile::UserProfile> user_profile;
};
constexpr auto describe(json::Of<SessionRestoreResult>) {
    using R = SessionRestoreResult;
    return json::record<R>("SessionRestoreResult", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("requires_login", &R::requires_login),
                           json::field("message", &R::message),
                           json::field("user_profile", &R::user_profile));
}

// The session commands answer NotLoggedIn, LoggedIn and TokenExpired.
enum class LoginState { NotLoggedIn, LoggingIn, LoggedIn, TokenExpired, Error };
constexpr auto describe(json::Of<LoginState>) {
    using enum LoginState;
    // The JSON type is called LoginStatus although the enum is LoginState. The last argument marks
    // Error as the name that carries a text.
    return json::names<LoginState>("LoginStatus", {{NotLoggedIn, "NotLoggedIn"},
                                                   {LoggingIn, "LoggingIn"},
                                                   {LoggedIn, "LoggedIn"},
                                                   {TokenExpired, "TokenExpired"},
                                                   {Error, "Error", true}});
}
// "LoggedIn", or {"Error": text} (which no command answers today).
using LoginStatus = json::Tagged<LoginState>;

// Without a token set the times are empty. Otherwise remaining_seconds is 0 or negative once
// expired, when requires_reauth is true, and error_message may hold a mere warning.
struct DetailedLoginStatus {
    LoginStatus status;
    bool requires_reauth = false;
    std::optional<std::string> token_expires_at;
    std::optional<std::int64_t> remaining_seconds;
    std::optional<std::string> last_refresh_attempt;
    std::optional<std::string> error_message;
};
constexpr auto describe(json::Of<DetailedLoginStatus>) {
    using R = DetailedLoginStatus;
    return json::record<R>("DetailedLoginStatus", json::Absent::null,
                           json::field("status", &R::status),
                           json::field("requires_reauth", &R::requires_reauth),
                           json::field("token_expires_at", &R::token_expires_at),
                           json::field("remaining_seconds", &R::remaining_seconds),
                           json::field("last_refresh_attempt", &R::last_refresh_attempt),
                           json::field("error_message", &R::error_message));
}

SessionRestoreResult restored(const services::profile::UserProfile& profile);
SessionRestoreResult login_required();

}  // namespace tarnwick::features::session
