/*
 * Tells whether a text looks like a JWT and works out how long one has left, by two separate
 * routes. One lets the JWT library decode the token and checks the whole set of claims; the other
 * splits the text, decodes the middle part with libsodium and needs only "exp". Both parse the
 * payload with the same JSON reader, take the claim through exp_claim and set their flags through
 * classify. The caller supplies the current time, so the results depend on the arguments alone and
 * no state is kept between calls.
 */
#include "services/tokens/jwt.hpp"

#include <jwt.h>
#include <sodium.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "services/tokens/messages.hpp"
#include "shared/json/parse.hpp"
#include "shared/try.hpp"

namespace tarnwick::services::tokens {
namespace {

namespace msg = messages;
using std::chrono::system_clock;

// The flags both readers share; they differ only in where "expired" ends.
JwtExpiry classify(std::int64_t remaining, bool expired) {
    JwtExpiry e;
    e.remaining_seconds = remaining;
    e.expired = expired;
    // The bounds are inclusive: 300 seconds left is expiring soon, 301 is not.
    e.expiring_soon = !expired && remaining >= 1 && remaining <= kRenewWithinSeconds;
    return e;
}

std::int64_t unix_seconds(system_clock::time_point t) {
    // Floor also rounds down before 1970, where a plain cast would round toward zero: half a
    // second before the epoch is -1, not 0.
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

// The payload's "exp" as a signed 64-bit integer, or nothing when it is absent or of another kind.
std::optional<std::int64_t> exp_claim(const Json& payload) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find("exp");
    if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
    // Checked before the signed read, which would turn a value such as 9223372036854775808
    // negative and make a far-off expiry look long past.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return it->get<std::int64_t>();
}

// What the library form requires of the payload (the claims record): the first fault, in the library's
// own wording for a missing registered claim.
std::optional<std::string> claims_fault(const Json& payload) {
    if (!payload.is_object()) return "JSON error: invalid type, expected struct Claims";
    // Tested ahead of the other claims, so a payload lacking both exp and sub is reported for exp.
    if (!payload.contains("exp")) return "Missing required claim: exp";
    auto member = [&](const char* name, bool required, bool text) -> std::optional<std::string> {
        auto it = payload.find(name);
        if (it == payload.end())
            return required ? std::optional<std::string>(fmt::format("JSON error: missing field `{}`", name)) : std::nullopt;
        // A claim that is present must have the right type even when it is optional: "name": null
        // is a fault, while leaving name out is not.
        if (text ? it->is_string() : it->is_number_integer()) return std::nullopt;
        return fmt::format("JSON error: invalid type for `{}`, expected {}", name, text ? "a string" : "an integer");
    };
    // The order of this list decides which fault is reported when there are several.
    for (auto fault : {member("sub", true, true), member("email", true, true), member("name", false, true),
                       member("exp", true, false), member("iat", true, false)})
        if (fault) return fault;
    return std::nullopt;
}

}  // namespace

bool is_jwt_form(std::string_view token) {
    if (token.empty()) return false;
    int parts = 0;
    size_t start = 0;
    while (true) {
        auto dot = token.find('.', start);
        auto part = token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches empty parts anywhere: "a..c" fails at the second part, and "a.b." at the third,
        // where start equals the length and substr yields an empty view.
        if (part.empty()) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 3;
}

std::int64_t whole_seconds_between(system_clock::time_point from, system_clock::time_point to) {
    // Whole seconds and the leftover fractions apart, so that instants far apart never overflow the
    // clock's nanosecond count.
    const auto from_s = std::chrono::floor<std::chrono::seconds>(from);
    const auto to_s = std::chrono::floor<std::chrono::seconds>(to);
    const std::int64_t gap = to_s.time_since_epoch().count() - from_s.time_since_epoch().count();
    const auto fraction = (to - to_s) - (from - from_s);  // within (-1 s, 1 s)
    // The floored seconds overstate the distance when the fractions pull the other way: from 10.8
    // to 13.2 the gap is 3 and the fraction -0.6, so the result is 2 for a true 2.4. The next line
    // mirrors this for a negative gap, where 13.2 to 10.8 gives -2.
    if (gap > 0 && fraction < system_clock::duration::zero()) return gap - 1;
    if (gap < 0 && fraction > system_clock::duration::zero()) return gap + 1;
    return gap;
}

std::expected<JwtExpiry, std::string> jwt_expiry_from_claims(std::string_view token, system_clock::time_point now) {
    // No key: the library reads the token without checking its signature.
    const std::string text(token);
    jwt_t* raw = nullptr;
    // The library wants a terminated C string, which a string_view does not promise, hence the
    // copy.
    const int rc = jwt_decode(&raw, text.c_str(), nullptr, 0);
    std::unique_ptr<jwt_t, decltype(&jwt_free)> decoded(raw, jwt_free);
    // A zero code without a token is reported as EINVAL, as code 0 would read as success.
    if (rc != 0 || !decoded) return std::unexpected(fmt::format(msg::kJwtDecodeFailed, std::generic_category().message(rc ? rc : EINVAL)));
    // The library hands over the JSON text in memory that the caller has to release with free.
    std::unique_ptr<char, decltype(&std::free)> grants(jwt_get_grants_json(decoded.get(), nullptr), std::free);
    if (!grants) return std::unexpected(fmt::format(msg::kJwtDecodeFailed, "no payload"));
    auto payload = json_parse::parse(grants.get());
    if (!payload) return std::unexpected(fmt::format(msg::kJwtDecodeFailed, "JSON error: " + payload.error()));
    if (auto fault = claims_fault(*payload)) return std::unexpected(fmt::format(msg::kJwtDecodeFailed, *fault));

    // An exp beyond what an instant holds (or beyond 64 bits) is no usable expiry.
    auto exp = exp_claim(*payload);
    const std::int64_t limit = std::chrono::duration_cast<std::chrono::seconds>(system_clock::duration::max()).count();
    // claims_fault has already established that exp is an integer, so an empty value here means
    // one above the signed 64-bit range. The limits keep the conversion to clock ticks below from
    // overflowing.
    if (!exp || *exp > limit || *exp < -limit) return fail(msg::kBadExpTimestamp);

    const system_clock::time_point expires_at(std::chrono::duration_cast<system_clock::duration>(std::chrono::seconds(*exp)));
    const std::int64_t remaining = whole_seconds_between(now, expires_at);
    // Less than one second left truncates to 0 and so counts as expired.
    auto result = classify(remaining, remaining < 1);
    result.expires_at = expires_at;
    return result;
}

std::expected<JwtExpiry, std::string> jwt_expiry_from_payload(std::string_view token, system_clock::time_point now) {
    std::vector<std::string_view> parts;
    // Empty parts are counted too, unlike in is_jwt_form: "" gives one part, and "a..c" gives
    // three and fails only when its empty payload is parsed.
    for (std::size_t start = 0;;) {
        auto dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3) return std::unexpected(fmt::format(msg::kBadJwtParts, parts.size()));

    const std::string_view encoded = parts[1];
    // Four characters give three bytes, and the extra 3 covers a leftover group: 10 characters
    // need 7 bytes and get 9.
    std::vector<unsigned char> bytes(encoded.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // libsodium must be initialised before use, and repeating that is harmless. Given an end
    // pointer, the decoder can stop at a foreign character without reporting failure, so comparing
    // end with the end of the text is what refuses trailing characters.
    if (sodium_init() < 0 ||
        sodium_base642bin(bytes.data(), bytes.size(), encoded.data(), encoded.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != encoded.data() + encoded.size()) {
        const std::size_t offset = end ? static_cast<std::size_t>(end - encoded.data()) : 0;
        // Stopping inside the text means a bad character, named by its byte value: "abcd=" gives
        // symbol 61, offset 4. A failure at the very end, as with "abcde", is a matter of length.
        auto why = offset < encoded.size()
                       ? fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(encoded[offset]), offset)
                       : std::string("Invalid input length.");
        return std::unexpected(fmt::format(msg::kPayloadDecodeFailed, why));
    }
    // Only the first length bytes were written; the buffer is larger.
    auto payload = json_parse::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), length));
    if (!payload) return std::unexpected(fmt::format(msg::kPayloadParseFailed, payload.error()));
    auto exp = exp_claim(*payload);
    if (!exp) return fail(msg::kNoExpClaim);

    // Far-off or far-past values saturate rather than wrap.
    std::int64_t remaining = 0;
    if (__builtin_sub_overflow(*exp, unix_seconds(now), &remaining))
        remaining = *exp > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    // The current time is floored before subtracting, so with exp 100 and now 99.5 this form has 1
    // second left and is not expired, while jwt_expiry_from_claims gets 0 and is.
    return classify(remaining, remaining <= 0);
}

}  // namespace tarnwick::services::tokens
