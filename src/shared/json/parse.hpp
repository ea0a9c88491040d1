#pragma once
// The one way outside JSON text becomes a value: the parser itself does not recurse, but copying, dumping
// and comparing a value do, so a value nested tens of thousands deep would overflow the stack long after it
// was parsed. Every parse of input we did not write ourselves goes through here and refuses nesting past a
// limit before a deep value can exist.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace tarnwick::json_parse {

// Requests, stored files and most answers are a few levels deep.
inline constexpr std::size_t kDefaultMaxDepth = 64;
// For peers that may legitimately send deeper records.
inline constexpr std::size_t kPeerMaxDepth = 512;

struct Options {
    std::size_t max_depth = kDefaultMaxDepth;
    // An object that names a member twice is an error ("duplicate field `x`").
    bool reject_duplicates = false;
    // Otherwise the last value wins; when given, this receives the first repeated member name.
    std::optional<std::string>* first_duplicate = nullptr;
};

// One JSON value, or the parser's description of the fault (without an excerpt of the input, which may
// carry credentials). Too deep: "nesting deeper than {max_depth} levels".
std::expected<Json, std::string> parse(std::string_view text, const Options& options = {});

// For text that parse() refused for its nesting: one member of the top-level object (null when the object has
// none), read without building anything else. No value when the text is not one whole JSON object, or when
// the member's own value is nested deeper than kDefaultMaxDepth. The stdio host uses it to answer a refused
// request with the request's own id.
std::optional<Json> top_level_member(std::string_view text, std::string_view name);

}  // namespace tarnwick::json_parse
