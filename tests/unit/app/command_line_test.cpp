#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "generated/product.hpp"

namespace tarnwick::app {
namespace {

struct Case {
    const char* name;
    std::vector<const char*> args;  // after the program's name
    Start start;
    bool automation = false;
    const char* error = "";
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ReadCommandLine : public testing::TestWithParam<Case> {};

TEST_P(ReadCommandLine, DecidesHowTheProgramStarts) {
    const auto& c = GetParam();
    std::vector<const char*> args{"/usr/bin/tarnwick"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine line = read_command_line(args);
    EXPECT_EQ(line.start, c.start);
    EXPECT_EQ(line.automation, c.automation);
    EXPECT_EQ(line.error, c.error);
}

using enum Start;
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
        Case{"unknown_long", {"--record", "in"}, usage_error, false, "不明なオプションです: --record"},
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

TEST(CommandLineTexts, HelpListsEveryOptionWithItsLine) {
    const std::string help = help_text();
    EXPECT_TRUE(help.starts_with("使い方: tarnwick [オプション]\n")) << help;
    EXPECT_NE(help.find("  -h, --help        この説明を表示して終了します\n"), std::string::npos) << help;
    EXPECT_NE(help.find("      --version     バージョンを表示して終了します\n"), std::string::npos) << help;
    EXPECT_NE(help.find("      --automation  WebDriver による操作を許可します"), std::string::npos) << help;
    EXPECT_NE(help.find("GTK の標準オプションも使えます:\n"
                        "  --display=DISPLAY, --class=CLASS, --name=NAME, --gtk-module=MODULES,\n"
                        "  --g-fatal-warnings\n"),
              std::string::npos)
        << help;
}

TEST(CommandLineTexts, VersionAndUsageErrorNameTheProgram) {
    EXPECT_EQ(version_text(), "tarnwick " + std::string(product::kVersion) + "\n");
    EXPECT_EQ(usage_error_text("不明なオプションです: --bogus"),
              "tarnwick: 不明なオプションです: --bogus\n使い方は tarnwick --help で表示できます。\n");
}

}  // namespace
}  // namespace tarnwick::app
