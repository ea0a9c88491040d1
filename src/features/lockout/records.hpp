#pragma once
// The records of the failure counter and the lockout.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "shared/json/fields.hpp"

namespace tarnwick::features::lockout {

// Failures in a row that lock the sign-in side.
inline constexpr std::uint32_t kViolationCount = 5;

struct FailureArgs {
    std::string error_type;
};
constexpr auto describe(json::Of<FailureArgs>) {
    using R = FailureArgs;
    return json::record<R>("FailureArgs", json::Absent::left_out,
                           json::field("errorType", &R::error_type));
}

struct SecurityStatus {
    bool is_violation = false;
    std::uint32_t failure_count = 0;
    std::optional<std::string> lockout_until;
    std::string message;
    bool requires_admin_intervention = false;
};
constexpr auto describe(json::Of<SecurityStatus>) {
    using R = SecurityStatus;
    return json::record<R>("SecurityStatus", json::Absent::null,
                           json::field("is_violation", &R::is_violation),
                           json::field("failure_count", &R::failure_count),
                           json::field("lockout_until", &R::lockout_until),
                           json::field("message", &R::message),
                           json::field("requires_admin_intervention", &R::requires_admin_intervention));
}

struct SecurityLockoutStatus {
    bool is_locked = false;
    std::uint64_t remaining_seconds = 0;
    std::uint32_t failure_count = 0;
    std::string message;
};
constexpr auto describe(json::Of<SecurityLockoutStatus>) {
    using R = SecurityLockoutStatus;
    return json::record<R>("SecurityLockoutStatus", json::Absent::null,
                           json::field("is_locked", &R::is_locked),
                           json::field("remaining_seconds", &R::remaining_seconds),
                           json::field("failure_count", &R::failure_count),
                           json::field("message", &R::message));
}

// The status after the count-th failure in a row; a violation carries the end of its lockout.
SecurityStatus status_after(std::uint32_t count, std::optional<std::string> lockout_until);
// Locked with whole seconds left, or free to sign in again.
SecurityLockoutStatus locked(std::uint64_t remaining_seconds, std::uint32_t count);
SecurityLockoutStatus unlocked(std::uint32_t count);

}  // namespace tarnwick::features::lockout
