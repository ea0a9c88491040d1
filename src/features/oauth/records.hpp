#pragma once
// The records of sign-in and its configuration: the commands' arguments, what they answer, the events they
// emit and the backend's answer to the start of a sign-in.
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "services/oauth_config/config.hpp"
#include "services/profile/user_profile.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::oauth {

// --- arguments -----------------------------------------------------------------------------------------------

struct ConfigArgs {
    services::oauth_config::OAuthConfig config;
};
constexpr auto describe(json::Of<ConfigArgs>) {
    using R = ConfigArgs;
    return json::record<R>("ConfigArgs", json::Absent::left_out,
                           json::field("config", &R::config));
}

struct CallbackArgs {
    std::string code;
    std::string state;
};
constexpr auto describe(json::Of<CallbackArgs>) {
    using R = CallbackArgs;
    return json::record<R>("CallbackArgs", json::Absent::left_out,
                           json::field("code", &R::code),
                           json::field("state", &R::state));
}

// --- answers -------------------------------------------------------------------------------------------------

struct ApiConfigStatus {
    bool api_available = false;
    std::string config_source;
    std::string message;
};
constexpr auto describe(json::Of<ApiConfigStatus>) {
    using R = ApiConfigStatus;
    return json::record<R>("ApiConfigStatus", json::Absent::null,
                           json::field("api_available", &R::api_available),
                           json::field("config_source", &R::config_source),
                           json::field("message", &R::message));
}

struct ConfigDetails {
    bool api_server_healthy = false;
    bool config_available = false;
    std::string config_source;
    std::optional<std::string> api_base_url;
    bool test_mode = false;
};
constexpr auto describe(json::Of<ConfigDetails>) {
    using R = ConfigDetails;
    return json::record<R>("ConfigDetails", json::Absent::null,
                           json::field("api_server_healthy", &R::api_server_healthy),
                           json::field("config_available", &R::config_available),
                           json::field("config_source", &R::config_source),
                           json::field("api_base_url", &R::api_base_url),
                           json::field("test_mode", &R::test_mode));
}

struct LoginResponse {
    bool success = true;
    std::string message;
    std::optional<std::string> auth_url;
};
constexpr auto describe(json::Of<LoginResponse>) {
    using R = LoginResponse;
    return json::record<R>("LoginResponse", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("message", &R::message),
                           json::field("auth_url", &R::auth_url));
}

// --- events --------------------------------------------------------------------------------------------------

// "auth-error"
struct AuthErrorEvent {
    std::string error;
    std::string details;
};
constexpr auto describe(json::Of<AuthErrorEvent>) {
    using R = AuthErrorEvent;
    return json::record<R>("AuthErrorEvent", json::Absent::null,
                           json::field("error", &R::error),
                           json::field("details", &R::details));
}

// "auth-success": the user is null when the backend sent none.
struct AuthSuccessEvent {
    std::optional<services::profile::UserProfile> user;
    std::string message;
};
constexpr auto describe(json::Of<AuthSuccessEvent>) {
    using R = AuthSuccessEvent;
    return json::record<R>("AuthSuccessEvent", json::Absent::null,
                           json::field("user", &R::user),
                           json::field("message", &R::message));
}

// --- the backend's answers -----------------------------------------------------------------------------------

// What "auth/google/start" answers, each member read leniently (a member of another type is absent).
struct StartAnswer {
    std::string state;          // "" when absent
    std::string code_verifier;  // "" when absent
    std::optional<std::string> auth_url;
};
StartAnswer read_start_answer(const Json& body);

}  // namespace tarnwick::features::oauth
