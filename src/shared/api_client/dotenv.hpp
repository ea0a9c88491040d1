#pragma once
// ".env" files in the usual syntax:
//   KEY=value            unquoted; ends at whitespace, "#" after whitespace starts a comment, "\x" is x
//   export KEY=value     the "export " prefix is allowed
//   KEY='literal'        single quotes: taken as written, may span lines
//   KEY="text\n"         double quotes: \n \r \t \" \\ \$ escapes, may span lines
//   # comment            blank lines and comment lines are skipped
// $NAME and ${NAME} in unquoted and double-quoted values are replaced by the variable's value (the
// environment first, then the lines above), or by nothing.
// A UTF-8 byte-order mark at the start is skipped. A key named on several lines keeps its first value, both
// in the entries and in substitutions (as a variable already set in the environment wins over the file).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::dotenv {

using Lookup = std::function<std::optional<std::string>(const std::string&)>;

struct ParseResult {
    // The pairs of the lines before the first malformed one, in file order, each key once (its first value).
    std::vector<std::pair<std::string, std::string>> entries;
    // "line N: ..." for the first malformed line; nothing after it is read.
    std::optional<std::string> error;
};

ParseResult parse(std::string_view text, const Lookup& environment);

// The first ".env" in start or one of its parents, up to the root.
std::optional<std::filesystem::path> find(const std::filesystem::path& start);

}  // namespace tarnwick::dotenv
