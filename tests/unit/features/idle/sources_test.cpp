/*
 * Checks how the idle sources that were found are announced in the log, and what options are asked
 * for when looking for them. A helper builds a Sources value with either part present or absent,
 * and the announcement is compared with the exact lines expected.
 */
#include "features/idle/sources.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace tarnwick::features::idle {
namespace {

using platform::idle::Sources;

struct NamedSource final : platform::idle::IdleSource {
    std::string_view name() const override { return "MIT-SCREEN-SAVER"; }
    std::optional<platform::idle::Instant> last_input() override { return std::nullopt; }
};
struct NamedWatch final : platform::idle::SleepWatch {
    std::string_view name() const override { return "logind PrepareForSleep"; }
};

Sources found(bool idle, bool sleep) {
    Sources s;
    if (idle) s.idle = std::make_unique<NamedSource>();
    if (sleep) s.sleep = std::make_unique<NamedWatch>();
    // One refusal is present in each combination, so the DEBUG line is expected ahead of the INFO
    // line even when both parts were found.
    s.refused.push_back({"org.gnome.Mutter.IdleMonitor", "not on the bus"});
    return s;
}

TEST(IdleAnnounce, OneInfoLineNamesWhatServes) {
    struct Expect {
        bool idle, sleep;
        const char* info;
    };
    for (const auto& e : {Expect{true, true, "INFO 離席の検出: 入力=MIT-SCREEN-SAVER, スリープ=logind PrepareForSleep"},
                          Expect{true, false, "INFO 離席の検出: 入力=MIT-SCREEN-SAVER, スリープ=なし"},
                          Expect{false, true, "INFO 離席の検出: 入力=なし, スリープ=logind PrepareForSleep"},
                          Expect{false, false, "INFO 離席の検出なし: 入力の時刻もスリープも分かりません"}}) {
        // A fresh capture for each row keeps the lines of earlier rows out of the comparison.
        test::LogCapture log;
        announce(found(e.idle, e.sleep));
        EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                   "DEBUG 離席の検出に使えません: org.gnome.Mutter.IdleMonitor: not on the bus", e.info}));
    }
}

TEST(IdleSourceOptions, CarryTheThresholdAndTheInhibitorsNames) {
    auto options = source_options(std::chrono::minutes(25));
    // 25 minutes is passed through unchanged.
    EXPECT_EQ(options.threshold, std::chrono::minutes(25));
    EXPECT_EQ(options.inhibitor_who, "ターンウィック");
    EXPECT_EQ(options.inhibitor_why, "離席の記録のため、スリープに入る時刻を控えます");
}

}  // namespace
}  // namespace tarnwick::features::idle
