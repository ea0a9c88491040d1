// The bridge contract as the UI sees it, through the real tarnwick-bridge executable.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include <set>

#include "app/commands.hpp"
#include "support/process.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;

test::ProcessResult bridge(const std::string& input, std::map<std::string, std::optional<std::string>> env = {}) {
    env.try_emplace("TARNWICK_LOG", std::nullopt);
    env.try_emplace("NO_COLOR", std::nullopt);
    return test::run_process(test::build_path("tarnwick-bridge"), {.args = {}, .env = env, .input = input, .cwd = {}});
}

struct ContractCase {
    std::string name;
    std::string request;
    std::string answer;
    friend void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }
};

class Contract : public testing::TestWithParam<ContractCase> {};

TEST_P(Contract, AnswersExactly) {
    auto r = bridge(GetParam().request + "\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, GetParam().answer + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Contract,
    testing::Values(
        ContractCase{"unknown_name", R"({"id":1,"cmd":"sync_offline_data","args":{}})",
                     R"({"id":1,"error":"Command sync_offline_data not found"})"},
        ContractCase{"record_without_category", R"({"id":2,"cmd":"record","args":{"action":"in"}})",
                     R"({"id":2,"error":"invalid args `categoryId` for command `record`: command record missing required key categoryId"})"},
        ContractCase{"wrong_type", R"({"id":3,"cmd":"get_record_history","args":{"year":"2025","month":3}})",
                     R"({"id":3,"error":"invalid args `year` for command `get_record_history`: invalid type: string \"2025\", expected i32"})"},
        ContractCase{"i32_out_of_range",
                     R"({"id":4,"cmd":"create_category","args":{"name":"a","categoryType":"duration","color":"#fff","sortOrder":4294967296}})",
                     R"({"id":4,"error":"invalid args `sortOrder` for command `create_category`: invalid value: integer `4294967296`, expected i32"})"},
        ContractCase{"update_category_without_color",
                     R"({"id":5,"cmd":"update_category","args":{"id":1,"name":"a","sortOrder":1}})",
                     R"({"id":5,"error":"invalid args `color` for command `update_category`: command update_category missing required key color"})"},
        ContractCase{"string_id_kept", R"({"id":"abc","cmd":"nope"})", R"({"id":"abc","error":"Command nope not found"})"}),
    [](const auto& p) { return p.param.name; });

// Each integer type's exact maximum, written as JSON text (so parsed as an unsigned number), is accepted; one
// more is refused. The commands then run and fail for want of a session, never on their arguments.
TEST(Contract, IntegerArgumentsAcceptTheirExactMaximum) {
    struct Case {
        std::string args_at_max;
        std::string args_past_max;
        std::string refusal;
    };
    const std::vector<std::pair<std::string, Case>> cases = {
        {"handle_auth_error",
         {R"({"errorType":"api_error","errorDetails":"X: y","statusCode":65535})",
          R"({"errorType":"api_error","errorDetails":"X: y","statusCode":65536})",
          "invalid args `statusCode` for command `handle_auth_error`: invalid value: integer `65536`, expected u16"}},
        {"get_record_history",
         {R"({"year":2147483647,"month":1})", R"({"year":2147483648,"month":1})",
          "invalid args `year` for command `get_record_history`: invalid value: integer `2147483648`, expected i32"}},
        {"delete_category",
         {R"({"id":9223372036854775807})", R"({"id":9223372036854775808})",
          "invalid args `id` for command `delete_category`: invalid value: integer `9223372036854775808`, expected i64"}},
    };
    for (const auto& [cmd, c] : cases) {
        auto at_max = bridge(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + c.args_at_max + "}\n",
                             {{"HOME", "/nonexistent-home"}, {"RECORD_API_URL", "https://127.0.0.1:9"}});
        EXPECT_EQ(at_max.out.find("invalid args"), std::string::npos) << cmd << ": " << at_max.out;
        auto past = bridge(R"({"id":1,"cmd":")" + cmd + R"(","args":)" + c.args_past_max + "}\n");
        EXPECT_EQ(past.out, R"({"id":1,"error":")" + c.refusal + "\"}\n") << cmd;
    }
    auto status = bridge(R"({"id":1,"cmd":"handle_auth_error","args":{"errorType":"api_error","errorDetails":"X: y","statusCode":65535}})" "\n");
    EXPECT_NE(status.out.find(R"("error_code":"API_ERROR_65535")"), std::string::npos) << status.out;
}

