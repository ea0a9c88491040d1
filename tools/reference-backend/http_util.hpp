#pragma once
// Helpers shared by the route files.
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "shared/json/parse.hpp"

namespace refbackend {

inline void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

// The request body as a JSON object, or nothing when it is not one: not JSON, or nested deeper
// than any request needs (a deeper value would overflow the stack when copied or written out).
inline std::optional<nlohmann::ordered_json> json_object_body(const httplib::Request& req) {
    auto body = tarnwick::json_parse::parse(req.body);
    if (!body || !body->is_object()) return std::nullopt;
    return std::move(*body);
}

// The credential of an "Authorization: Bearer ..." header.
inline std::optional<std::string> bearer_token(const httplib::Request& req) {
    auto value = req.get_header_value("Authorization");
    if (value.size() < 8) return std::nullopt;
    auto scheme = value.substr(0, 7);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "bearer ") return std::nullopt;
    auto token = value.substr(7);
    if (token.empty()) return std::nullopt;
    return token;
}

inline bool is_string(const nlohmann::ordered_json& o, const char* key) {
    return o.contains(key) && o[key].is_string();
}
// Absent and null both count as "not given".
inline bool is_absent(const nlohmann::ordered_json& o, const char* key) { return !o.contains(key) || o[key].is_null(); }

}  // namespace refbackend
