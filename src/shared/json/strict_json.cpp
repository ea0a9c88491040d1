#include "shared/json/strict_json.hpp"

#include <set>

#include <fmt/format.h>

#include "shared/json_errors.hpp"

namespace tarnwick::json_read {
namespace {

struct DuplicateMember {
    std::string name;
};

std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.dump());
        case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
        case json::value_t::string: return fmt::format("string {}", v.dump());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

std::expected<json, std::string> parse_strict(std::string_view text) {
    std::vector<std::set<std::string>> open_objects;
    json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::object_end: open_objects.pop_back(); break;
            case json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second)
                    throw DuplicateMember{parsed.get<std::string>()};
                break;
            default: break;
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), track);
    } catch (const DuplicateMember& d) {
        return std::unexpected(fmt::format("duplicate field `{}`", d.name));
    } catch (const json::exception& e) {
        return std::unexpected(json_errors::describe(e));
    }
}

ObjectReader::ObjectReader(const json& value, std::string_view record) : value_(value), record_(record) {
    if (!value_.is_object()) fail(fmt::format("invalid type: {}, expected struct {}", describe(value_), record_));
}

const json* ObjectReader::member(const std::string& name) const {
    if (!value_.is_object()) return nullptr;
    auto it = value_.find(name);
    return it == value_.end() ? nullptr : &*it;
}

void ObjectReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

std::string ObjectReader::fmt_missing(const std::string& name) const {
    return fmt::format("missing field `{}`", name);
}

std::string ObjectReader::fmt_type(const json& v, std::string_view expected, const std::string& name) const {
    return fmt::format("invalid type: {}, expected {} (field `{}`)", describe(v), expected, name);
}

}  // namespace tarnwick::json_read
