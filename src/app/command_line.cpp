/*
 * Turns the arguments into a single decision for the entry and builds the texts it prints. Parsing
 * runs in two passes: read_command_line first walks the arguments one by one, checking each option
 * alone and collecting the program's own in a map, then request_mistake checks that map for
 * combinations that do not fit. Both passes report through one error slot that keeps the first
 * message, so a combination mistake shows only when every argument was fine alone. The request is
 * filled in last and relies on those checks having passed.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "generated/product.hpp"
#include "shared/text/utf8.hpp"

namespace tarnwick::app {
namespace {

// These templates are filled through fmt::runtime, so their placeholders are not checked at
// compile time: one that asks for more arguments than its call passes throws when the message is
// made.
constexpr std::string_view kUnknownOption = "不明なオプションです: {}";
constexpr std::string_view kTakesNoValue = "オプション {} は値を取りません";
constexpr std::string_view kNeedsValue = "オプション {} には値が必要です";
constexpr std::string_view kExtraArgument = "余分な引数です: {}";
constexpr std::string_view kSeeHelp = "使い方は {} --help で表示できます。";
constexpr std::string_view kTwice = "オプション {} が2回指定されています";
constexpr std::string_view kNotUtf8 = "オプション {} の値が UTF-8 ではありません";
constexpr std::string_view kUnknownAction = "オプション --record の値は in, break, back, out, log のいずれかです: {}";
constexpr std::string_view kNeedsCategory = "オプション --record には --category が必要です";
constexpr std::string_view kOnlyWith = "オプション {} は {} と一緒に指定してください";
constexpr std::string_view kNotANumber = "オプション --value には数値を指定してください: {}";
constexpr std::string_view kValueOnlyForLog = "オプション --value は --record log にだけ指定できます";
constexpr std::string_view kExclusive = "オプション {} と {} は同時に指定できません";
// The same five words are spelled out in kUnknownAction above and in the --record help line in
// kOptions; a new action has to go into all three.
constexpr std::string_view kActions[] = {"in", "break", "back", "out", "log"};

// Expects the argument with its dashes and any "=value" already cut off. Names must match in full:
// there are no abbreviations and no bundled short options, so "-hx" looks for a short name "hx"
// and finds none.
std::optional<Option> find_option(std::string_view arg) {
    const auto matches = [arg](const Option& o) {
        return arg.starts_with("--") ? arg.substr(2) == o.name : !o.short_name.empty() && arg.substr(1) == o.short_name;
    };
    for (const auto& list : {std::span<const Option>(kOptions), std::span<const Option>(kToolkitOptions)})
        if (auto it = std::ranges::find_if(list, matches); it != list.end()) return *it;
    return std::nullopt;
}

}  // namespace

namespace {

std::optional<double> number_of(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be used up, so "5x" fails because parsing stops at the "x". from_chars
    // also accepts "inf" and "nan", which isfinite turns away, and it takes neither a leading "+"
    // nor leading spaces.
    if (text.empty() || error != std::errc{} || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The options of a request, once each was read: the first rule they break, as the usage error.
std::optional<std::string> request_mistake(const std::map<std::string_view, std::optional<std::string_view>>& given) {
    const auto has = [&](std::string_view name) { return given.contains(name); };
    const auto only_with = [](std::string_view option, std::string_view with) {
        return fmt::format(fmt::runtime(kOnlyWith), option, with);
    };
    const auto exclusive = [](std::string_view a, std::string_view b) {
        return fmt::format(fmt::runtime(kExclusive), a, b);
    };
    if (has("record") && has("status")) return exclusive("--record", "--status");
    if (has("hidden") && has("automation")) return exclusive("--hidden", "--automation");
    for (std::string_view asking : {"record", "status"}) {
        if (!has(asking)) continue;
        for (std::string_view start : {"hidden", "automation"})
            if (has(start)) return exclusive(fmt::format("--{}", asking), fmt::format("--{}", start));
    }
    for (std::string_view part : {"category", "memo", "value"})
        if (has(part) && !has("record")) return only_with(fmt::format("--{}", part), "--record");
    if (has("json") && !has("status")) return only_with("--json", "--status");
    if (has("record")) {
        // The dereference holds because --record names a value in kOptions, so an entry for it is
        // stored only with one. "--record=" gives an empty action, which the next check refuses.
        const std::string_view action = *given.at("record");
        if (std::ranges::find(kActions, action) == std::end(kActions))
            return fmt::format(fmt::runtime(kUnknownAction), action);
        if (!has("category")) return std::string(kNeedsCategory);
        if (has("value")) {
            // Checked before the action, so "--record in --value x" is reported as not a number
            // rather than as a value without "log".
            if (!number_of(*given.at("value"))) return fmt::format(fmt::runtime(kNotANumber), *given.at("value"));
            if (action != "log") return std::string(kValueOnlyForLog);
        }
    }
    return std::nullopt;
}

}  // namespace

CommandLine read_command_line(std::span<const char* const> args) {
    CommandLine line;
    // The program's own options as given, with their values.
    std::map<std::string_view, std::optional<std::string_view>> given;
    const auto refuse = [&line](std::string message) {
        if (line.error.empty()) line.error = std::move(message);
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            // Only the argument right after "--" is named; the loop ends here and later ones are
            // not looked at.
            if (i + 1 < args.size()) refuse(fmt::format(fmt::runtime(kExtraArgument), args[i + 1]));
            break;
        }
        if (!arg.starts_with('-') || arg == "-") {
            refuse(fmt::format(fmt::runtime(kExtraArgument), arg));
            continue;
        }
        // A long option may carry its value after "=".
        const bool is_long = arg.starts_with("--");
        // Only long options are split at "=". "-h=x" stays whole as the name and is refused as
        // unknown.
        const auto equals = is_long ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        const auto option = find_option(name);
        if (!option) {
            refuse(fmt::format(fmt::runtime(kUnknownOption), name));
            continue;
        }
        // Tests for the "=" itself, so "--json=" is refused too although nothing follows it.
        if (option->value.empty() && equals != std::string_view::npos) {
            refuse(fmt::format(fmt::runtime(kTakesNoValue), name));
            continue;
        }
        std::optional<std::string_view> value;
        if (!option->value.empty()) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 == args.size()) {
                refuse(fmt::format(fmt::runtime(kNeedsValue), name));
                continue;
            } else {
                // Advancing i consumes the next argument, so in "--memo --status" the memo is
                // "--status" and no status is asked for.
                value = args[++i];  // the value, whatever it looks like
            }
        }
        const bool own = std::ranges::any_of(kOptions, [&](const Option& o) { return o.name == option->name; });
        // Skipped only after the value was consumed: otherwise the ":1" of "--display :1" would
        // come up next as an extra argument. Repeats and encoding are not checked for these.
        if (!own) continue;  // GTK's, taken out of argv by gtk_init
        if (given.contains(option->name)) {
            refuse(fmt::format(fmt::runtime(kTwice), fmt::format("--{}", option->name)));
            continue;
        }
        if (value && !text::is_utf8(*value)) {
            refuse(fmt::format(fmt::runtime(kNotUtf8), fmt::format("--{}", option->name)));
            continue;
        }
        // Keyed by the table's long name, not by what was typed, so "-h --help" counts as the same
        // option twice. The values are views into args.
        given.emplace(option->name, value);
    }
    // Runs even after an earlier refusal, when the map may lack options; its message is then
    // dropped because refuse keeps the first.
    if (auto mistake = request_mistake(given)) refuse(std::move(*mistake));

    const auto has = [&](std::string_view name) { return given.contains(name); };
    line.automation = has("automation");
    line.hidden = has("hidden");
    // The order of these branches is the precedence. If none applies, start keeps its default and
    // a window opens.
    if (!line.error.empty()) {
        line.start = Start::usage_error;
    } else if (has("help")) {
        line.start = Start::help;
    } else if (has("version")) {
        line.start = Start::version;
    } else if (has("record") || has("status")) {
        line.start = Start::request;
        Request& r = line.request;
        r.kind = has("record") ? Request::Kind::record : Request::Kind::status;
        if (has("record")) {
            r.action = std::string(*given.at("record"));
            // Present whenever record is: request_mistake refuses --record without --category, and
            // that error would have taken the first branch.
            r.category = std::string(*given.at("category"));
            if (has("memo")) r.memo = std::string(*given.at("memo"));
            if (has("value")) r.value = number_of(*given.at("value"));
        }
        r.json = has("json");
    }
    return line;
}

std::string help_text() {
    std::string text = fmt::format(
        "使い方: {} [オプション]\n\n"
        "ターンウィック — 時間と活動の記録サービスのデスクトップクライアントです。\n"
        "オプションなしで起動するとウィンドウを開きます。起動中なら、そのウィンドウを前面に表示します。\n"
        "--record と --status は起動中のターンウィックに尋ねます (起動していなければ、ウィンドウを表示せずに起動します)。\n\n"
        "オプション:\n",
        product::kName);
    // One column of names, as wide as the longest.
    std::vector<std::pair<std::string, std::string_view>> rows;
    std::size_t width = 0;
    for (const auto& o : kOptions) {
        // Four spaces stand in for "-h, ", so the long names line up whether or not there is a
        // short one.
        std::string names = o.short_name.empty() ? fmt::format("    --{}", o.name)
                                                 : fmt::format("-{}, --{}", o.short_name, o.name);
        if (!o.value.empty()) names += fmt::format("={}", o.value);
        // Counts bytes, which equals columns only while names and value names are ASCII. The
        // longest now are "    --record=ACTION" and "    --category=NAME", 19 each.
        width = std::max(width, names.size());
        rows.emplace_back(std::move(names), o.help);
    }
    for (const auto& [names, help] : rows) text += fmt::format("  {:<{}}  {}\n", names, width, help);
    // GTK's options, after the program's own, wrapped to a terminal's width.
    text += "\nGTK の標準オプションも使えます:\n";
    std::string row;
    for (const auto& o : kToolkitOptions) {
        std::string item = fmt::format("--{}{}{}", o.name, o.value.empty() ? "" : "=", o.value);
        // The 2 is the ", " before the item. With the two-space indent and the closing comma, a
        // full row of 76 prints as 79 columns. The first four options make 67;
        // "--g-fatal-warnings" would bring that to 87, so it starts a new row.
        if (!row.empty() && row.size() + 2 + item.size() > 76) {
            text += fmt::format("  {},\n", row);
            row.clear();
        }
        row += row.empty() ? item : ", " + item;
    }
    // The loop prints a row only when the next item does not fit, so the last one is still pending
    // here.
    text += fmt::format("  {}\n\n詳しくは man {} を参照してください。\n", row, product::kName);
    return text;
}

std::string version_text() { return fmt::format("{} {}\n", product::kName, product::kVersion); }

// The error goes in as an argument, not as a format, so braces the user typed are printed as they
// are.
std::string usage_error_text(std::string_view error) {
    return fmt::format("{}: {}\n{}\n", product::kName, error, fmt::format(fmt::runtime(kSeeHelp), product::kName));
}

}  // namespace tarnwick::app
