#include "services/backend/call.hpp"

#include <algorithm>

#include "shared/api_client/masking.hpp"
#include "shared/secure_storage/keys.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::services::backend::detail {
namespace {

namespace msg = messages;

// A text chosen by the command, filled with one value.
template <typename V>
std::string fill(std::string_view text, const V& value) {
    return fmt::format(fmt::runtime(text), value);
}

std::string base_url_of(platform::Context& ctx, const Request& request) {
    if (request.base_url) return *request.base_url;
    auto urls = ctx.service_urls();
    return request.service == Service::auth_api ? urls.auth_api : urls.record_api;
}

Stopped credential_failure(std::string text) { return {Stopped::At::credential, {api::Failure::Kind::config, 0, std::move(text)}}; }

// The token the request carries, or why there is none.
std::expected<std::string, Stopped> token_for(platform::Context& ctx, const Log& log, const Request& request) {
    std::string token;
    if (request.credential == Credential::stored_token) {
        auto store = secure_storage::Store::open(ctx.env);
        auto stored = store.get_string(secure_storage::keys::kApiJwtToken);
        if (!stored) return std::unexpected(credential_failure(fmt::format(msg::kTokenReadFailed, stored.error())));
        if (!*stored) return std::unexpected(credential_failure(std::string(msg::kNoToken)));
        token = std::move(**stored);
    } else if (request.credential == Credential::given) {
        token = request.bearer_token;
    }
    if (request.refuse_empty_token) {
        if (token.empty()) {
            log::error(log.target, "{}", msg::kTokenEmptyLog);
            return std::unexpected(credential_failure(std::string(msg::kTokenEmpty)));
        }
        log::info(log.target, msg::kTokenLength, token.size());
    }
    if (log.has(Line::token_form)) {
        auto parts = std::ranges::count(token, '.') + 1;
        if (parts == 3) log::info(log.target, "{}", msg::kJwtThreeParts);
        else log::warn(log.target, msg::kJwtOtherParts, parts);
    }
    return token;
}

}  // namespace

std::expected<api::Answer, Stopped> exchange(platform::Context& ctx, const Log& log, const Request& request,
                                             const Texts& texts) {
    const auto T = log.target;
    const std::string base_url = base_url_of(ctx, request);
    if (log.has(Line::base_url)) log::info(T, msg::kUsingApiUrl, base_url);

    auto client = api::ApiClient::create(base_url, ctx.http);
    if (!client) {
        log::error(T, msg::kClientCreateFailed, client.error().text);
        return std::unexpected(Stopped{Stopped::At::client, client.error()});
    }
    if (log.has(Line::base_url)) log::debug(T, msg::kClientCreated, base_url);

    auto token = token_for(ctx, log, request);
    if (!token) return std::unexpected(std::move(token.error()));

    const auto& op = request.operation;
    if (log.has(Line::request_body) && op.body) log::debug(T, msg::kRequestBody, api::render_masked_body(*op.body));
    // The line shows the path as the command gave it: "/" + "/desktop/categories" is the "//desktop/categories"
    // people search the logs for (the request is the same, the client absorbs leading slashes).
    log::info(T, msg::kCallStart, http::method_name(op.method), op.path);
    auto answer = client->send(op, *token);
    if (!answer) {
        log::error(T, "{}", fill(texts.failed, answer.error().text));
        return std::unexpected(Stopped{Stopped::At::request, std::move(answer.error())});
    }
    log::info(T, "{}", fill(texts.succeeded, answer->status));
    if (log.has(Line::response_body)) log::debug(T, msg::kResponseBody, api::render_masked_body(answer->body));
    return std::move(*answer);
}

std::string read_failure(const Log& log, const Texts& texts, const std::string& error, const Json& body) {
    auto text = texts.parse_failure_shows_body ? fmt::format(msg::kParseFailedWithBody, error, api::render_masked_body(body))
                                               : fmt::format(msg::kParseFailed, error);
    log::error(log.target, "{}", text);
    return text;
}

void log_result(const Log& log, const Texts& texts, const Json& result) {
    log::at(texts.result->first, log.target, "{}", fill(texts.result->second, result.dump()));
}

}  // namespace tarnwick::services::backend::detail
