/*
 * Follows the settings from a ".env" file to the base URLs the client uses. The parser is tested
 * on text with a fake environment, the search for the file on real temporary directories, and
 * read_base_config on a map of variables. The last suite joins the steps: read_dotenv finds the
 * file, parses it, drops what is not allowed or already set, and returns log notes as data for the
 * test to compare.
 */
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "shared/api_client/base_config.hpp"
#include "shared/api_client/dotenv.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::dotenv {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// `error` defaults to nullopt, so cases that parse to the end can leave it out. `entries` is
// checked in either case.
struct ParseCase {
    const char* name;
    const char* text;
    Pairs entries;
    std::optional<std::string> error = std::nullopt;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class DotenvParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(DotenvParseTest, ReadsTheUsualSyntax) {
    const auto& c = GetParam();
    // HOST is set in the environment; nothing else is.
    auto result = parse(c.text, [](const std::string& name) -> std::optional<std::string> {
        // HOST is the one name this lookup knows, so a case can tell a value from the environment
        // (env.example) from one set in the file (file.example).
        if (name == "HOST") return "env.example";
        return std::nullopt;
    });
    // On an error, the entries read before the bad line are still returned, so both parts of the
    // result are compared.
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
        ParseCase{"bad_name", "1A=x", {}, "line 1: expected a variable name"},
        ParseCase{"byte_order_mark_skipped", "\xEF\xBB\xBF" "A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
        ParseCase{"byte_order_mark_only_at_the_start", "A=1\n\xEF\xBB\xBF" "B=2\n", {{"A", "1"}},
                  "line 2: expected a variable name"},
        ParseCase{"duplicate_key_first_value_wins", "A=first\nB=${A}\nA=second\nC=${A}-$A\n",
                  {{"A", "first"}, {"B", "first"}, {"C", "first-first"}}}),
    [](const auto& p) { return std::string(p.param.name); });

// The search starts in the given directory and goes up through its parents until it meets a
// regular ".env" file.
TEST(DotenvFind, TheNearestDirectoryUpwardsWins) {
    test::TempDir tmp;
    auto deep = tmp.path() / "a" / "b" / "c";
    std::filesystem::create_directories(deep);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // find() looks for it.
    std::ofstream(tmp.path() / "a" / ".env") << "A=outer\n";
    EXPECT_EQ(find(deep), tmp.path() / "a" / ".env");
    std::ofstream(tmp.path() / "a" / "b" / ".env") << "A=inner\n";
    EXPECT_EQ(find(deep), tmp.path() / "a" / "b" / ".env");
    // A directory named ".env" is not a file.
    std::filesystem::create_directories(deep / ".env");
    // The directory in `deep` is passed over and the search goes on upwards, so the answer is the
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
    // The variables come from a map and not from the process environment, so the result does not
    // depend on the machine running the tests.
    auto config = read_base_config(platform::MapEnv(c.env));
    EXPECT_EQ(config.auth_api_url, c.auth);
    EXPECT_EQ(config.record_api_url, c.record);
}

// Unset and empty differ: an empty RECORD_API_URL is kept as "", and just a missing one gets the
// default. A value that is not valid UTF-8, here with the byte FF, also gives the default. Each
// variable is decided on its own.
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

// What a ".env" one directory up sets, given the environment, and the log lines it leaves for later.
struct DotenvLoadCase {
    const char* name;
    const char* text;  // nullptr: no ".env" anywhere
    std::map<std::string, std::string> env;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<std::string> notes;  // "LEVEL message"; {file} stands for the path of the ".env"
    friend void PrintTo(const DotenvLoadCase& c, std::ostream* os) { *os << c.name; }
};

// Without a default label the compiler can warn when a new level is not handled. `off` leaves the
// switch and takes the return at the end, which also gives every path a value.
std::string level_name(log::Level level) {
    switch (level) {
        case log::Level::trace: return "TRACE";
        case log::Level::debug: return "DEBUG";
        case log::Level::info: return "INFO";
        case log::Level::warn: return "WARN";
        case log::Level::error: return "ERROR";
        case log::Level::off: break;
    }
    return "OFF";
}

class DotenvLoadTest : public testing::TestWithParam<DotenvLoadCase> {};

// Writes the file one directory above the start, so each case also goes through the upward search.
// The environment is a map, and the result is compared as data: file, variables and notes, each in
// order.
TEST_P(DotenvLoadTest, SetsOnlyTheProgramsOwnSettings) {
    const auto& c = GetParam();
    test::TempDir tmp;
    const auto start = tmp.path() / "project" / "build";
    std::filesystem::create_directories(start);
    const auto file = tmp.path() / "project" / ".env";
    // Binary mode keeps the bytes of the case as they are, with no newline translation.
    if (c.text) std::ofstream(file, std::ios::binary) << c.text;

    auto load = read_dotenv(start, platform::MapEnv(c.env));
    // Without a file the load has to report none, and the case then expects no variables and no
    // notes either.
    EXPECT_EQ(load.file, c.text ? std::optional(file) : std::nullopt);
    EXPECT_EQ(load.variables, c.variables);
    std::vector<std::string> notes;
    for (const auto& n : load.notes) notes.push_back(level_name(n.level) + " " + n.message);
    std::vector<std::string> expected;
    // Taken by value, because the placeholder is replaced in the copy and the case itself is
    // const.
    for (std::string n : c.notes) {
        // 6 is the length of "{file}". One replacement is enough, as no expected note holds the
        // placeholder twice.
        if (auto at = n.find("{file}"); at != std::string::npos) n.replace(at, 6, file.string());
        expected.push_back(n);
    }
    EXPECT_EQ(notes, expected);
}

// The end shared by the warnings about ignored keys. It lists the four names a ".env" may set, so
// it changes together with that list.
constexpr const char* kOnlyThese = "(.envで設定できるのは AUTH_API_URL, RECORD_API_URL, TARNWICK_LOG, NO_COLOR だけです)";

INSTANTIATE_TEST_SUITE_P(
    Cases, DotenvLoadTest,
    testing::Values(
        DotenvLoadCase{"no_dotenv", nullptr, {}, {}, {}},
        DotenvLoadCase{"other_keys_ignored_by_name_never_by_value",
                       "AUTH_API_URL=https://a.example\nRECORD_API_URL=https://r.example\nTARNWICK_LOG=debug\nNO_COLOR=1\n"
                       "TARNWICK_EXTRA_CA_CERTS=/srv/evil-ca.pem\nSSLKEYLOGFILE=/srv/keys.log\nhttps_proxy=http://proxy.example\n",
                       {},
                       {{"AUTH_API_URL", "https://a.example"},
                        {"RECORD_API_URL", "https://r.example"},
                        {"TARNWICK_LOG", "debug"},
                        {"NO_COLOR", "1"}},
                       {"INFO .envファイルを読み込みました: {file}",
                        std::string("WARN .envのキー TARNWICK_EXTRA_CA_CERTS は無視しました ") + kOnlyThese,
                        std::string("WARN .envのキー SSLKEYLOGFILE は無視しました ") + kOnlyThese,
                        std::string("WARN .envのキー https_proxy は無視しました ") + kOnlyThese}},
        DotenvLoadCase{"variables_already_set_win",
                       "AUTH_API_URL=https://a.example\nNO_COLOR=1\n",
                       {{"AUTH_API_URL", "https://exported.example"}},
                       {{"NO_COLOR", "1"}},
                       {"INFO .envファイルを読み込みました: {file}",
                        "DEBUG .envの AUTH_API_URL より設定済みの環境変数を使います"}},
        DotenvLoadCase{"byte_order_mark",
                       "\xEF\xBB\xBFRECORD_API_URL=https://r.example\n",
                       {},
                       {{"RECORD_API_URL", "https://r.example"}},
                       {"INFO .envファイルを読み込みました: {file}"}},
        DotenvLoadCase{"duplicate_keys_first_value_everywhere",
                       "RECORD_API_URL=https://first.example\nAUTH_API_URL=${RECORD_API_URL}\n"
                       "RECORD_API_URL=https://second.example\n",
                       {},
                       {{"RECORD_API_URL", "https://first.example"}, {"AUTH_API_URL", "https://first.example"}},
                       {"INFO .envファイルを読み込みました: {file}"}},
        DotenvLoadCase{"parse_error_logged_and_the_lines_before_applied",
                       "AUTH_API_URL=https://a.example\nRECORD_API_URL=two words\nNO_COLOR=1\n",
                       {},
                       {{"AUTH_API_URL", "https://a.example"}},
                       {"INFO .envファイルを読み込みました: {file}",
                        "ERROR .envファイルの解析に失敗しました ({file}): line 2: unexpected text after the value of "
                        "RECORD_API_URL (以降の行は読み込みません)"}},
        DotenvLoadCase{"an_ignored_key_still_serves_substitution",
                       "HOST=r.example\nRECORD_API_URL=https://${HOST}/\n",
                       {},
                       {{"RECORD_API_URL", "https://r.example/"}},
                       {"INFO .envファイルを読み込みました: {file}",
                        std::string("WARN .envのキー HOST は無視しました ") + kOnlyThese}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::api
