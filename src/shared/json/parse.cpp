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

std::expected<Json, std::string> parse(std::string_view text, const Options& options) {
    const bool track_members = options.reject_duplicates || options.first_duplicate;
    std::vector<std::set<std::string>> open_objects;
    Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // depth counts the containers already open around this one.
                if (static_cast<std::size_t>(depth) >= options.max_depth)
                    throw Refused{fmt::format("nesting deeper than {} levels", options.max_depth)};
                if (event == Json::parse_event_t::object_start && track_members) open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (track_members) open_objects.pop_back();
                break;
            case Json::parse_event_t::key:
                if (track_members && !open_objects.back().insert(parsed.get<std::string>()).second) {
                    if (options.reject_duplicates)
                        throw Refused{fmt::format("duplicate field `{}`", parsed.get<std::string>())};
                    if (!*options.first_duplicate) *options.first_duplicate = parsed.get<std::string>();
                }
                break;
            default: break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), check);
    } catch (const Refused& r) {
        return std::unexpected(r.reason);
    } catch (const Json::exception& e) {
        return std::unexpected(json_errors::describe(e));
    }
}

}  // namespace tarnwick::json_parse
