#include "features/account/requests.hpp"

#include <fmt/format.h>

#include "services/backend/call.hpp"
#include "services/oauth_config/config.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"

#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
namespace tarnwick::features::account {
namespace {

namespace backend = services::backend;

// These requests only need to know that the backend answered.
backend::Reader<Json> answer_ignored() {
    return {[](const Json&) -> backend::Answer<Json> { return Json(nullptr); }, false};
}

}  // namespace

std::expected<std::string, std::string> configured_base_url(platform::Context& ctx) {
    auto config = services::oauth_config::require_config(ctx, kNoConfig);
    if (!config) return std::unexpected(config.error());
    return config->api_base_url;
}

// The configuration is checked before the token, so when both are missing the caller gets the
// configuration's error text.
std::expected<Prepared, std::string> prepare(platform::Context& ctx) {
    auto base_url = configured_base_url(ctx);
    if (!base_url) return std::unexpected(base_url.error());
    auto store = secure_storage::Store::open(ctx.env);
    auto tokens = store.load_token_set("google");
    // Two levels to unwrap: the outer one is a failed read, which keeps the store's own text, and
    // the inner one is a read that found no token set, which becomes kNoAccessToken.
    if (!tokens) return std::unexpected(tokens.error());
    if (!*tokens) return std::unexpected(std::string(kNoAccessToken));
    return Prepared{std::move(*base_url), std::move((*tokens)->access_token)};
}

std::expected<void, std::string> save_user(platform::Context& ctx, const services::profile::UserProfile& user) {
    auto prepared = prepare(ctx);
    if (!prepared) return std::unexpected(prepared.error());
    Json body = json::write(user);
    body["updated_at"] = rfc3339::format_utc(ctx.clock.now());
    auto answer = backend::call<Json>(ctx, {.log = {kLogTarget},
                                            .request = {.operation = api::Operation::post("api/v1/users", std::move(body)),
                                                        .base_url = prepared->base_url,
                                                        .credential = backend::Credential::given,
                                                        .bearer_token = prepared->access_token},
                                            .reader = answer_ignored()});
    if (!answer) return std::unexpected(answer.error());
    return {};
}

std::expected<void, std::string> log_event(platform::Context& ctx, std::string_view user_id, std::string_view event_type) {
    auto prepared = prepare(ctx);
    if (!prepared) return std::unexpected(prepared.error());
    auto answer = backend::call<Json>(
        ctx, {.log = {kLogTarget},
              .request = {.operation = api::Operation::log_event(user_id, event_type, ctx.clock.now()),
                          .base_url = prepared->base_url,
                          .credential = backend::Credential::given,
                          .bearer_token = prepared->access_token},
              .reader = answer_ignored()});
    if (!answer) return std::unexpected(answer.error());
    return {};
}

// For example "a/b?" gives "api/v1/users/a%2Fb%3F", ".." gives "api/v1/users/%2E%2E", and "a.b"
// keeps its dot. An empty id yields the bare prefix.
std::string user_path(std::string_view user_id) {
    std::string path = "api/v1/users/";
    // "." and ".." as a whole segment would be folded away by the HTTP client, so their dots are encoded too.
    const bool dots_only = user_id.find_first_not_of('.') == std::string_view::npos;
    for (char ch : user_id) {
        // Bytes from 0x80 up would be negative where char is signed and would format with a minus
        // sign. Encoding goes byte by byte, so a two-byte UTF-8 character such as C3 A9 becomes
        // "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '~' || (c == '.' && !dots_only);
        if (unreserved) path += ch;
        else path += fmt::format("%{:02X}", c);
    }
    return path;
}

}  // namespace tarnwick::features::account
