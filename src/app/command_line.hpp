#pragma once
// The program's command line, read first thing at the entry: `--help` and `--version` answer before logging,
// configuration or a display exist, and a mistyped option ends the program with its reason instead of
// opening a window that silently ignores it. Pure: the entry prints what these functions return and exits.
//
// Each option is listed once, in kOptions; the help text is made from that list, and the manual page
// (packaging/tarnwick.1) documents the same names, which a test compares. GTK's standard options
// (kToolkitOptions) are accepted and left where they are: gtk_init takes them out of argv later.
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::app {

struct Option {
    std::string_view name;        // the long name, without its "--"
    std::string_view short_name;  // a one-letter alias, or empty
    std::string_view value;       // the name of its value ("DISPLAY"), empty for a switch
    std::string_view help;        // its line in --help
};

// The program's own options.
inline constexpr Option kOptions[] = {
    {"help", "h", "", "この説明を表示して終了します"},
    {"version", "", "", "バージョンを表示して終了します"},
    // Anything that reaches WebKit's inspector port can then drive the window, so nothing but a test's
    // WebDriver session (which passes exactly this argument) may ask for it.
    {"automation", "", "", "WebDriver による操作を許可します (エンドツーエンドテスト用)"},
};

// The options GTK 3 takes out of argv in gtk_init (Debian's build: no debug options). Like GLib's option
// parser, a value is either joined by "=" or the next argument, whatever it looks like.
inline constexpr Option kToolkitOptions[] = {
    {"display", "", "DISPLAY", ""}, {"class", "", "CLASS", ""},       {"name", "", "NAME", ""},
    {"gtk-module", "", "MODULES", ""}, {"g-fatal-warnings", "", "", ""},
};

enum class Start {
    window,       // open the window
    help,         // print help_text() and exit 0
    version,      // print version_text() and exit 0
    usage_error,  // print usage_error_text(error) on standard error and exit kUsageErrorStatus
};

inline constexpr int kUsageErrorStatus = 2;

struct CommandLine {
    Start start = Start::window;
    bool automation = false;  // --automation
    std::string error;        // usage_error: what was wrong with which argument, one line
};

// args[0] is the program. A mistake anywhere wins over --help and --version (the first one is reported),
// and --help wins over --version. "--" ends the options; the program takes no other arguments.
CommandLine read_command_line(std::span<const char* const> args);

std::string help_text();
std::string version_text();
std::string usage_error_text(std::string_view error);

}  // namespace tarnwick::app
