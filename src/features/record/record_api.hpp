#pragma once
// The call sequence every record and category command follows: record API base URL, a new client, the
// bearer token from the token store; then one request whose answer is read strictly into the command's
// record. Commands differ only in the log lines and token checks they ask for and in what a failed
// request becomes for them.
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "features/record/messages.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/json/strict_json.hpp"

namespace tarnwick::features::record_api {

struct Steps {
    std::string_view log_target;
    // Log "使用するAPI URL" and "APIクライアント作成成功".
    bool log_base_url = false;
    // Refuse an empty stored token before any request and log the token's length.
    bool require_token = false;
};

struct Connection {
    api::ApiClient client;
    std::string token;
};

// Base URL, client and stored bearer token; the error is the command's failure text.
std::expected<Connection, std::string> connect(platform::Context& ctx, const Steps& steps);

// Reads the answer's body as a record with `read`. The failure text carries the body as compact JSON when
// with_body is set.
template <typename F>
auto read_answer(const api::Answer& answer, std::string_view record, F read, bool with_body,
                 std::string_view log_target)
    -> std::expected<decltype(read(std::declval<json_read::ObjectReader&>())), std::string> {
    auto parsed = json_read::parse_strict(answer.text);
    std::expected<decltype(read(std::declval<json_read::ObjectReader&>())), std::string> result =
        parsed ? json_read::read_record(*parsed, record, read) : std::unexpected(parsed.error());
    if (result) return result;
    auto text = with_body ? fmt::format(record::messages::kParseFailedWithBody, result.error(), answer.body.dump())
                          : fmt::format(record::messages::kParseFailed, result.error());
    log::error(log_target, "{}", text);
    return std::unexpected(std::move(text));
}

}  // namespace tarnwick::features::record_api
