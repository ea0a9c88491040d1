/*
 * Counts authentication failures and reports whether sign-in is locked, through three commands
 * that share one FailureState. record_failure() raises the count and, from kViolationCount on,
 * clears the stored Google token set; check() works out the time left from the last failure;
 * reset() forgets both. No timer runs: an expired lockout is noticed by the next check().
 */
#include "features/lockout/commands.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "features/lockout/messages.hpp"
#include "features/lockout/records.hpp"
#include "platform/console.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::lockout {
namespace {

using namespace std::chrono_literals;
using bridge::Answer;
namespace msg = messages;

constexpr auto kFailureWindow = 3600s;  // a failure longer after the previous one starts the count again
// The text of kViolation names these 30 minutes, so the two have to change together.
constexpr auto kLockout = 1800s;        // from the last failure

struct FailureState {
    // Read and reset without the mutex; the mutex guards the last failure time and every update that
    // decides on it.
    std::atomic<std::uint32_t> count{0};
    std::mutex mutex;
    // Empty before the first failure and after a reset or an expired lockout; while it is empty
    // check() reports no lockout, whatever the count.
    std::optional<std::chrono::steady_clock::time_point> last_failure;
};

Answer<SecurityStatus> record_failure(FailureState& s, const FailureArgs& a, platform::Context& ctx) {
    const auto now = ctx.clock.steady_now();
    std::lock_guard lock(s.mutex);
    // The gap between neighbouring failures decides, not the total span: failures at minutes 0, 50
    // and 100 count as three. A gap of exactly 3600 seconds still continues the count.
    if (s.last_failure && now - *s.last_failure > kFailureWindow) s.count = 0;
    // Moves on with each failure, so one recorded during a lockout starts the 1800 seconds again.
    s.last_failure = now;
    const std::uint32_t count = ++s.count;
    auto status = status_after(count, std::nullopt);
    if (status.is_violation) {
        auto store = secure_storage::Store::open(ctx.env);
        // A failed clear is only printed: the caller still gets the violation status.
        if (auto cleared = store.clear_token_set(secure_storage::keys::kGoogleTokenSet); !cleared)
            console::eprint(msg::kClearFailedPrint, cleared.error());
        console::eprint(msg::kViolationPrint, count, a.error_type);
        // A wall-clock time for the caller to read; check() measures on the steady clock, so
        // setting the system time does not shorten the lockout.
        status.lockout_until = rfc3339::format_utc_z(ctx.clock.now() + kLockout);
    }
    return status;
}

Answer<SecurityLockoutStatus> check(FailureState& s, platform::Context& ctx) {
    const std::uint32_t count = s.count.load();
    {
        std::lock_guard lock(s.mutex);
        if (count >= kViolationCount && s.last_failure) {
            // 100.4 seconds after the failure 1699 are reported. In the last fraction of a second
            // the answer is still locked, with 0 left.
            const auto elapsed = ctx.clock.steady_now() - *s.last_failure;
            if (elapsed < kLockout)  // whole seconds left, rounded down
                return locked(static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(kLockout - elapsed).count()),
                              count);
            // The lockout has run out: this call ends it.
            s.count = 0;
            s.last_failure.reset();
        }
    }
    // Reports the count read at the start, so the call that ends a lockout still gives the count
    // from before it was cleared.
    return unlocked(count);
}

void reset(FailureState& s) {
    s.count = 0;
    std::lock_guard lock(s.mutex);
    s.last_failure.reset();
}

}  // namespace

bridge::CommandList commands() {
    auto state = std::make_shared<FailureState>();
    return {
        bridge::command("record_auth_failure",
                        [state](const FailureArgs& a, platform::Context& ctx) { return record_failure(*state, a, ctx); }),
        bridge::command("reset_auth_failure_count",
                        [state](const bridge::NoArgs&, platform::Context&) -> Answer<std::nullptr_t> {
                            reset(*state);
                            return nullptr;
                        }),
        bridge::command("check_security_lockout",
                        [state](const bridge::NoArgs&, platform::Context& ctx) { return check(*state, ctx); }),
    };
}

}  // namespace tarnwick::features::lockout
