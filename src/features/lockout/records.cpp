/*
 * Builds the status records for the failure counter from plain numbers, choosing message and flags
 * by thresholds; it keeps no state.
 */
#include "features/lockout/records.hpp"

#include <fmt/format.h>

#include "features/lockout/messages.hpp"

namespace tarnwick::features::lockout {
namespace {

namespace msg = messages;

constexpr std::uint32_t kWarnFrom = 3;  // failures from which the message counts down to the lockout
constexpr std::uint32_t kAdmin = 10;    // failures in a row that call for an administrator

}  // namespace

SecurityStatus status_after(std::uint32_t count, std::optional<std::string> lockout_until) {
    SecurityStatus s;
    s.is_violation = count >= kViolationCount;
    s.failure_count = count;
    s.lockout_until = std::move(lockout_until);
    // The violation is tested first, so the unsigned subtraction cannot wrap: it runs for counts 3
    // and 4 only, giving 2 and 1 failures left.
    s.message = s.is_violation     ? std::string(msg::kViolation)
                : count >= kWarnFrom ? fmt::format(msg::kFailedWarning, count, kViolationCount - count)
                                     : std::string(msg::kFailed);
    s.requires_admin_intervention = count >= kAdmin;
    return s;
}

SecurityLockoutStatus locked(std::uint64_t remaining, std::uint32_t count) {
    // Splits the seconds for the text: 1699 reads as 28 minutes 19 seconds.
    return {true, remaining, count, fmt::format(msg::kLocked, remaining / 60, remaining % 60)};
}

SecurityLockoutStatus unlocked(std::uint32_t count) { return {false, 0, count, std::string(msg::kUnlocked)}; }

}  // namespace tarnwick::features::lockout
