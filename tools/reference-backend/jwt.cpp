/*
 * Signs a set of claims as an HS256 JSON Web Token and turns such a token back into claims. Both
 * directions compute the HMAC over the encoded header and payload text, so checking never depends
 * on how JSON is written out. Verification compares the signature first and decodes or parses only
 * afterwards.
 */
#include "jwt.hpp"

#include <nlohmann/json.hpp>

#include "crypto.hpp"
#include "shared/json/parse.hpp"

namespace refbackend {

using json = nlohmann::ordered_json;

std::string sign_jwt(const JwtClaims& c, const std::string& secret) {
    json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    json payload = {{"sub", c.sub}, {"email", c.email}, {"name", c.name}, {"iat", c.iat}, {"exp", c.exp}};
    // A name kept from before input was checked may not be UTF-8; it goes out as U+FFFD rather than failing
    // the sign-in that has already used up its code.
    auto text = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string signing_input = base64url_encode(text(header)) + "." + base64url_encode(text(payload));
    return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

std::expected<JwtClaims, std::string> verify_jwt(const std::string& token, const std::string& secret,
                                                 std::int64_t now) {
    auto first = token.find('.');
    // Without a first dot the search is skipped, since npos + 1 would wrap to 0 and start again at
    // the beginning.
    auto second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return std::unexpected("not three parts");
    std::string signing_input = token.substr(0, second);
    std::string expected_signature = base64url_encode(hmac_sha256(secret, signing_input));
    if (!constant_time_equal(token.substr(second + 1), expected_signature)) return std::unexpected("bad signature");

    auto header_bytes = base64url_decode(token.substr(0, first));
    // In "aa.bbb.cc" the dots are at 2 and 6, so the payload has 6 - 2 - 1 = 3 characters.
    auto payload_bytes = base64url_decode(token.substr(first + 1, second - first - 1));
    if (!header_bytes || !payload_bytes) return std::unexpected("bad base64");
    auto header = tarnwick::json_parse::parse(*header_bytes);
    auto payload = tarnwick::json_parse::parse(*payload_bytes);
    // Reports the part that failed, or the header when both did.
    if (!header || !payload) return std::unexpected("bad json: " + (header ? payload : header).error());
    try {
        // value() throws when a key holds another type, so a numeric alg, email or name ends in
        // the handler below as "bad json".
        if (!header->is_object() || header->value("alg", "") != "HS256") return std::unexpected("bad algorithm");
        const auto& p = *payload;
        if (!p.is_object() || !p.contains("sub") || !p["sub"].is_string() || p["sub"].get<std::string>().empty() ||
            !p.contains("exp") || !p["exp"].is_number_integer())
            return std::unexpected("missing claims");
        JwtClaims c;
        c.sub = p["sub"].get<std::string>();
        c.email = p.value("email", "");
        c.name = p.value("name", "");
        c.exp = p["exp"].get<std::int64_t>();
        // iat is optional and becomes 0 when missing or not an integer.
        c.iat = p.contains("iat") && p["iat"].is_number_integer() ? p["iat"].get<std::int64_t>() : 0;
        // With exp 1000 the token passes at 999 and is refused at 1000.
        if (c.exp <= now) return std::unexpected("expired");
        return c;
    } catch (const json::exception&) {
        return std::unexpected("bad json");
    }
}

}  // namespace refbackend
