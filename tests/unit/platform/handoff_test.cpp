#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/handoff.hpp"

namespace tarnwick::platform {
namespace {

using std::chrono::microseconds;

TEST(Handoff, AValueGivenBeforeTheWaitIsTakenAndAWaiterThatLeftLeavesItWithTheMaker) {
    const ManualClock clock;  // never moves: only a zero budget ends a wait for nothing
    Handoff<std::string> early;
    EXPECT_EQ(early.give("answer"), std::nullopt);
    EXPECT_EQ(early.wait_for(microseconds(0), clock), "answer");

    Handoff<std::string> late;
    EXPECT_EQ(late.wait_for(microseconds(0), clock), std::nullopt);
    EXPECT_EQ(late.give("answer"), "answer");
}

// The maker, woken on the waiter's processor, runs only when the waiter lets go of it: here it gives on the
// waiter's third offer. A waiter that kept its processor until the budget ran out would leave without the
// value, and the answer would take the slow way.
TEST(Handoff, AWaiterOffersItsProcessorBetweenLooksSoAMakerQueuedBehindItIsTakenInTime) {
    ManualClock clock;
    Handoff<std::string> handoff;
    std::optional<std::string> back;
    int offers = 0;
    auto got = handoff.wait_for(microseconds(200), clock, [&] {
        clock.advance(microseconds(1));
        if (++offers == 3) back = handoff.give("answer");
    });
    EXPECT_EQ(got, "answer");
    EXPECT_EQ(back, std::nullopt);
    EXPECT_EQ(offers, 3);
}

// Whatever the timing, the value reaches exactly one side, whole.
TEST(Handoff, EveryValueEndsWithExactlyOneSideUnderRacingTimes) {
    const SystemClock clock;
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
        auto got = handoff.wait_for(microseconds(round % 3 == 0 ? 0 : round % 3 == 1 ? 5 : 1000), clock);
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
