/*
 * Counts authentication failures and reports when sign-in should be locked. record_failure raises
 * the count and, from the fifth failure on, clears the Google tokens; check reports the time left
 * and ends a lockout that has run out; reset forgets everything. The three command handlers share
 * one FailureState, in which the count and the time of the last failure together decide the
 * answer. Nothing here blocks a sign-in: callers have to ask check and act on is_locked.
 */
#include "features/lockout/commands.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/console.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::lockout {
namespace {

using namespace std::chrono_literals;
using bridge::arg;
using bridge::ArgType;

constexpr auto kFailureWindow = 3600s;  // a failure longer after the previous one starts the count again
constexpr auto kLockout = 1800s;        // from the last failure
// The count at which a lockout starts; the "attempts left" text is worked out from it too.
constexpr std::uint32_t kViolation = 5;
// Only sets requires_admin_intervention in the answer; the lockout's length stays the same.
constexpr std::uint32_t kAdmin = 10;

struct FailureState {
    // Read and reset without the mutex; the mutex guards the last failure time and every update that
    // decides on it.
    std::atomic<std::uint32_t> count{0};
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> last_failure;
};

// Each failure becomes the new last failure, so one made during a lockout extends it: a fifth
// failure at 0 s and a sixth at 1000 s lock until 2800 s.
Json record_failure(FailureState& s, const std::string& error_type, platform::Context& ctx) {
    const auto now = ctx.clock.steady_now();
    std::lock_guard lock(s.mutex);
    // The gap is measured from the previous failure, not from the first. After 4 failures, a gap
    // of 3601 s makes the next one number 1, while a gap of exactly 3600 s makes it number 5. This
    // must run before last_failure is overwritten below.
    if (s.last_failure && now - *s.last_failure > kFailureWindow) s.count = 0;
    s.last_failure = now;
    const std::uint32_t g = ++s.count;

    Json out = Json::object();
    out["is_violation"] = g >= kViolation;
    out["failure_count"] = g;
    if (g >= kViolation) {
        auto store = secure_storage::Store::open(ctx.env);
        // A failed clear is only printed; the violation is still counted and reported.
        if (auto cleared = store.clear_token_set("google"); !cleared)
            console::eprint("セキュリティ違反時のトークンクリアに失敗: {}\n", cleared.error());
        console::eprint("セキュリティ違反を検出: {}回の認証失敗 (エラータイプ: {})\n", g, error_type);
        // The UI gets a wall-clock time, while check measures on the steady clock. The 30 minutes
        // here and in the message repeat kLockout, so the three have to change together.
        out["lockout_until"] = rfc3339::format_utc_z(ctx.clock.now() + std::chrono::minutes(30));
        out["message"] = "セキュリティ上の理由により、一時的にログイン機能が無効化されました。30分後に再試行してください。";
    } else {
        out["lockout_until"] = nullptr;
        // The third failure reports 5 - 3 = 2 attempts left and the fourth 1. This branch has g
        // below kViolation, so the unsigned subtraction cannot wrap.
        out["message"] = g >= 3 ? fmt::format("認証に{}回失敗しました。あと{}回失敗するとアカウントが一時的にロックされます。", g,
                                              kViolation - g)
                                : std::string("認証に失敗しました。再試行してください。");
    }
    out["requires_admin_intervention"] = g >= kAdmin;
    return out;
}

Json check(FailureState& s, platform::Context& ctx) {
    const std::uint32_t d = s.count.load();
    Json out = Json::object();
    {
        std::lock_guard lock(s.mutex);
        if (d >= kViolation && s.last_failure) {
            const auto elapsed = ctx.clock.steady_now() - *s.last_failure;
            // The subtraction below stays positive because elapsed is under kLockout. After 600.4
            // s, 1199.6 s are left, which gives 1199, shown as 19 minutes 59 seconds. At exactly
            // 1800 s the lockout is over.
            if (elapsed < kLockout) {
                // Whole seconds left, rounded down.
                const auto remaining =
                    static_cast<std::uint64_t>(std::chrono::floor<std::chrono::seconds>(kLockout - elapsed).count());
                out["is_locked"] = true;
                out["remaining_seconds"] = remaining;
                out["failure_count"] = d;
                out["message"] = fmt::format("セキュリティロックアウト中です。あと{}分{}秒後に再試行できます。",
                                             remaining / 60, remaining % 60);
                return out;
            }
            // The lockout has run out: this call ends it.
            s.count = 0;
            s.last_failure.reset();
        }
    }
    out["is_locked"] = false;
    out["remaining_seconds"] = 0;
    out["failure_count"] = d;
    out["message"] = "ログイン可能です。";
    return out;
}

void reset(FailureState& s) {
    s.count = 0;
    std::lock_guard lock(s.mutex);
    s.last_failure.reset();
}

}  // namespace

bridge::CommandList commands() {
    // The handlers run after this function has returned, so each holds a shared_ptr that keeps the
    // state alive. FailureState has a mutex and an atomic and could not be captured by copy.
    auto state = std::make_shared<FailureState>();
    return {
        {"record_auth_failure", {arg("errorType", ArgType::string)},
         [state](const bridge::Args& args, platform::Context& ctx) -> bridge::Result {
             return record_failure(*state, args.str("errorType"), ctx);
         },
         "SecurityStatus"},
        {"reset_auth_failure_count", {},
         [state](const bridge::Args&, platform::Context&) -> bridge::Result {
             reset(*state);
             return Json(nullptr);
         },
         "null"},
        {"check_security_lockout", {},
         [state](const bridge::Args&, platform::Context& ctx) -> bridge::Result { return check(*state, ctx); },
         "SecurityLockoutStatus"},
    };
}

// The member names repeat the JSON keys written in record_failure and check; nothing here compares
// them, so a renamed key has to be changed in both places.
bridge::ResultTypes result_types() {
    return {
        {"SecurityStatus", R"(interface SecurityStatus {
  is_violation: boolean;
  failure_count: number;
  lockout_until: string | null;
  message: string;
  requires_admin_intervention: boolean;
})"},
        {"SecurityLockoutStatus", R"(interface SecurityLockoutStatus {
  is_locked: boolean;
  remaining_seconds: number;
  failure_count: number;
  message: string;
})"},
    };
}

}  // namespace tarnwick::features::lockout
