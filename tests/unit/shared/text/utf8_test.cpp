// The one UTF-8 check: well-formed text passes, each way bytes can only look like text fails.
#include <gtest/gtest.h>

#include "shared/text/utf8.hpp"

namespace tarnwick::text {
namespace {

struct Case {
    std::string name;
    // The explicit length 3 in the ascii_and_nul row keeps the NUL and the b after it; built from
    // the bare literal, the string would end after the a.
    std::string bytes;
    bool text;
    // GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the
    // raw bytes of the struct.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8 : public testing::TestWithParam<Case> {};

TEST_P(Utf8, TellsTextFromBytes) { EXPECT_EQ(is_utf8(GetParam().bytes), GetParam().text); }

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. A hex escape swallows hex digits after it, so a following letter a to f needs
// its own literal.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    testing::Values(Case{"empty", "", true}, Case{"ascii_and_nul", std::string("a\0b", 3), true},
                    Case{"two_three_four_bytes", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x94\x91", true},
                    Case{"edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true},
                    Case{"stray_continuation", "\x80", false}, Case{"lead_without_continuation", "a\xE3\x81", false},
                    Case{"continuation_missing_mid_text", "\xE3\x81x", false},
                    Case{"overlong_slash", "\xC0\xAF", false}, Case{"overlong_three_bytes", "\xE0\x80\xAF", false},
                    Case{"overlong_four_bytes", "\xF0\x80\x80\xAF", false}, Case{"surrogate_low_end", "\xED\xA0\x80", false},
                    Case{"surrogate_high_end", "\xED\xBF\xBF", false}, Case{"above_10FFFF", "\xF4\x90\x80\x80", false},
                    Case{"five_byte_lead", "\xF8\x88\x80\x80\x80", false}, Case{"ff", "\xFF", false}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace tarnwick::text
