#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/handoff.hpp"

namespace tarnwick::platform {
namespace {

using std::chrono::microseconds;

TEST(Handoff, AValueGivenBeforeTheWaitIsTakenAndAWaiterThatLeftLeavesItWithTheMaker) {
    Handoff<std::string> early;
    EXPECT_EQ(early.give("answer"), std::nullopt);
    EXPECT_EQ(early.wait_for(microseconds(0)), "answer");

    Handoff<std::string> late;
    EXPECT_EQ(late.wait_for(microseconds(0)), std::nullopt);
    EXPECT_EQ(late.give("answer"), "answer");
}

// The budget runs on the steady clock: a waiter whose maker never gives leaves once it is spent.
TEST(Handoff, AWaiterLeavesWhenItsBudgetIsSpent) {
    Handoff<std::string> handoff;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(handoff.wait_for(microseconds(500)), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, microseconds(500));
    EXPECT_EQ(handoff.give("answer"), "answer");
}

// Whatever the timing, the value reaches exactly one side, whole.
TEST(Handoff, EveryValueEndsWithExactlyOneSideUnderRacingTimes) {
    int taken = 0;
    int kept = 0;
    for (int round = 0; round < 3000; ++round) {
        Handoff<std::string> handoff;
        const std::string value = "answer " + std::to_string(round);
        std::optional<std::string> back;
        std::thread maker([&] {
            for (int spin = 0; spin < (round % 7) * 200; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
            back = handoff.give(value);
        });
        auto got = handoff.wait_for(microseconds(round % 3 == 0 ? 0 : round % 3 == 1 ? 5 : 1000));
        maker.join();
        ASSERT_NE(got.has_value(), back.has_value()) << "round " << round;
        EXPECT_EQ(got ? *got : *back, value);
        ++(got ? taken : kept);
    }
    // Both outcomes happen, so both paths were raced.
    EXPECT_GT(taken, 0);
    EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace tarnwick::platform
