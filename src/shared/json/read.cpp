/*
 * Builds the failure texts for the record reading templates in read.hpp: shown() renders the
 * offending value, and the detail helpers put it beside what was expected.
 */
#include "shared/json/read.hpp"

#include <fmt/format.h>

namespace tarnwick::json {

std::string shown(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.dump());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        // dump() adds the quotes and escapes, so a line break in the text cannot split the
        // message; it throws on invalid UTF-8.
        case Json::value_t::string: return fmt::format("string {}", v.dump());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        // Binary and discarded values end here.
        default: return "value";
    }
}

namespace detail {

std::string missing(std::string_view member) { return fmt::format("missing field `{}`", member); }

std::string not_a_struct(const Json& value, std::string_view record) {
    return fmt::format("invalid type: {}, expected struct {}", shown(value), record);
}

// Also reports numbers out of range: 70000 read as u16 gives "invalid type: integer `70000`,
// expected u16 (field ...)".
std::string wrong_type(const Json& value, std::string_view expected, std::string_view member) {
    return fmt::format("invalid type: {}, expected {} (field `{}`)", shown(value), expected, member);
}

}  // namespace detail
}  // namespace tarnwick::json
