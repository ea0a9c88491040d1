#pragma once
// Decides whether the browser's redirect back to the loopback server is acceptable: the `state` values
// this sign-in attempt issued are accepted once each, and only while younger than 660 seconds; Google's
// error answers are classified. Checking `state` is the protection against a forged redirect.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace tarnwick::features::oauth {

struct CallbackParams {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};

enum class CallbackErrorKind { AccessDenied, InvalidRequest, InvalidState, ExpiredState, MissingCode, Unknown };
std::string_view kind_name(CallbackErrorKind kind);

struct CallbackValidationResult {
    std::optional<std::string> error_message;
    std::optional<std::string> code;
    std::optional<std::string> state;
    bool is_valid = false;
    std::optional<CallbackErrorKind> error_type;
};

inline constexpr std::chrono::seconds kStateLifetime{660};

class CallbackValidator {
public:
    explicit CallbackValidator(const platform::Clock& clock) : clock_(clock) {}

    // Issues (or re-issues, with a new time) a state value.
    void register_state(const std::string& state);
    CallbackValidationResult validate(const CallbackParams& params);
    // Whether `state` is a value this validator issued, used up or not. Only a redirect that carries one may
    // end the sign-in attempt: anyone on the machine can send the others.
    bool issued(const std::optional<std::string>& state) const;

private:
    const platform::Clock& clock_;
    mutable std::mutex mutex_;  // guards states_ and issued_
    std::map<std::string, std::chrono::system_clock::time_point> states_;
    std::set<std::string, std::less<>> issued_;  // every value registered, kept when a callback uses it up
};

}  // namespace tarnwick::features::oauth
