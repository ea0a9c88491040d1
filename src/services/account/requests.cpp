#include "services/account/requests.hpp"

#include <fmt/format.h>

#include "services/account/messages.hpp"
#include "services/backend/call.hpp"
#include "services/oauth_config/config.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "shared/time/rfc3339.hpp"
#include "shared/try.hpp"

namespace tarnwick::services::account {
namespace {

namespace msg = messages;

// These requests only need to know that the backend answered.
backend::Reader<std::nullptr_t> answer_ignored() {
    return {[](const Json&) -> backend::Answer<std::nullptr_t> { return nullptr; }, false};
}

std::expected<void, std::string> send(platform::Context& ctx, api::Operation operation) {
    auto prepared = TRY(prepare(ctx));
    TRY(backend::call<std::nullptr_t>(ctx, {.log = {kLogTarget},
                                            .request = {.operation = std::move(operation),
                                                        .base_url = prepared.base_url,
                                                        .credential = backend::Credential::given,
                                                        .bearer_token = prepared.access_token},
                                            .reader = answer_ignored()}));
    return {};
}

}  // namespace

std::expected<std::string, std::string> configured_base_url(platform::Context& ctx) {
    return TRY(oauth_config::require_config(ctx, msg::kNoConfig)).api_base_url;
}

std::expected<Prepared, std::string> prepare(platform::Context& ctx) {
    auto base_url = TRY(configured_base_url(ctx));
    auto tokens = TRY(secure_storage::Store::open(ctx.env).load_token_set(secure_storage::keys::kGoogleTokenSet));
    if (!tokens) return fail(msg::kNoAccessToken);
    return Prepared{std::move(base_url), std::move(tokens->access_token)};
}

std::expected<void, std::string> save_user(platform::Context& ctx, const profile::UserProfile& u) {
    UserBody body{u.id, u.email, u.name, u.picture, u.verified_email, u.locale, rfc3339::format_utc(ctx.clock.now())};
    return send(ctx, api::Operation::post("api/v1/users", json::write(body)));
}

std::expected<void, std::string> log_event(platform::Context& ctx, std::string_view user_id, std::string_view event_type) {
    return send(ctx, api::Operation::log_event(user_id, event_type, ctx.clock.now()));
}

std::string user_path(std::string_view user_id) {
    std::string path = "api/v1/users/";
    // "." and ".." as a whole segment would be folded away by the HTTP client, so their dots are encoded too.
    const bool dots_only = user_id.find_first_not_of('.') == std::string_view::npos;
    for (char ch : user_id) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '~' || (c == '.' && !dots_only);
        if (unreserved) path += ch;
        else path += fmt::format("%{:02X}", c);
    }
    return path;
}

}  // namespace tarnwick::services::account
