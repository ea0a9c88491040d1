#include "shared/json/parse.hpp"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "shared/json_errors.hpp"

namespace tarnwick::json_parse {
namespace {

// Thrown from the parser's callback to stop it; never leaves this file.
struct Refused {
    std::string reason;
};

}  // namespace

std::expected<json, std::string> parse(std::string_view text, const Options& options) {
    std::vector<std::set<std::string>> open_objects;
    json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
                // depth counts the containers already open around this one.
                if (static_cast<std::size_t>(depth) >= options.max_depth)
                    throw Refused{fmt::format("nesting deeper than {} levels", options.max_depth)};
                if (event == json::parse_event_t::object_start && options.reject_duplicates)
                    open_objects.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (options.reject_duplicates) open_objects.pop_back();
                break;
            case json::parse_event_t::key:
                if (options.reject_duplicates && !open_objects.back().insert(parsed.get<std::string>()).second)
                    throw Refused{fmt::format("duplicate field `{}`", parsed.get<std::string>())};
                break;
            default: break;
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), check);
    } catch (const Refused& r) {
        return std::unexpected(r.reason);
    } catch (const json::exception& e) {
        return std::unexpected(json_errors::describe(e));
    }
}

}  // namespace tarnwick::json_parse
