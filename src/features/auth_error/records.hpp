#pragma once
// The records of failure classification: the commands' arguments and the display-ready records they answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/fields.hpp"

namespace tarnwick::features::auth_error {

// --- arguments -----------------------------------------------------------------------------------------------

struct AuthErrorArgs {
    std::string error_type;
    std::string error_details;
    std::optional<std::uint16_t> status_code;
};
constexpr auto describe(json::Of<AuthErrorArgs>) {
    using R = AuthErrorArgs;
    return json::record<R>("AuthErrorArgs", json::Absent::left_out,
                           json::field("errorType", &R::error_type),
                           json::field("errorDetails", &R::error_details),
                           json::field("statusCode", &R::status_code));
}

struct NetworkErrorArgs {
    std::string error_details;
    std::string operation;
};
constexpr auto describe(json::Of<NetworkErrorArgs>) {
    using R = NetworkErrorArgs;
    return json::record<R>("NetworkErrorArgs", json::Absent::left_out,
                           json::field("errorDetails", &R::error_details),
                           json::field("operation", &R::operation));
}

// --- answers -------------------------------------------------------------------------------------------------

enum class AuthErrorKind {
    UserCancelled,
    InvalidAuthCode,
    TokenExchangeFailed,
    ApiError,            // carries the API's name
    NetworkError,        // carries the error details
    SecurityViolation,
    RateLimit,           // declared, never produced
    ServerError,         // declared, never produced
    ConfigurationError,  // declared, never produced
    UnknownError,        // carries the unrecognised type word
};
constexpr auto describe(json::Of<AuthErrorKind>) {
    using enum AuthErrorKind;
    return json::names<AuthErrorKind>("AuthErrorType", {{UserCancelled, "UserCancelled"},
                                                        {InvalidAuthCode, "InvalidAuthCode"},
                                                        {TokenExchangeFailed, "TokenExchangeFailed"},
                                                        {ApiError, "ApiError", true},
                                                        {NetworkError, "NetworkError", true},
                                                        {SecurityViolation, "SecurityViolation"},
                                                        {RateLimit, "RateLimit"},
                                                        {ServerError, "ServerError"},
                                                        {ConfigurationError, "ConfigurationError"},
                                                        {UnknownError, "UnknownError", true}});
}

// The kind, with the text a carrying kind carries: "UserCancelled", {"ApiError": "Google"}.
using AuthErrorType = json::Tagged<AuthErrorKind>;

struct AuthError {
    AuthErrorType error_type;
    std::string user_message;
    std::string technical_message;
    std::string error_code;
    bool retry_possible = true;
    std::optional<std::uint64_t> retry_after_seconds;
    std::vector<std::string> suggested_actions;
};
constexpr auto describe(json::Of<AuthError>) {
    using R = AuthError;
    return json::record<R>("AuthError", json::Absent::null,
                           json::field("error_type", &R::error_type),
                           json::field("user_message", &R::user_message),
                           json::field("technical_message", &R::technical_message),
                           json::field("error_code", &R::error_code),
                           json::field("retry_possible", &R::retry_possible),
                           json::field("retry_after_seconds", &R::retry_after_seconds),
                           json::field("suggested_actions", &R::suggested_actions));
}

enum class NetworkErrorKind { Timeout, DnsResolutionFailed, ConnectionFailed, RequestFailed, Unknown };
constexpr auto describe(json::Of<NetworkErrorKind>) {
    using enum NetworkErrorKind;
    return json::names<NetworkErrorKind>("", {{Timeout, "Timeout"},
                                              {DnsResolutionFailed, "DnsResolutionFailed"},
                                              {ConnectionFailed, "ConnectionFailed"},
                                              {RequestFailed, "RequestFailed"},
                                              {Unknown, "Unknown"}});
}

struct NetworkErrorResponse {
    NetworkErrorKind error_type = NetworkErrorKind::Unknown;
    std::string user_message;
    std::string technical_message;
    std::vector<std::string> suggested_actions;
    bool is_retryable = true;
    std::uint64_t retry_after_seconds = 0;
    std::string operation;
    std::string timestamp;  // RFC 3339, UTC with "Z"
};
constexpr auto describe(json::Of<NetworkErrorResponse>) {
    using R = NetworkErrorResponse;
    return json::record<R>("NetworkErrorResponse", json::Absent::null,
                           json::field("error_type", &R::error_type),
                           json::field("user_message", &R::user_message),
                           json::field("technical_message", &R::technical_message),
                           json::field("suggested_actions", &R::suggested_actions),
                           json::field("is_retryable", &R::is_retryable),
                           json::field("retry_after_seconds", &R::retry_after_seconds),
                           json::field("operation", &R::operation),
                           json::field("timestamp", &R::timestamp));
}

// The kind as the log shows it: its name, and for a carrying kind the text in quotes: ApiError("Google").
std::string debug_form(const AuthErrorType& type);

}  // namespace tarnwick::features::auth_error
