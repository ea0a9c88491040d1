/*
 * Checks how log directives are parsed, when colour is on, how control characters are escaped, and
 * what really lands in the output stream. The first three are value tests with no shared state.
 * The LogLines tests go through one process-wide logger that log_stream() installs on first use
 * into a temporary file, which the console also writes to. Each of them notes the file's size
 * first, writes, then reads back from that offset, so lines left by earlier tests do not count.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.hpp"
#include "platform/log.hpp"

namespace tarnwick::log {
namespace {

// An `env` of nullopt stands for a variable that is not set, which is a separate case from an
// empty one.
struct FilterCase {
    std::optional<std::string> env;
    Level level;
    std::string target;
    bool shown;
    friend void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.env.value_or("<unset>") << " " << c.target; }
};

class FilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, DecidesWhatIsShown) {
    const auto& c = GetParam();
    EXPECT_EQ(Filter::from_env_value(c.env).enabled(c.level, c.target), c.shown);
}

// Directives pair a target prefix with a level, and a bare level covers the rest. With
// "info,quorvel_lib::features=debug", debug passes for quorvel_lib::features::record but not for
// quorvel_lib::bridge, which falls back to info. "quorvel_lib::feat" does not match
// quorvel_lib::features, because a prefix has to end at a "::" boundary. A list without a bare
// level leaves other targets off, so "quorvel_lib::bridge=debug" hides even info from quorvel_lib.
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

// An empty NO_COLOR counts as unset, so colour stays on.
TEST(Colour, OnlyNonEmptyNoColorTurnsItOff) {
    EXPECT_TRUE(colour_from_no_color(std::nullopt));
    EXPECT_TRUE(colour_from_no_color(""));
    EXPECT_FALSE(colour_from_no_color("1"));
}

struct EscapeCase {
    std::string name;
    std::string text;
    std::string logged;
    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

class EscapeControls : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControls, MakesControlCharactersVisibleAndKeepsTheRest) {
    EXPECT_EQ(escape_controls(GetParam().text), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapeControls,
    testing::Values(EscapeCase{"plain", "トークンを保存しました (長さ: 42)", "トークンを保存しました (長さ: 42)"},
                    EscapeCase{"crlf", "access_denied\r\nERROR forged", "access_denied\\r\\nERROR forged"},
                    EscapeCase{"tab_and_nul", std::string("a\tb\0c", 5), "a\\tb\\x00c"},
                    EscapeCase{"terminal_escape", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
                    EscapeCase{"delete", "x\x7f", "x\\x7f"},
                    EscapeCase{"c1_next_line_and_csi", "a\xc2\x85" "b\xc2\x9b" "c", "a\\u0085b\\u009bc"},
                    // U+00A0 and beyond are text; a backslash stays one; a cut-off or stray byte is no control.
                    EscapeCase{"not_controls", "\xc2\xa0\\n \xc2", "\xc2\xa0\\n \xc2"}),
    [](const auto& p) { return p.param.name; });

// The process logger, installed once for this test program, with colour, into an unbuffered file: each
// of the sink's pieces is a write of its own there, as on standard error.
std::FILE* log_stream() {
    // The initialiser of a function-local static runs once, on the first call, so the logger is
    // installed when a test first asks for the stream or its size.
    static std::FILE* file = [] {
        std::FILE* f = std::tmpfile();
        // setvbuf has to come before any other operation on the stream. Without a buffer the bytes
        // reach the descriptor at once, where fstat and pread can see them.
        std::setvbuf(f, nullptr, _IONBF, 0);
        Settings settings;
        settings.filter = Filter::from_env_value("debug");
        settings.colour = true;
        settings.out = f;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns the file.
        EXPECT_TRUE(install(settings).has_value());
        console::set_stream(f);
        return f;
    }();
    return file;
}

// The stream's lines from byte `from` on.
std::vector<std::string> lines_from(long from) {
    std::string all;
    char buf[65536];
    for (off_t at = from;;) {
        // pread takes its own offset and leaves the shared file position alone, so reading back
        // does not move the place where the logger writes next. Both end of file (0) and an error
        // (-1) end the loop.
        ssize_t n = ::pread(fileno(log_stream()), buf, sizeof buf, at);
        if (n <= 0) break;
        all.append(buf, static_cast<size_t>(n));
        at += n;
    }
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

long stream_size() {
    struct stat st {};
    ::fstat(fileno(log_stream()), &st);
    return static_cast<long>(st.st_size);
}

// A CR/LF in outside text, in a log line or a console line, forges no line of its own.
TEST(LogLines, OutsideTextCannotStartALineOfItsOwn) {
    // Taken before anything is written. It also installs the logger if this test is the first to
    // run.
    const long from = stream_size();
    const std::string outside = "access_denied\r\n2026-12-18T00:00:00.000000Z ERROR quorvel_lib: forged";
    info("quorvel_lib::test", "callback error: {}", outside);
    // The newline in the format string ends the line, while the CR and LF inside the argument have
    // to come out as visible text.
    console::print("❌ {}\n", outside);
    auto lines = lines_from(from);
    // Two calls give two lines; a raw newline let through in either would add another. ASSERT,
    // because the checks below index into the vector.
    ASSERT_EQ(lines.size(), 2u);
    // Compares the end of the line, since it starts with a timestamp that changes and a coloured
    // level.
    EXPECT_TRUE(lines[0].ends_with(
        "quorvel_lib::test: callback error: access_denied\\r\\n2026-12-18T00:00:00.000000Z ERROR quorvel_lib: forged"))
        << lines[0];
    EXPECT_EQ(lines[1], "❌ access_denied\\r\\n2026-12-18T00:00:00.000000Z ERROR quorvel_lib: forged");
}

// Log lines and console lines written at once from many threads to one stream each stay whole.
TEST(LogLines, ConsoleAndLogLinesWrittenAtOnceStayWhole) {
    const long from = stream_size();
    constexpr int kThreads = 4;
    constexpr int kLines = 2500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value: the loop changes it and ends while the threads are still
        // running.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) info("quorvel_lib::test", "log line {} of {}", i, t);
        });
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) console::print("🔍 console line {} of {}\n", i, t);
        });
    }
    // All writers have to be done before the file is read, or the count below would fall short.
    for (auto& thread : threads) thread.join();
    // regex_match has to cover the whole line, so a piece of another line in front, behind or in
    // the middle makes it fail. One digit is enough for the thread number, which stays below
    // kThreads = 4.
    const std::regex log_line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z \x1b\[32m INFO\x1b\[m quorvel_lib::test: log line \d+ of \d)");
    const std::regex console_line("🔍 console line \\d+ of \\d");
    auto lines = lines_from(from);
    // 2 * 4 * 2500 = 20000 lines. A lost newline lowers the count and a stray one raises it.
    EXPECT_EQ(lines.size(), std::size_t(2 * kThreads * kLines));
    int broken = 0;
    // Counts the broken lines and reports them once, so that a failure does not print up to
    // thousands of messages.
    for (const auto& line : lines)
        if (!std::regex_match(line, log_line) && !std::regex_match(line, console_line)) ++broken;
    EXPECT_EQ(broken, 0) << "of " << lines.size() << " lines";
}

}  // namespace
}  // namespace tarnwick::log
