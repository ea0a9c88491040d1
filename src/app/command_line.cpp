#include "app/command_line.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "generated/product.hpp"

namespace tarnwick::app {
namespace {

constexpr std::string_view kUnknownOption = "不明なオプションです: {}";
constexpr std::string_view kTakesNoValue = "オプション {} は値を取りません";
constexpr std::string_view kNeedsValue = "オプション {} には値が必要です";
constexpr std::string_view kExtraArgument = "余分な引数です: {}";
constexpr std::string_view kSeeHelp = "使い方は {} --help で表示できます。";

std::optional<Option> find_option(std::string_view arg) {
    const auto matches = [arg](const Option& o) {
        return arg.starts_with("--") ? arg.substr(2) == o.name : !o.short_name.empty() && arg.substr(1) == o.short_name;
    };
    for (const auto& list : {std::span<const Option>(kOptions), std::span<const Option>(kToolkitOptions)})
        if (auto it = std::ranges::find_if(list, matches); it != list.end()) return *it;
    return std::nullopt;
}

}  // namespace

CommandLine read_command_line(std::span<const char* const> args) {
    CommandLine line;
    bool help = false;
    bool version = false;
    const auto refuse = [&line](std::string message) {
        if (line.error.empty()) line.error = std::move(message);
    };
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            if (i + 1 < args.size()) refuse(fmt::format(fmt::runtime(kExtraArgument), args[i + 1]));
            break;
        }
        if (!arg.starts_with('-') || arg == "-") {
            refuse(fmt::format(fmt::runtime(kExtraArgument), arg));
            continue;
        }
        // A long option may carry its value after "=".
        const bool is_long = arg.starts_with("--");
        const auto equals = is_long ? arg.find('=') : std::string_view::npos;
        const std::string_view name = arg.substr(0, equals);
        const auto option = find_option(name);
        if (!option) {
            refuse(fmt::format(fmt::runtime(kUnknownOption), name));
            continue;
        }
        if (option->value.empty() && equals != std::string_view::npos) {
            refuse(fmt::format(fmt::runtime(kTakesNoValue), name));
            continue;
        }
        if (!option->value.empty() && equals == std::string_view::npos) {
            if (i + 1 == args.size()) {
                refuse(fmt::format(fmt::runtime(kNeedsValue), name));
                continue;
            }
            ++i;  // the value, whatever it looks like
        }
        if (option->name == "help") help = true;
        if (option->name == "version") version = true;
        if (option->name == "automation") line.automation = true;
    }
    if (!line.error.empty())
        line.start = Start::usage_error;
    else if (help)
        line.start = Start::help;
    else if (version)
        line.start = Start::version;
    return line;
}

std::string help_text() {
    std::string text = fmt::format(
        "使い方: {} [オプション]\n\n"
        "ターンウィック — 時間と活動の記録サービスのデスクトップクライアントです。\n"
        "オプションなしで起動するとウィンドウを開きます。\n\n"
        "オプション:\n",
        product::kName);
    // One column of names, as wide as the longest.
    std::vector<std::pair<std::string, std::string_view>> rows;
    std::size_t width = 0;
    for (const auto& o : kOptions) {
        std::string names = o.short_name.empty() ? fmt::format("    --{}", o.name)
                                                 : fmt::format("-{}, --{}", o.short_name, o.name);
        if (!o.value.empty()) names += fmt::format("={}", o.value);
        width = std::max(width, names.size());
        rows.emplace_back(std::move(names), o.help);
    }
    for (const auto& [names, help] : rows) text += fmt::format("  {:<{}}  {}\n", names, width, help);
    // GTK's options, after the program's own, wrapped to a terminal's width.
    text += "\nGTK の標準オプションも使えます:\n";
    std::string row;
    for (const auto& o : kToolkitOptions) {
        std::string item = fmt::format("--{}{}{}", o.name, o.value.empty() ? "" : "=", o.value);
        if (!row.empty() && row.size() + 2 + item.size() > 76) {
            text += fmt::format("  {},\n", row);
            row.clear();
        }
        row += row.empty() ? item : ", " + item;
    }
    text += fmt::format("  {}\n\n詳しくは man {} を参照してください。\n", row, product::kName);
    return text;
}

std::string version_text() { return fmt::format("{} {}\n", product::kName, product::kVersion); }

std::string usage_error_text(std::string_view error) {
    return fmt::format("{}: {}\n{}\n", product::kName, error, fmt::format(fmt::runtime(kSeeHelp), product::kName));
}

}  // namespace tarnwick::app
