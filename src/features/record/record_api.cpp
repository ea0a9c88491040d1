/*
 * Prepares what a record request needs: an HTTP client for the configured service address and the
 * stored token, returned together as a Connection. The client is created before the token is read,
 * so its error is reported first when both would fail.
 */
#include "features/record/record_api.hpp"

#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::features::record_api {

namespace msg = record::messages;

std::expected<Connection, std::string> connect(platform::Context& ctx, const Steps& steps) {
    const std::string base_url = ctx.service_urls().record_api;
    if (steps.log_base_url) log::info(steps.log_target, msg::kUsingApiUrl, base_url);

    auto client = api::ApiClient::create(base_url, ctx.http);
    if (!client) {
        log::error(steps.log_target, msg::kClientCreateFailed, client.error());
        return std::unexpected(client.error());
    }
    if (steps.log_base_url) log::debug(steps.log_target, msg::kClientCreated, base_url);

    auto store = secure_storage::Store::open(ctx.env);
    auto token = store.get_string("api_jwt_token");
    if (!token) return std::unexpected(fmt::format(msg::kTokenReadFailed, token.error()));
    if (!*token) return std::unexpected(std::string(msg::kNoToken));

    // A token that is absent has already failed above. One that is stored but empty fails only
    // when the caller requires a token; otherwise it is passed on empty.
    if (steps.require_token) {
        if ((*token)->empty()) {
            log::error(steps.log_target, "{}", msg::kTokenEmptyLog);
            return std::unexpected(std::string(msg::kTokenEmpty));
        }
        log::info(steps.log_target, msg::kTokenLength, (*token)->size());
    }
    return Connection{std::move(*client), std::move(**token)};
}

}  // namespace tarnwick::features::record_api
