/*
 * Checks the conversion between Instant and RFC 3339 text in both directions. One table gives
 * format_utc instants and the exact text expected; another gives parse texts with either the
 * instant or the exact error message they must yield. Many rows are built from one shared noon, so
 * different spellings of a moment are held against the same value. A last test passes instants
 * through both functions and expects them back unchanged.
 */
#include <gtest/gtest.h>

#include "shared/time/rfc3339.hpp"

namespace tarnwick::rfc3339 {
namespace {

using namespace std::chrono;

// The sum counts nanoseconds; the cast brings it to the system clock's own tick, which may be
// coarser and would then not convert implicitly.
Instant at(sys_days day, nanoseconds since_midnight) {
    return time_point_cast<system_clock::duration>(day + since_midnight);
}

const Instant kNoon = at(2025y / March / 1, 12h);

struct FormatCase {
    const char* name;
    Instant instant;
    const char* text;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesUtcWithTheShortestFraction) {
    EXPECT_EQ(format_utc(GetParam().instant), GetParam().text);
}

// Fractions grow in groups of three digits: 250 ms gives .250, not .25, and 7 ns needs all nine.
// The last row lies one second before the epoch, where the count is negative.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    testing::Values(FormatCase{"whole", kNoon, "2025-03-01T12:00:00+00:00"},
                    FormatCase{"millis", kNoon + 250ms, "2025-03-01T12:00:00.250+00:00"},
                    FormatCase{"micros", kNoon + 1us, "2025-03-01T12:00:00.000001+00:00"},
                    FormatCase{"nanos", kNoon + 7ns, "2025-03-01T12:00:00.000000007+00:00"},
                    FormatCase{"before_epoch", at(1969y / December / 31, 23h + 59min + 59s), "1969-12-31T23:59:59+00:00"}),
    [](const auto& p) { return std::string(p.param.name); });

struct ParseCase {
    const char* name;
    const char* text;
    std::optional<Instant> instant;  // nothing: an error
    // Compared only when instant is empty, so rows that expect success leave it out.
    const char* error = "";
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsAnyOffsetIntoUtc) {
    const auto& c = GetParam();
    auto parsed = parse(c.text);
    if (c.instant) {
        // Ends the test on a failed parse, so the next line does not dereference a missing value.
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, *c.instant);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// The offset is subtracted to reach UTC: 21:00 at +09:00 is 12:00, and 23:30 on 28 February at
// -12:30 is 12:00 on 1 March. In long_fraction the tenth digit is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    testing::Values(
        ParseCase{"utc_offset", "2025-03-01T12:00:00+00:00", kNoon},
        ParseCase{"z", "2025-03-01T12:00:00Z", kNoon},
        ParseCase{"lower_z_and_t", "2025-03-01t12:00:00z", kNoon},
        ParseCase{"space", "2025-03-01 12:00:00Z", kNoon},
        ParseCase{"tokyo", "2025-03-01T21:00:00+09:00", kNoon},
        ParseCase{"negative_offset_across_midnight", "2025-02-28T23:30:00-12:30", kNoon},
        ParseCase{"fraction", "2025-03-01T12:00:00.5Z", kNoon + 500ms},
        ParseCase{"long_fraction", "2025-03-01T12:00:00.1234567891Z", kNoon + 123456789ns},
        // Beyond what the clock can count: kept at its ends, never wrapped into the other direction.
        ParseCase{"year_2999_stays_in_the_future", "2999-12-31T23:59:59Z", Instant::max()},
        ParseCase{"year_1000_stays_in_the_past", "1000-01-01T00:00:00Z", Instant::min()},
        ParseCase{"no_offset", "2025-03-01T12:00:00", std::nullopt, "premature end of input"},
        ParseCase{"month_13", "2025-13-01T12:00:00Z", std::nullopt, "input is out of range"},
        ParseCase{"february_30", "2025-02-30T12:00:00Z", std::nullopt, "input is out of range"},
        ParseCase{"date_only", "2025-03-01", std::nullopt, "premature end of input"},
        ParseCase{"slashes", "2025/03/01T12:00:00Z", std::nullopt, "input contains invalid characters"},
        ParseCase{"trailing", "2025-03-01T12:00:00Z!", std::nullopt, "trailing input"},
        ParseCase{"empty", "", std::nullopt, "premature end of input"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Rfc3339, WhatIsWrittenReadsBackToTheSameInstant) {
    // value() throws if parse refuses the text, which also fails the test.
    for (auto t : {kNoon, kNoon + 1ms, kNoon + 999999999ns}) EXPECT_EQ(parse(format_utc(t)).value(), t);
}

}  // namespace
}  // namespace tarnwick::rfc3339