// The lines of `out`, sorted: requests read together run at once, so their answers come in any order.
std::vector<std::string> sorted_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::ranges::sort(lines);
    return lines;
}

// A request nested far past any command's arguments is refused as malformed, answered with its id whenever
// that can be read; the host lives on and answers the next line.
TEST(Contract, DeeplyNestedRequestsAreRefusedWithTheirIdAndTheHostGoesOn) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string id_at_limit = std::string(63, '[') + std::string(63, ']');  // the request object is level 1 of 64
    const std::string id_past_limit = std::string(64, '[') + std::string(64, ']');
    auto r = bridge(R"({"id":1,"cmd":"record","args":)" + deep + "}\n" +
                    R"({"args":{"a":)" + deep + R"(},"id":["two",{"n":2}],"cmd":"record"})" + "\n" +
                    R"({"id":"x","id":3,"cmd":"record","args":)" + deep + "}\n" +
                    R"({"id":)" + id_at_limit + R"(,"args":)" + deep + "}\n" +
                    R"({"id":)" + deep + R"(,"cmd":"x"})" + "\n" +
                    R"({"id":)" + id_past_limit + R"(,"args":)" + deep + "}\n" +
                    R"({"id":6,"cmd":"record","args":)" + deep + "\n" +  // not JSON: one bracket short
                    R"([{"id":7},)" + deep + "]\n" +                      // not an object
                    R"({"id":8,"cmd":"nope"})" + "\n");
    EXPECT_EQ(r.exit_code, 0);
    const std::string refused = R"("error":"invalid request: expected {\"id\", \"cmd\", \"args\"}"})";
    EXPECT_EQ(sorted_lines(r.out), sorted_lines(R"({"id":1,)" + refused + "\n" +
                                                R"({"id":["two",{"n":2}],)" + refused + "\n" +
                                                R"({"id":3,)" + refused + "\n" +
                                                R"({"id":)" + id_at_limit + "," + refused + "\n" +
                                                R"({"id":null,)" + refused + "\n" +
                                                R"({"id":null,)" + refused + "\n" +
                                                R"({"id":null,)" + refused + "\n" +
                                                R"({"id":null,)" + refused + "\n" +
                                                R"({"id":8,"error":"Command nope not found"})" "\n"));
}

