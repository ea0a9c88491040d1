#include "services/backend/call.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "shared/api_client/masking.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::services::backend {
namespace {

namespace msg = messages;

// A text chosen by the command, filled with one value.
template <typename V>
std::string fill(std::string_view text, const V& value) {
    return fmt::format(fmt::runtime(text), value);
}

std::string base_url_of(platform::Context& ctx, Service service) {
    auto urls = ctx.service_urls();
    return service == Service::auth_api ? urls.auth_api : urls.record_api;
}

std::expected<api::Answer, api::Failure> send(api::ApiClient& client, const Call& c, std::string_view token) {
    if (c.request) return c.request(client);
    switch (c.method) {
        case http::Method::get: return client.get(c.path, token);
        case http::Method::post: return client.post(c.path, c.body.value_or(Json::object()), token);
        case http::Method::put: return client.put(c.path, c.body.value_or(Json::object()), token);
        case http::Method::del: return client.del(c.path, token);
        case http::Method::head: break;  // no backend call is a HEAD
    }
    return client.get(c.path, token);
}

}  // namespace

bridge::Result call(platform::Context& ctx, const Call& c) {
    const auto T = c.log_target;
    const std::string base_url = c.base_url ? *c.base_url : base_url_of(ctx, c.service);
    if (c.log_base_url) log::info(T, msg::kUsingApiUrl, base_url);

    auto client = api::ApiClient::create(base_url, ctx.http);
    if (!client) {
        log::error(T, msg::kClientCreateFailed, client.error().text);
        if (c.on_client_failure) return c.on_client_failure(client.error());
        return std::unexpected(client.error().text);
    }
    if (c.log_base_url) log::debug(T, msg::kClientCreated, base_url);

    std::string token;
    if (c.credential == Credential::stored_token) {
        auto store = secure_storage::Store::open(ctx.env);
        auto stored = store.get_string("api_jwt_token");
        if (!stored) return std::unexpected(fmt::format(msg::kTokenReadFailed, stored.error()));
        if (!*stored) return std::unexpected(std::string(msg::kNoToken));
        token = std::move(**stored);
    } else if (c.credential == Credential::given) {
        token = c.bearer_token;
    }
    if (c.require_token) {
        if (token.empty()) {
            log::error(T, "{}", msg::kTokenEmptyLog);
            return std::unexpected(std::string(msg::kTokenEmpty));
        }
        log::info(T, msg::kTokenLength, token.size());
    }
    if (c.log_token_form) {
        auto parts = std::ranges::count(token, '.') + 1;
        if (parts == 3) log::info(T, "{}", msg::kJwtThreeParts);
        else log::warn(T, msg::kJwtOtherParts, parts);
    }

    if (c.log_request_body && c.body) log::debug(T, msg::kRequestBody, api::render_masked_body(*c.body));
    log::info(T, msg::kCallStart, http::method_name(c.method), c.leading_slash_in_path ? "/" + c.path : c.path);
    auto answer = send(*client, c, token);
    if (!answer) {
        log::error(T, "{}", fill(c.failed_log, answer.error().text));
        if (c.on_failure) return c.on_failure(answer.error());
        return std::unexpected(answer.error().text);
    }
    log::info(T, "{}", fill(c.succeeded_log, answer->status));
    if (c.log_response_body) log::debug(T, msg::kResponseBody, api::render_masked_body(answer->body));

    bridge::Result result = answer->duplicate_member && c.reader.refuses_duplicates
                                ? std::unexpected(fmt::format("duplicate field `{}`", *answer->duplicate_member))
                                : c.reader.read(answer->body);
    if (!result) {
        auto text = c.body_in_parse_error
                        ? fmt::format(msg::kParseFailedWithBody, result.error(), api::render_masked_body(answer->body))
                        : fmt::format(msg::kParseFailed, result.error());
        log::error(T, "{}", text);
        return std::unexpected(std::move(text));
    }
    if (c.result_log) log::at(c.result_log->first, T, "{}", fill(c.result_log->second, result->dump()));
    return result;
}

}  // namespace tarnwick::services::backend
