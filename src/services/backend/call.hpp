#pragma once
// The one way a command calls a backend service. A command describes its call — service, method, path,
// body, which record the answer holds, what a failed request becomes, and its log texts — and `call` runs
// the sequence every command shares: base URL, client, the stored bearer token, the request, and a strict
// read of the answer into the record.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"
#include "services/backend/messages.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/http/https_client.hpp"
#include "shared/json/strict_json.hpp"

namespace tarnwick::services::backend {

enum class Service { auth_api, record_api };

// Which credential a call carries.
enum class Credential {
    stored_token,  // the stored bearer token ("api_jwt_token"); a call without one fails before any request
    none,          // no credential (the sign-in exchange, which is how one is obtained)
    given,         // the caller's token (`bearer_token`): the account requests carry the Google access token
};

// Reads an answer's body into the command's record and writes that record as the command's result.
struct Reader {
    std::string_view record;  // the record's name in the reader's messages ("WorkStatus")
    std::function<std::expected<Json, std::string>(const Json& body)> read;
    // A record reader refuses a body that repeats a member; a reader that takes members leniently or
    // ignores the body does not care.
    bool refuses_duplicates = true;
};

// `read` fills the record R from an object; `to_json(R)` writes the result.
template <typename R>
Reader reads(std::string_view record, R (*read)(json_read::ObjectReader&)) {
    return {record, [record, read](const Json& body) -> std::expected<Json, std::string> {
                auto parsed = json_read::read_record(body, record, read);
                if (!parsed) return std::unexpected(std::move(parsed.error()));
                return to_json(*parsed);
            }};
}

struct Call {
    std::string_view log_target;
    Service service = Service::record_api;
    // A base URL the command already resolved (the sign-in configuration's) in place of the service's.
    std::optional<std::string> base_url = std::nullopt;
    http::Method method = http::Method::get;
    std::string path;  // relative to the service's base URL
    std::optional<Json> body = std::nullopt;
    Reader reader;
    Credential credential = Credential::stored_token;
    std::string bearer_token = {};  // with Credential::given
    // A request of the client's own in place of method, path and body (the client's named operations).
    std::function<api::Result(api::ApiClient&)> request = nullptr;

    // Log "使用するAPI URL" before and "APIクライアント作成成功" after creating the client.
    bool log_base_url = false;
    // Refuse an empty stored token before any request, and log the token's length.
    bool require_token = false;
    // Log whether the token has the three parts of a JWT.
    bool log_token_form = false;
    // Debug lines with the request body and the answer's body (credentials masked).
    bool log_request_body = false;
    bool log_response_body = false;
    // The call-start line prints "/" + the path. get_categories passes its path with a leading "/" and so
    // has always logged "GET //desktop/categories"; people search the logs for that line, so it keeps it.
    // (The request itself is the same either way: the client absorbs leading slashes.)
    bool leading_slash_in_path = false;

    std::string_view failed_log = messages::kCallFailed;        // error line with the failure's text
    std::string_view succeeded_log = messages::kCallSucceeded;  // info line with the status
    // What a failed request becomes; without it the command fails with the client's text.
    std::function<bridge::Result(const api::Failure&)> on_failure = nullptr;
    // What a client that cannot be created becomes; without it the command fails with the client's text.
    std::function<bridge::Result(const api::Failure&)> on_client_failure = nullptr;
    // The reader's failure text carries the answer's body too ("… - body: {}").
    bool body_in_parse_error = false;
    // A line with the result once it is read ("勤怠記録成功: {}"), at this level.
    std::optional<std::pair<log::Level, std::string_view>> result_log = std::nullopt;
};

bridge::Result call(platform::Context& ctx, const Call& call);

}  // namespace tarnwick::services::backend
