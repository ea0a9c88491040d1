/*
 * Checks how a log filter is built from the text of an environment variable, and how the colour
 * switch reads a variable of its own. Each table row builds a new filter from one value and asks
 * it about one level and one target, so rows share no state and their order does not matter.
 */
#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace tarnwick::log {
namespace {

struct FilterCase {
    // nullopt is an unset variable, a different input from the empty string, although both end at
    // the info default.
    std::optional<std::string> env;
    Level level;
    std::string target;
    bool shown;
    // The suite gives no name generator, so rows are only numbered; this text tells which one
    // failed.
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.env.value_or("<unset>") << " " << c.target; }
};

class FilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, DecidesWhatIsShown) {
    const auto& c = GetParam();
    EXPECT_EQ(Filter::from_env_value(c.env).enabled(c.level, c.target), c.shown);
}

// One malformed directive discards the whole value: "debug,quorvel_lib=bogus" hides debug because
// the filter falls back to info, not to the valid "debug" before the comma.
INSTANTIATE_TEST_SUITE_P(
    Directives, FilterTest,
    testing::Values(
        // unset, empty and invalid all mean "info"
        FilterCase{std::nullopt, Level::info, "quorvel_lib", true},
        FilterCase{std::nullopt, Level::debug, "quorvel_lib", false},
        FilterCase{"", Level::debug, "quorvel_lib", false},
        FilterCase{"", Level::info, "quorvel_lib", true},
        FilterCase{"loud", Level::debug, "quorvel_lib", false},
        FilterCase{"loud", Level::info, "quorvel_lib", true},
        FilterCase{"debug,quorvel_lib=bogus", Level::debug, "quorvel_lib", false},
        FilterCase{"=debug", Level::debug, "quorvel_lib", false},
        // plain levels, case-insensitive
        FilterCase{"debug", Level::debug, "quorvel_lib::bridge", true},
        FilterCase{"DEBUG", Level::trace, "quorvel_lib", false},
        FilterCase{"warn", Level::info, "quorvel_lib", false},
        FilterCase{"warn", Level::error, "quorvel_lib", true},
        FilterCase{"off", Level::error, "quorvel_lib", false},
        // targets: the most specific directive wins, matching whole module path segments
        FilterCase{"info,quorvel_lib::features=debug", Level::debug, "quorvel_lib::features::record", true},
        FilterCase{"info,quorvel_lib::features=debug", Level::debug, "quorvel_lib::bridge", false},
        FilterCase{"info,quorvel_lib::feat=debug", Level::debug, "quorvel_lib::features", false},
        FilterCase{"quorvel_lib::bridge=debug", Level::info, "quorvel_lib", false},
        FilterCase{" quorvel_lib = trace , error ", Level::trace, "quorvel_lib::x", true}));

TEST(Colour, OnlyNonEmptyNoColorTurnsItOff) {
    EXPECT_TRUE(colour_from_no_color(std::nullopt));
    // An empty value counts as unset, so colour stays on.
    EXPECT_TRUE(colour_from_no_color(""));
    EXPECT_FALSE(colour_from_no_color("1"));
}

}  // namespace
}  // namespace tarnwick::log
