/*
 * Renders request headers and JSON bodies for the log with credential values replaced by a fixed
 * mask. Bodies are copied recursively with the masking applied, then dumped; the caller's data
 * stays unchanged. Header names are matched without regard to case, body member names exactly.
 */
#include "shared/api_client/masking.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace tarnwick::api {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    // The unsigned char parameters matter: std::tolower is undefined for negative values other
    // than EOF.
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool is_credential_member(std::string_view name) {
    static constexpr std::array<std::string_view, 5> names = {"access_token", "refresh_token", "code",
                                                              "code_verifier", "state"};
    return std::ranges::find(names, name) != names.end();
}

std::string json_quoted(std::string_view s) {
    // The replace handler keeps dump() from throwing on header bytes that are not valid UTF-8.
    return Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string render_masked_headers(const http::Headers& headers) {
    std::string out = "[";
    for (size_t i = 0; i < headers.size(); ++i) {
        const auto& [name, value] = headers[i];
        if (i) out += ", ";
        out += "(" + json_quoted(name) + ", " + json_quoted(same_name(name, "Authorization") ? kMask : value) + ")";
    }
    return out + "]";
}

Json mask_credentials(const Json& body) {
    if (body.is_object()) {
        auto out = Json::object();
        // A credential member is replaced whole, whatever its type: {"code":{"a":1}} becomes
        // {"code":"***"}.
        for (const auto& [key, value] : body.items())
            out[key] = is_credential_member(key) ? Json(kMask) : mask_credentials(value);
        return out;
    }
    if (body.is_array()) {
        auto out = Json::array();
        for (const auto& value : body) out.push_back(mask_credentials(value));
        return out;
    }
    return body;
}

std::string render_masked_body(const Json& body) {
    return mask_credentials(body).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tarnwick::api
