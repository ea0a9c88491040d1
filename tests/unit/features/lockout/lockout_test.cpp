// Failure counting and the lockout on a clock the test moves: the warnings, the violation that forgets the
// Google token set, the one-hour window and the 30-minute lockout at their edges.
#include <gtest/gtest.h>

#include <fstream>

#include "features/lockout/commands.hpp"
#include "platform/clock.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::features::lockout {
namespace {

using namespace std::chrono_literals;

class Lockout : public testing::Test {
protected:
    // home_ must be declared before env_, because members are built in declaration order and env_
    // takes its path from it. The temporary HOME keeps the store apart from the real user's.
    Lockout() : env_({{"HOME", home_.path().string()}}) {
        for (auto& command : commands()) registry_.add(std::move(command));
    }

    // Builds a new context for each call, so a failure count seen by a later call does not live in
    // the context. A failed call marks the test as failed and returns a null Json; ASSERT cannot
    // be used in a function that returns a value.
    Json call(const std::string& name, Json args = Json::object()) {
        platform::Context ctx{env_, clock_, events_, {}};
        auto result = registry_.call(name, args, ctx);
        EXPECT_TRUE(result) << result.error();
        return result ? *result : Json();
    }
    Json fail() { return call("record_auth_failure", {{"errorType", "token_refresh_failed"}}); }
    Json check() { return call("check_security_lockout"); }

    bool google_tokens_stored() {
        // Opens the store afresh, so the answer reflects what was written and not an earlier
        // handle. A load that fails counts as no tokens.
        auto set = secure_storage::Store::open(env_).load_token_set("google");
        return set && set->has_value();
    }

    test::TempDir home_;
    platform::MapEnv env_;
    // Midnight UTC, which makes the end of the first lockout 00:30:00Z.
    platform::ManualClock clock_{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    struct : platform::EventSink {
        void emit(std::string_view, const Json&) override {}
    } events_;
    bridge::Registry registry_;
};

TEST_F(Lockout, WarnsThenLocksAndForgetsTheGoogleTokensAndCallsTheAdministratorAtTen) {
    ASSERT_TRUE(secure_storage::Store::open(env_).save_token_set(
        "google", {"access", "refresh", clock_.now() + 1h, "Bearer", "openid"}));
    const std::vector<std::string> messages = {
        "認証に失敗しました。再試行してください。", "認証に失敗しました。再試行してください。",
        "認証に3回失敗しました。あと2回失敗するとアカウントが一時的にロックされます。",
        "認証に4回失敗しました。あと1回失敗するとアカウントが一時的にロックされます。"};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Compares the whole text, so the order of the keys counts too. The warning starts at the
        // third failure and names what is left of five: 5 - 3 = 2, then 5 - 4 = 1.
        EXPECT_EQ(fail().dump(), R"({"is_violation":false,"failure_count":)" + std::to_string(i + 1) +
                                     R"(,"lockout_until":null,"message":")" + messages[i] +
                                     R"(","requires_admin_intervention":false})");
    }
    EXPECT_TRUE(google_tokens_stored());
    EXPECT_EQ(check().dump(), R"({"is_locked":false,"remaining_seconds":0,"failure_count":4,"message":"ログイン可能です。"})");

    EXPECT_EQ(fail().dump(),
              R"({"is_violation":true,"failure_count":5,"lockout_until":"2025-03-01T00:30:00Z","message":"セキュリティ上の理由により、一時的にログイン機能が無効化されました。30分後に再試行してください。","requires_admin_intervention":false})");
    // The tokens survived four failures; the fifth, the violation, removes them.
    EXPECT_FALSE(google_tokens_stored());
    // Failures 6 to 9 do not yet call for the administrator; the tenth does. The clock stands
    // still, so all ten fall within the window.
    for (int i = 6; i < 10; ++i) EXPECT_FALSE(fail()["requires_admin_intervention"].get<bool>());
    EXPECT_TRUE(fail()["requires_admin_intervention"].get<bool>());
}

TEST_F(Lockout, TheLockoutRunsThirtyMinutesFromTheLastFailureAndTheCheckThatSeesItEndEndsIt) {
    for (int i = 0; i < 5; ++i) fail();
    EXPECT_EQ(check().dump(),
              R"({"is_locked":true,"remaining_seconds":1800,"failure_count":5,"message":"セキュリティロックアウト中です。あと30分0秒後に再試行できます。"})");
    clock_.advance(1s);
    EXPECT_EQ(check()["message"], "セキュリティロックアウト中です。あと29分59秒後に再試行できます。");
    clock_.advance(1798500ms);  // 1799.5 s after the fifth failure
    // Half a second is left, which is cut to zero in the numbers while the lock still holds;
    // callers must go by is_locked, not by the remaining seconds.
    EXPECT_EQ(check().dump(),
              R"({"is_locked":true,"remaining_seconds":0,"failure_count":5,"message":"セキュリティロックアウト中です。あと0分0秒後に再試行できます。"})");
    clock_.advance(500ms);  // 1800 s
    // At exactly 1800 s the lock is over. This check still reports the old count of 5, and the
    // next one reports 0.
    EXPECT_EQ(check().dump(), R"({"is_locked":false,"remaining_seconds":0,"failure_count":5,"message":"ログイン可能です。"})");
    EXPECT_EQ(check()["failure_count"], 0);
}

TEST_F(Lockout, AFailureMoreThanAnHourAfterThePreviousStartsTheCountAgain) {
    fail();
    clock_.advance(3600s);
    EXPECT_EQ(fail()["failure_count"], 2);  // exactly an hour still counts
    clock_.advance(3601s);
    // The previous failure is 3601 s old, one second past the window, so this one counts as the
    // first.
    EXPECT_EQ(fail()["failure_count"], 1);
}

TEST_F(Lockout, AResetDuringTheLockoutUnlocks) {
    for (int i = 0; i < 5; ++i) fail();
    EXPECT_TRUE(call("reset_auth_failure_count").is_null());
    // The clock has not moved, so the reset alone ended the lock, and the count went with it.
    EXPECT_EQ(check().dump(), R"({"is_locked":false,"remaining_seconds":0,"failure_count":0,"message":"ログイン可能です。"})");
}

TEST_F(Lockout, AStoreThatCannotBeClearedDoesNotChangeTheAnswer) {
    // A plain file where the store's directory should be.
    std::filesystem::create_directories(home_.path() / "Library" / "Application Support");
    { std::ofstream(home_.path() / "Library" / "Application Support" / std::string(secure_storage::kAppIdentifier)) << "x"; }
    for (int i = 0; i < 4; ++i) fail();
    // The fifth failure tries to clear a store whose directory cannot exist, and must still be
    // reported as a violation.
    EXPECT_EQ(fail()["is_violation"], true);
}

}  // namespace
}  // namespace tarnwick::features::lockout
