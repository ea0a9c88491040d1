#pragma once
// What both hosts speak: one request is a JSON object {"id"?: any, "cmd": "name", "args"?: {...}}, and one
// reply envelope is {"id": ..., "ok": <result>} or {"id": ..., "error": "<text>"}. The window pairs replies
// with calls itself, so its envelopes carry no id.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"

namespace tarnwick::bridge {

inline constexpr std::string_view kInvalidRequest = "invalid request: expected {\"id\", \"cmd\", \"args\"}";

struct Request {
    Json id;  // null when the request has none
    std::string cmd;
    Json args;  // an empty object when the request has none
};

// Reads one request. Refused with kInvalidRequest: text that is not one JSON object with a string "cmd",
// and nesting deeper than any command's arguments need. `id` is filled whenever the text is an object, also
// one refused for its nesting, unless the id itself is nested too deep.
std::expected<Request, std::string> read_request(std::string_view text, Json* id = nullptr);

// The reply envelope, with "id" first when given.
Json envelope(const Json* id, Result result);

// One line of JSON. Text that is not valid UTF-8 (a peer's bytes in an error text) is replaced rather than
// allowed to throw on a worker thread.
std::string to_line(const Json& message);

}  // namespace tarnwick::bridge
