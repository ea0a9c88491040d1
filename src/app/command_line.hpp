#pragma once
// The program's command line, read first thing at the entry: `--help` and `--version` answer before logging,
// configuration or a display exist, and a mistyped option ends the program with its reason instead of
// opening a window that silently ignores it. Pure: the entry prints what these functions return and exits.
//
// Each option is listed once, in kOptions; the help text is made from that list, and the manual page
// (packaging/tarnwick.1) documents the same names, which a test compares. GTK's standard options
// (kToolkitOptions) are accepted and left where they are: gtk_init takes them out of argv later.
#include <optional>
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
    // What the autostart entry starts the program with: at login it waits in the tray.
    {"hidden", "", "", "ウィンドウを表示せずに起動します"},
    // Asked of the running program (started hidden when none runs), which prints one line and exits.
    {"record", "", "ACTION", "記録します (in, break, back, out, log のいずれか)"},
    {"category", "", "NAME", "--record で記録するカテゴリーの名前"},
    {"memo", "", "TEXT", "--record のメモ"},
    {"value", "", "N", "--record log の値"},
    {"status", "", "", "各カテゴリーの状態、経過時間、今日の合計を表示します"},
    {"json", "", "", "--status を JSON で出力します"},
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
    window,       // open the window (hidden with --hidden)
    request,      // ask the running program what `request` says, print its answer and exit with its status
    help,         // print help_text() and exit 0
    version,      // print version_text() and exit 0
    usage_error,  // print usage_error_text(error) on standard error and exit kUsageErrorStatus
};

inline constexpr int kUsageErrorStatus = 2;

// What --record and --status ask the running program.
struct Request {
    enum class Kind { record, status } kind = Kind::status;
    std::string action;    // --record
    std::string category;  // --category
    std::optional<std::string> memo;
    std::optional<double> value;
    bool json = false;  // --json
};

struct CommandLine {
    Start start = Start::window;
    bool automation = false;  // --automation
    bool hidden = false;      // --hidden
    Request request;          // Start::request
    std::string error;        // usage_error: what was wrong with which argument, one line
};

// args[0] is the program. A mistake anywhere wins over --help and --version (the first one is reported),
// and --help wins over --version. "--" ends the options; the program takes no other arguments. --record takes
// one of the five actions and needs --category; --memo and --value go with --record only (--value, a finite
// number, with "log" only: only a one-shot category takes one), --json with --status only; --record and
// --status ask the running program, so they go with neither each other, --hidden nor --automation. Option
// values must be UTF-8; an option given twice is refused.
CommandLine read_command_line(std::span<const char* const> args);

std::string help_text();
std::string version_text();
std::string usage_error_text(std::string_view error);

}  // namespace tarnwick::app