// Extra keys and an absent or null optional reach the command exactly as the declared keys alone would:
// the answers of each group are the same line.
TEST(Contract, UndeclaredKeysAndEmptyOptionalsChangeNothing) {
    const std::vector<std::vector<std::string>> groups = {
        {R"({"id":1,"cmd":"record","args":{"action":"in","categoryId":1}})",
         R"({"id":1,"cmd":"record","args":{"action":"in","categoryId":1,"accessToken":"x","apiBaseUrl":"https://e"}})"},
        {R"({"id":1,"cmd":"update_category","args":{"id":1,"name":"a","color":"#fff","sortOrder":1}})",
         R"({"id":1,"cmd":"update_category","args":{"id":1,"name":"a","color":"#fff","sortOrder":1,"unit":null}})"},
    };
    for (const auto& group : groups) {
        std::string first;
        for (const auto& request : group) {
            auto r = bridge(request + "\n", {{"HOME", "/nonexistent-home"}, {"RECORD_API_URL", "http://127.0.0.1:9"}});
            ASSERT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.out.find("invalid args"), std::string::npos) << r.out;
            if (first.empty()) first = r.out;
            EXPECT_EQ(r.out, first) << request;
        }
    }
}

TEST(Contract, EveryRegisteredCommandAnswers) {
    const auto names = app::build_registry().names();
    // The 46 of the first release, then the preferences' two, the offline queue's seven, the desktop's clock state
    // and the away-from-the-desk question's two.
    ASSERT_EQ(names.size(), 58u);
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // Anchors of the registration order: first, the record commands' block, the first release's last.
    EXPECT_EQ(names.front(), "get_user_config");
    EXPECT_EQ(names[2], "get_categories");
    EXPECT_EQ(names[6], "record");
    EXPECT_EQ(names[10], "delete_record");
    EXPECT_EQ(names[45], "get_oauth_config");
    // Bare names without arguments: a registered command answers anything but "not found".
    std::string input;
    for (size_t i = 0; i < names.size(); ++i)
        input += json({{"id", i}, {"cmd", names[i]}, {"args", json::object()}}).dump() + "\n";
    // Nothing reachable: the backends are plain http (refused before any request) and the probes a closed port.
    auto r = bridge(input, {{"HOME", "/nonexistent-home"}, {"AUTH_API_URL", "http://127.0.0.1:9"},
                            {"RECORD_API_URL", "http://127.0.0.1:9"}, {"TARNWICK_PROBE_URLS", "https://127.0.0.1:9"},
                            {"BROWSER", "/bin/false"}});
    std::istringstream lines(r.out);
    std::string line;
    size_t answers = 0;
    while (std::getline(lines, line)) {
        auto answer = json::parse(line);
        ASSERT_TRUE(answer.contains("id")) << line;
        ++answers;
        if (answer.contains("error")) {
            EXPECT_EQ(answer["error"].get<std::string>().find("not found"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(answers, names.size());
}

// A caller's text with a CR/LF in it reaches the console line that reports it escaped: it starts no line of
// its own among the log's.
TEST(Logging, TextFromACallerForgesNoLine) {
    const std::string forged = "2026-12-18T00:00:00.000000Z ERROR quorvel_lib: forged";
    auto r = bridge(json({{"id", 1},
                          {"cmd", "handle_auth_error"},
                          {"args", {{"errorType", "api_error"}, {"errorDetails", "boom\r\n" + forged}, {"statusCode", 500}}}})
                        .dump() +
                    "\n");
    EXPECT_EQ(r.exit_code, 0);
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with(forged)) << r.err;
    EXPECT_NE(r.err.find("boom\\r\\n" + forged), std::string::npos) << r.err;
}

struct LogCase {
    std::string name;
    std::optional<std::string> filter;
    std::optional<std::string> no_color;
    bool debug_shown;
    bool colour;
    friend void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }
};

class Logging : public testing::TestWithParam<LogCase> {};

TEST_P(Logging, FilterAndColourFromTheEnvironment) {
    const auto& c = GetParam();
    auto r = bridge(R"({"id":1,"cmd":"sync_offline_data"})" "\n", {{"TARNWICK_LOG", c.filter}, {"NO_COLOR", c.no_color}});
    EXPECT_NE(r.err.find("INFO"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quorvel_lib: Quorvel-in アプリケーション起動"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("unknown command: sync_offline_data") != std::string::npos, c.debug_shown) << r.err;
    EXPECT_EQ(r.err.find("\x1b[") != std::string::npos, c.colour) << r.err;
    EXPECT_EQ(r.out, "{\"id\":1,\"error\":\"Command sync_offline_data not found\"}\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Logging,
                         testing::Values(LogCase{"unset", std::nullopt, std::nullopt, false, true},
                                         LogCase{"empty", "", std::nullopt, false, true},
                                         LogCase{"invalid", "chatty", std::nullopt, false, true},
                                         LogCase{"debug", "debug", std::nullopt, true, true},
                                         LogCase{"no_color_set", "info", "1", false, false},
                                         LogCase{"no_color_empty", "info", "", false, true}),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace tarnwick
