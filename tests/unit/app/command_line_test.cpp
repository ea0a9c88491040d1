/*
 * Feeds argument lists to read_command_line and compares the CommandLine it returns, down to the
 * exact Japanese error texts. One table covers how the program starts, the other the requests made
 * with --record and --status; both tests put a program name in front of a row's arguments, as argv
 * would have it. Plain tests then check the hidden start and the help, version and usage-error
 * texts. Cases share no state, so rows can be added or reordered.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "generated/product.hpp"

namespace tarnwick::app {
namespace {

// Rows are positional aggregates, so a new field belongs after the existing ones; the defaults let
// a row for a plain successful start stop after `start`.
struct Case {
    const char* name;
    std::vector<const char*> args;  // after the program's name
    Start start;
    // Checked on refused rows too: `--automation --display` ends in a usage error yet expects
    // true, so a switch read before the mistake is kept.
    bool automation = false;
    const char* error = "";
    // gtest finds this overload by argument-dependent lookup and prints the row's name on failure
    // instead of the object's raw bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ReadCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, DecidesHowTheProgramStarts) {
    const auto& c = GetParam();
    // Element 0 is not parsed as an argument: the row without arguments still opens the window,
    // while a stray `notes.txt` is refused.
    std::vector<const char*> args{"/usr/bin/tarnwick"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = read_command_line(args);
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.automation, c.automation);
    EXPECT_EQ(line.error, c.error);
}

using enum Start;
// A mistake beats a --help given before it, and --help beats a --version given before it. Messages
// about unknown options carry only the name, so `--colour=never` is reported as `--colour`. After
// `--` even `--help` is an argument. The lambda at the end supplies the gtest names, which must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLine,
    testing::Values(
        Case{"nothing_opens_the_window", {}, window},
        // What WebKitWebDriver starts: exactly the arguments of its session's browserOptions.
        Case{"automation", {"--automation"}, window, true},
        Case{"help", {"--help"}, help},
        Case{"short_help", {"-h"}, help},
        Case{"version", {"--version"}, version},
        Case{"help_wins_over_version", {"--version", "--help"}, help},
        // GTK's options stay usable; their values are skipped, never read as options or arguments.
        Case{"toolkit_joined_value", {"--display=:5", "--automation"}, window, true},
        Case{"toolkit_separate_value", {"--display", ":5", "--class", "Tarnwick", "--g-fatal-warnings"}, window},
        Case{"toolkit_value_that_looks_like_an_option", {"--name", "--version"}, window},
        Case{"toolkit_missing_value", {"--automation", "--display"}, usage_error, true,
             "オプション --display には値が必要です"},
        Case{"end_of_options_alone", {"--automation", "--"}, window, true},
        Case{"unknown_long", {"--recording", "in"}, usage_error, false, "不明なオプションです: --recording"},
        Case{"unknown_with_value", {"--colour=never"}, usage_error, false, "不明なオプションです: --colour"},
        Case{"unknown_short", {"-v"}, usage_error, false, "不明なオプションです: -v"},
        Case{"single_dash_long", {"-help"}, usage_error, false, "不明なオプションです: -help"},
        Case{"no_abbreviations", {"--auto"}, usage_error, false, "不明なオプションです: --auto"},
        Case{"switch_with_value", {"--automation=yes"}, usage_error, false, "オプション --automation は値を取りません"},
        Case{"argument", {"notes.txt"}, usage_error, false, "余分な引数です: notes.txt"},
        Case{"lone_dash", {"-"}, usage_error, false, "余分な引数です: -"},
        Case{"argument_after_end_of_options", {"--", "--help"}, usage_error, false, "余分な引数です: --help"},
        // A mistake is never hidden behind an answer: the first one is reported, whatever else was asked.
        Case{"mistake_wins_over_help", {"--help", "--bogus", "--nope"}, usage_error, false,
             "不明なオプションです: --bogus"},
        Case{"mistake_wins_over_version", {"extra", "--version"}, usage_error, false, "余分な引数です: extra"}),
    [](const auto& p) { return std::string(p.param.name); });

// What --record and --status ask the running program, and the mistakes refused before anything is asked.
struct RequestCase {
    const char* name;
    std::vector<const char*> args;
    const char* error = "";  // empty: a request
    Request::Kind kind = Request::Kind::status;
    std::string action = "";
    std::string category = "";
    // Absent and empty differ: no --memo expects nullopt, while `--memo ""` expects an optional
    // that holds an empty string.
    std::optional<std::string> memo = std::nullopt;
    std::optional<double> value = std::nullopt;
    bool json = false;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class ReadRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(ReadRequest, AsksTheRunningProgramOrSaysWhatIsWrong) {
    const auto& c = GetParam();
    std::vector<const char*> args{"tarnwick"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = read_command_line(args);
    EXPECT_EQ(line.error, c.error);
    // A row that expects an error has no expectations for the request's fields, so the case ends
    // here.
    if (*c.error) {
        EXPECT_EQ(line.start, Start::usage_error);
        return;
    }
    // ASSERT stops the case when no request was read, since comparing its fields would only add
    // misleading failures.
    ASSERT_EQ(line.start, Start::request);
    EXPECT_EQ(line.request.kind, c.kind);
    EXPECT_EQ(line.request.action, c.action);
    EXPECT_EQ(line.request.category, c.category);
    EXPECT_EQ(line.request.memo, c.memo);
    EXPECT_EQ(line.request.value, c.value);
    EXPECT_EQ(line.request.json, c.json);
}

using Kind = Request::Kind;
// Values are judged whole and by exact spelling: `IN` is not `in`, and `12ページ` is refused although
// it begins with a number. Options may come in another order, as `--json --status` shows. Conflict
// messages do not follow the command line: `--automation --record in` is answered with --record
// named first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRequest,
    testing::Values(
        RequestCase{"record", {"--record", "in", "--category", "仕事"}, "", Kind::record, "in", "仕事"},
        RequestCase{"record_joined_values", {"--record=out", "--category=仕事", "--memo=早退"}, "", Kind::record, "out", "仕事", "早退"},
        // A value is whatever follows, also when it looks like an option or is empty.
        RequestCase{"memo_like_an_option", {"--record", "break", "--category", "--json", "--memo", ""}, "", Kind::record,
                    "break", "--json", ""},
        RequestCase{"log_with_a_value", {"--record", "log", "--category", "読書", "--value", "12.5"}, "", Kind::record, "log",
                    "読書", std::nullopt, 12.5},
        // Below zero is the record dialog's own refusal, given by the running program with its text.
        RequestCase{"log_below_zero", {"--record", "log", "--category", "読書", "--value=-1"}, "", Kind::record, "log", "読書",
                    std::nullopt, -1.0},
        RequestCase{"status", {"--status"}},
        RequestCase{"status_json", {"--json", "--status"}, "", Kind::status, "", "", std::nullopt, std::nullopt, true},
        RequestCase{"unknown_action", {"--record", "IN", "--category", "仕事"}, "オプション --record の値は in, break, back, out, log のいずれかです: IN"},
        RequestCase{"no_category", {"--record", "in"}, "オプション --record には --category が必要です"},
        RequestCase{"category_alone", {"--category", "仕事"}, "オプション --category は --record と一緒に指定してください"},
        RequestCase{"json_alone", {"--json"}, "オプション --json は --status と一緒に指定してください"},
        RequestCase{"not_a_number", {"--record", "log", "--category", "読書", "--value", "12ページ"},
                    "オプション --value には数値を指定してください: 12ページ"},
        RequestCase{"not_finite", {"--record", "log", "--category", "読書", "--value", "inf"}, "オプション --value には数値を指定してください: inf"},
        RequestCase{"value_for_a_timed_action", {"--record", "in", "--category", "仕事", "--value", "1"},
                    "オプション --value は --record log にだけ指定できます"},
        RequestCase{"both", {"--record", "in", "--category", "仕事", "--status"}, "オプション --record と --status は同時に指定できません"},
        RequestCase{"with_hidden", {"--status", "--hidden"}, "オプション --status と --hidden は同時に指定できません"},
        RequestCase{"with_automation", {"--automation", "--record", "in", "--category", "仕事"},
                    "オプション --record と --automation は同時に指定できません"},
        RequestCase{"hidden_driven", {"--hidden", "--automation"}, "オプション --hidden と --automation は同時に指定できません"},
        RequestCase{"twice", {"--record", "in", "--category", "仕事", "--category", "勉強"}, "オプション --category が2回指定されています"},
        RequestCase{"not_utf8", {"--record", "in", "--category", "\xff\xfe"}, "オプション --category の値が UTF-8 ではありません"}),
    [](const auto& p) { return std::string(p.param.name); });

// --hidden is not a start mode of its own: `start` stays window, so code that looks at `start`
// alone cannot tell the two apart.
TEST(CommandLine, HiddenStartsTheWindowWithoutShowingIt) {
    const std::vector<const char*> args{"tarnwick", "--hidden"};
    const CommandLine line = read_command_line(args);
    EXPECT_EQ(line.start, Start::window);
    EXPECT_TRUE(line.hidden);
}

// The spacing is part of the check: descriptions begin after 23 columns, which is 2 + 10 + 11 for
// `-h, --help` and 6 + 15 + 2 for `--record=ACTION`. Only the usage line is tied to the start of
// the text, so a new option's line breaks nothing here unless it widens that column.
TEST(CommandLineTexts, HelpListsEveryOptionWithItsLine) {
    const std::string help = help_text();
    EXPECT_TRUE(help.starts_with("使い方: tarnwick [オプション]\n")) << help;
    EXPECT_NE(help.find("  -h, --help           この説明を表示して終了します\n"), std::string::npos) << help;
    EXPECT_NE(help.find("      --version        バージョンを表示して終了します\n"), std::string::npos) << help;
    EXPECT_NE(help.find("      --record=ACTION  記録します (in, break, back, out, log のいずれか)\n"), std::string::npos) << help;
    EXPECT_NE(help.find("      --automation     WebDriver による操作を許可します"), std::string::npos) << help;
    EXPECT_NE(help.find("GTK の標準オプションも使えます:\n"
                        "  --display=DISPLAY, --class=CLASS, --name=NAME, --gtk-module=MODULES,\n"
                        "  --g-fatal-warnings\n"),
              std::string::npos)
        << help;
}

// The version is taken from product::kVersion, so a new version needs no edit here. The usage
// error wraps a bare message in the program's name and a second line that points to --help.
TEST(CommandLineTexts, VersionAndUsageErrorNameTheProgram) {
    EXPECT_EQ(version_text(), "tarnwick " + std::string(product::kVersion) + "\n");
    EXPECT_EQ(usage_error_text("不明なオプションです: --bogus"),
              "tarnwick: 不明なオプションです: --bogus\n使い方は tarnwick --help で表示できます。\n");
}

}  // namespace
}  // namespace tarnwick::app
