/*
 * Checks how .env text is parsed, which .env file an upward search picks, and how the API base
 * URLs are taken from the environment. Each parse case runs through parse with a stub variable
 * lookup, and entries and error are both compared, so a failing input also pins down what was read
 * before the error. The search test adds files in stages and repeats the same call after each
 * stage. The last part hands read_base_config a map in place of the process environment.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "shared/api_client/base_config.hpp"
#include "shared/api_client/dotenv.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::dotenv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
    const char* name;
    const char* text;
    Pairs entries;
    // Rows for well-formed text leave this out, and the test then requires that parse reports no
    // error at all.
    std::optional<std::string> error = std::nullopt;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class DotenvParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(DotenvParseTest, ReadsTheUsualSyntax) {
    const auto& c = GetParam();
    // HOST is set in the environment; nothing else is.
    auto result = parse(c.text, [](const std::string& name) -> std::optional<std::string> {
        // The lookup is asked before the file's own entries. With HOST=file.example in the text,
        // the HOST entry keeps that value, yet ${HOST} becomes env.example; $A is unknown here and
        // falls back to the entry read earlier.
        if (name == "HOST") return "env.example";
        return std::nullopt;
    });
    EXPECT_EQ(result.entries, c.entries);
    EXPECT_EQ(result.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DotenvParseTest,
    testing::Values(
        ParseCase{"plain", "AUTH_API_URL=https://a.example\n", {{"AUTH_API_URL", "https://a.example"}}},
        ParseCase{"export_blank_and_comment_lines", "# base\n\n  export A=1\r\n\tB = 2 # note\n", {{"A", "1"}, {"B", "2"}}},
        ParseCase{"empty_values", "A=\nB= # nothing\nC=\"\"", {{"A", ""}, {"B", ""}, {"C", ""}}},
        ParseCase{"hash_inside_a_word", "A=https://x.example/#frag", {{"A", "https://x.example/#frag"}}},
        ParseCase{"single_quotes_are_literal", "A='a b $HOST # \\n'", {{"A", "a b $HOST # \\n"}}},
        ParseCase{"double_quote_escapes", R"(A="line\nnext \"q\" \\ \$HOST")", {{"A", "line\nnext \"q\" \\ $HOST"}}},
        ParseCase{"multi_line_quotes", "A=\"one\ntwo\"\nB=3", {{"A", "one\ntwo"}, {"B", "3"}}},
        ParseCase{"substitution_env_before_file", "HOST=file.example\nA=https://${HOST}/x\nB=$A",
                  {{"HOST", "file.example"}, {"A", "https://env.example/x"}, {"B", "https://env.example/x"}}},
        ParseCase{"substitution_of_unknown_is_empty", "A=x${NOPE}y", {{"A", "xy"}}},
        ParseCase{"nothing_after_a_malformed_line", "A=1\nB=two words\nC=3", {{"A", "1"}},
                  "line 2: unexpected text after the value of B"},
        ParseCase{"line_without_equals", "A=1\nJUST_A_NAME\nC=3", {{"A", "1"}}, "line 2: expected '=' after JUST_A_NAME"},
        ParseCase{"unterminated_quote", "A=\"open\nB=2", {}, "line 1: unterminated double quote"},
        ParseCase{"bad_name", "1A=x", {}, "line 1: expected a variable name"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DotenvFind, TheNearestDirectoryUpwardsWins) {
    test::TempDir tmp;
    auto deep = tmp.path() / "a" / "b" / "c";
    std::filesystem::create_directories(deep);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before find looks for it.
    std::ofstream(tmp.path() / "a" / ".env") << "A=outer\n";
    EXPECT_EQ(find(deep), tmp.path() / "a" / ".env");
    std::ofstream(tmp.path() / "a" / "b" / ".env") << "A=inner\n";
    EXPECT_EQ(find(deep), tmp.path() / "a" / "b" / ".env");
    // A directory named ".env" is not a file.
    std::filesystem::create_directories(deep / ".env");
    // The search passes over the directory in c and goes on upwards to b, so the answer is the
    // same as before.
    EXPECT_EQ(find(deep), tmp.path() / "a" / "b" / ".env");
}

}  // namespace
}  // namespace tarnwick::dotenv

namespace tarnwick::api {
namespace {

struct BaseCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::string auth;
    std::string record;
    friend void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }
};

class BaseConfigTest : public testing::TestWithParam<BaseCase> {};

TEST_P(BaseConfigTest, TakesTheVariablesAsTheyAreOrTheDefaults) {
    const auto& c = GetParam();
    auto config = read_base_config(platform::MapEnv(c.env));
    EXPECT_EQ(config.auth_api_url, c.auth);
    EXPECT_EQ(config.record_api_url, c.record);
}

// An unset variable and one set to empty text differ: the first gives the default, the second
// stays empty. The byte 0xff cannot occur in UTF-8, so that value is dropped as a whole in favour
// of the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, BaseConfigTest,
    testing::Values(
        BaseCase{"unset",
                 {},
                 "https://tarnwick-desktop-auth-api-production.brovane.workers.dev",
                 "https://tarnwick-desktop-record-api-prod-v01.brovane.workers.dev"},
        BaseCase{"set",
                 {{"AUTH_API_URL", "https://a.example"}, {"RECORD_API_URL", "http://r.example"}},
                 "https://a.example",
                 "http://r.example"},
        BaseCase{"empty_text_is_kept",
                 {{"RECORD_API_URL", ""}},
                 "https://tarnwick-desktop-auth-api-production.brovane.workers.dev",
                 ""},
        BaseCase{"not_utf8_gives_the_default",
                 {{"AUTH_API_URL", "https://\xff.example"}},
                 "https://tarnwick-desktop-auth-api-production.brovane.workers.dev",
                 "https://tarnwick-desktop-record-api-prod-v01.brovane.workers.dev"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::api
