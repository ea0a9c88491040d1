#include "bridge/protocol.hpp"

#include <utility>

#include "shared/json/parse.hpp"

namespace tarnwick::bridge {

std::expected<Request, std::string> read_request(std::string_view text, Json* id) {
    auto parsed = json_parse::parse(text);
    if (!parsed) {
        // Refused for its nesting, the text may still be a request whose id can be read.
        if (id)
            if (auto found = json_parse::top_level_member(text, "id")) *id = std::move(*found);
        return std::unexpected(std::string(kInvalidRequest));
    }
    if (!parsed->is_object()) return std::unexpected(std::string(kInvalidRequest));
    Json& request = *parsed;
    if (auto it = request.find("id"); it != request.end() && id) *id = *it;
    auto cmd = request.find("cmd");
    if (cmd == request.end() || !cmd->is_string()) return std::unexpected(std::string(kInvalidRequest));
    Request out;
    if (auto it = request.find("id"); it != request.end()) out.id = std::move(*it);
    out.cmd = cmd->get<std::string>();
    if (auto it = request.find("args"); it != request.end()) out.args = std::move(*it);
    else out.args = Json::object();
    return out;
}

Json envelope(const Json* id, Result result) {
    Json message = Json::object();
    if (id) message["id"] = *id;
    if (result) message["ok"] = std::move(*result);
    else message["error"] = std::move(result.error());
    return message;
}

std::string to_line(const Json& message) { return message.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace tarnwick::bridge
