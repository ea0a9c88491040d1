#pragma once
// Turns a raw failure of the sign-in side (a type word, the error text, perhaps an HTTP status) or of any
// network call into a display-ready record: kind, Japanese message, technical text, stable code, retry
// advice and suggested actions. Pure: no stored state is read or changed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

namespace tarnwick::features::auth_error {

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

struct AuthError {
    AuthErrorKind kind = AuthErrorKind::UnknownError;
    std::string carried;  // for ApiError, NetworkError, UnknownError
    std::string user_message;
    std::string technical_message;
    std::string error_code;
    bool retry_possible = true;
    std::optional<std::uint64_t> retry_after_seconds;
    std::vector<std::string> suggested_actions;
};

enum class NetworkErrorKind { Timeout, DnsResolutionFailed, ConnectionFailed, RequestFailed, Unknown };
// The kind's name, as records carry it ("Timeout").
std::string_view name(NetworkErrorKind kind);

struct NetworkErrorResponse {
    NetworkErrorKind kind = NetworkErrorKind::Unknown;
    std::string user_message;
    std::string technical_message;
    std::vector<std::string> suggested_actions;
    bool is_retryable = true;
    std::uint64_t retry_after_seconds = 0;
    std::string operation;
    std::chrono::system_clock::time_point timestamp;
};

AuthError classify_auth_error(const std::string& type, const std::string& details, std::optional<std::uint16_t> status);
NetworkErrorResponse classify_network_error(const std::string& details, const std::string& operation,
                                            std::chrono::system_clock::time_point now);

// The kind as the log shows it: its name, and for a carrying kind the text in quotes: ApiError("Google").
std::string debug_form(const AuthError& e);

// Unit kinds as their name; carrying kinds as {"Name": "text"}. Members in the records' own order.
Json to_json(const AuthError& e);
Json to_json(const NetworkErrorResponse& r);

}  // namespace tarnwick::features::auth_error
