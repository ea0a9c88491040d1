#pragma once
// Helpers shared by the route files.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "shared/json/parse.hpp"

namespace refbackend {

// Writing out an answer cannot fail: text that is not UTF-8 (only ever in data kept from before input was
// checked) goes out as U+FFFD. An answer that followed a write is thus always the write's own, never a 500
// that would make the client send the same write again.
inline void send_json(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// The request body as a JSON object, or nothing when it is not one: not JSON, not UTF-8, or nested deeper
// than any request needs (a deeper value would overflow the stack when copied or written out).
inline std::optional<nlohmann::ordered_json> json_object_body(const httplib::Request& req) {
    auto body = tarnwick::json_parse::parse(req.body);
    if (!body || !body->is_object()) return std::nullopt;
    return std::move(*body);
}

// Well-formed UTF-8: no stray continuation bytes, truncated or overlong sequences, surrogates or code
// points past U+10FFFF.
inline bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;  // C0, C1 and F5 to FF never lead; 80 to BF only follow
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
        if (length == 0 || s.size() - i < length) return false;
        char32_t code_point = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        if ((length == 3 && code_point < 0x800) || (length == 4 && (code_point < 0x10000 || code_point > 0x10FFFF)) ||
            (code_point >= 0xD800 && code_point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Whether every query parameter and form field, names and values, is UTF-8.
inline bool params_are_utf8(const httplib::Request& req) {
    return std::ranges::all_of(req.params, [](const auto& p) { return is_utf8(p.first) && is_utf8(p.second); });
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
