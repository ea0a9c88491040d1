/*
 * Fetches the signed-in user's profile over HTTPS and turns the JSON answer into a UserProfile.
 * fetch_profile checks the token, builds the URL, sends the request and hands a parsed 2xx body to
 * read_person. There first_of and text_of turn missing or wrongly typed members into "nothing", so
 * read_person alone decides which gaps are errors. No state is kept between calls.
 */
#include "features/session/people.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "features/session/messages.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/http/https_client.hpp"
#include "shared/json/parse.hpp"
#include "shared/try.hpp"

namespace tarnwick::features::session {
namespace {

namespace msg = messages;

// The first element of a non-empty array member, or null.
const Json* first_of(const Json& person, const char* name) {
    auto it = person.find(name);
    if (it == person.end()) return nullptr;
    // get_ptr gives null for a value that is not an array, so a wrong type reads as missing. The
    // returned pointer looks into `person` and is good only while that lives.
    const auto* array = it->get_ptr<const Json::array_t*>();
    return array && !array->empty() ? array->data() : nullptr;
}

// Accepts null, so the result of first_of can be passed straight in; a missing member and one that
// is not a string both give nothing.
std::optional<std::string> text_of(const Json* element, const char* name) {
    if (!element || !element->is_object()) return std::nullopt;
    auto it = element->find(name);
    if (it == element->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::string people_url(const platform::Env& env) {
    // A variable that is set but empty counts as not set.
    if (auto url = env.get("TARNWICK_GOOGLE_PEOPLE_URL"); url && !url->empty()) return *url;
    return std::string(kDefaultPeopleUrl);
}

// Checks id, name and email in that order, and the first one lacking gives the error text. Picture
// and locale may be absent.
std::expected<services::profile::UserProfile, std::string> read_person(const Json& person) {
    if (!person.is_object()) return fail(msg::kNoUserId);
    services::profile::UserProfile p;
    auto resource = text_of(&person, "resourceName");
    if (!resource) return fail(msg::kNoUserId);
    if (!resource->starts_with("people/")) return fail(msg::kBadResourceName);
    // "people/" is 7 characters long, so "people/123" gives the id "123".
    p.id = resource->substr(7);

    auto name = text_of(first_of(person, "names"), "displayName");
    if (!name) return fail(msg::kNoUserName);
    p.name = std::move(*name);

    const Json* email = first_of(person, "emailAddresses");
    if (!email) return fail(msg::kNoEmail);
    auto address = text_of(email, "value");
    if (!address) return fail(msg::kNoEmailValue);
    p.email = std::move(*address);
    if (email->is_object()) {
        auto metadata = email->find("metadata");
        if (metadata != email->end() && metadata->is_object()) {
            auto verified = metadata->find("verified");
            // Only a boolean true counts as verified; a missing flag or the text "true" gives
            // false.
            p.verified_email = verified != metadata->end() && verified->is_boolean() && verified->get<bool>();
        }
    }

    p.picture = text_of(first_of(person, "photos"), "url");
    p.locale = text_of(first_of(person, "locales"), "value");
    return p;
}

std::expected<services::profile::UserProfile, std::string> fetch_profile(platform::Context& ctx, std::string_view access_token) {
    // The token comes from the caller and goes into a header line: a line break would add headers of its own.
    if (std::ranges::any_of(access_token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return std::unexpected(fmt::format(msg::kPeopleRequestFailed, msg::kTokenUnusable));

    auto client = http::Client::create({std::string(api::kUserAgent), ctx.http.timeout, ctx.http.extra_ca_file});
    if (!client) return std::unexpected(fmt::format(msg::kPeopleRequestFailed, client.error()));
    auto url = people_url(ctx.env);
    // The configured URL may already have a query: one ending in "?a=1" goes on with
    // "&personFields=", a plain one with "?personFields=".
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += "personFields=";
    url += kPersonFields;
    auto sent = client->send({http::Method::get, url, {{"Authorization", fmt::format("Bearer {}", access_token)}}, std::nullopt});
    if (!sent) return std::unexpected(fmt::format(msg::kPeopleRequestFailed, sent.error().message));
    // Any status outside 200 to 299 is an error, so an error body is never read as a person.
    if (sent->status < 200 || sent->status > 299)
        return std::unexpected(fmt::format(msg::kPeopleStatus, sent->status, sent->body));
    auto person = json_parse::parse(sent->body);
    if (!person) return std::unexpected(fmt::format(msg::kPeopleParseFailed, person.error()));
    return read_person(*person);
}

}  // namespace tarnwick::features::session
