/*
 * Supplies ObjectReader's member lookup and the wording of its errors. The constructor records a
 * non-object value as the first error, after which lookups find nothing and later failures are
 * dropped.
 */
#include "shared/json/strict_json.hpp"

#include <fmt/format.h>

namespace tarnwick::json_read {
namespace {

// Words the value found for an error message: 5 where a string was expected gives "invalid type:
// integer `5`, expected a string (field `name`)".
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.dump());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case Json::value_t::string: return fmt::format("string {}", v.dump());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

ObjectReader::ObjectReader(const Json& value, std::string_view record) : value_(value), record_(record) {
    if (!value_.is_object()) fail(fmt::format("invalid type: {}, expected struct {}", describe(value_), record_));
}

// A member holding null yields a pointer to that null, so required reports a wrong type rather
// than a missing field.
const Json* ObjectReader::member(const std::string& name) const {
    if (!value_.is_object()) return nullptr;
    auto it = value_.find(name);
    return it == value_.end() ? nullptr : &*it;
}

// ok() tests error_ for emptiness, so a message must not be empty.
void ObjectReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

std::string ObjectReader::fmt_missing(const std::string& name) const {
    return fmt::format("missing field `{}`", name);
}

std::string ObjectReader::fmt_type(const Json& v, std::string_view expected, const std::string& name) const {
    return fmt::format("invalid type: {}, expected {} (field `{}`)", describe(v), expected, name);
}

}  // namespace tarnwick::json_read
