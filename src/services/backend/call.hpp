#pragma once
// The one way a command calls a backend service. A command describes its call in four parts — the request
// (service, credential and the client's operation, which owns method, path and body), the reader (which
// record the answer holds), the texts (what its log lines say) and the log (its target and which optional
// lines it writes) — and `call` runs the sequence every command shares: base URL, client, the bearer token,
// the request, and a strict read of the answer into the record.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "bridge/registry.hpp"
#include "platform/context.hpp"
#include "platform/log.hpp"
#include "services/backend/messages.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::services::backend {

using bridge::Answer;

enum class Service { auth_api, record_api };

// Which credential a call carries.
enum class Credential {
    stored_token,  // the stored bearer token (keys::kApiJwtToken); a call without one fails before any request
    none,          // no credential (the sign-in exchange, which is how one is obtained)
    given,         // the caller's token (`bearer_token`): the account requests carry the Google access token
};

struct Request {
    api::Operation operation;
    Service service = Service::record_api;
    // A base URL the command already resolved (the sign-in configuration's) in place of the service's.
    std::optional<std::string> base_url = std::nullopt;
    Credential credential = Credential::stored_token;
    std::string bearer_token = {};  // with Credential::given
    // Refuse an empty stored token before any request (messages::kTokenEmpty), and log its length.
    bool refuse_empty_token = false;
};

// Reads an answer's body into the command's record R.
template <typename R>
struct Reader {
    std::function<Answer<R>(const Json& body)> read;
    // A record reader refuses a body that repeats a member; a reader that takes members leniently or
    // ignores the body does not care.
    bool refuses_duplicates = true;
};

// The record R, read strictly by its description.
template <json::DescribedRecord R>
Reader<R> strictly() {
    return {[](const Json& body) { return json::read<R>(body); }};
}

// What a call of R reads unless it says otherwise: R strictly, when R is a record.
template <typename R>
Reader<R> default_reader() {
    if constexpr (json::DescribedRecord<R>) return strictly<R>();
    else return {};
}

// The answer as it came, for a caller that takes the members it uses itself.
inline Reader<Json> as_is(bool refuses_duplicates) {
    return {[](const Json& body) -> Answer<Json> { return body; }, refuses_duplicates};
}

// The lines a call writes besides those every call writes.
enum class Line : std::uint8_t {
    base_url = 1 << 0,       // messages::kUsingApiUrl before and kClientCreated after creating the client
    token_form = 1 << 1,     // whether the token has the three parts of a JWT
    request_body = 1 << 2,   // debug: the request body (credentials masked)
    response_body = 1 << 3,  // debug: the answer's body (credentials masked)
};

struct Log {
    std::string_view target;
    std::uint8_t lines = 0;

    Log(std::string_view log_target, std::initializer_list<Line> with = {}) : target(log_target) {
        for (auto line : with) lines |= static_cast<std::uint8_t>(line);
    }
    bool has(Line line) const { return (lines & static_cast<std::uint8_t>(line)) != 0; }
};

struct Texts {
    std::string_view failed = messages::kCallFailed;        // error line with the failure's text
    std::string_view succeeded = messages::kCallSucceeded;  // info line with the status
    // A line with the result once it is read (record: messages::kRecordSucceeded), at this level.
    std::optional<std::pair<log::Level, std::string_view>> result = std::nullopt;
    // The reader's failure text carries the answer's body too ("… - body: {}").
    bool parse_failure_shows_body = false;
};

template <typename R>
struct Call {
    Log log;
    Request request;
    Reader<R> reader = default_reader<R>();
    Texts texts = {};
    // What a failed request becomes; without it the command fails with the client's text.
    std::function<Answer<R>(const api::Failure&)> on_failure = nullptr;
    // What a client that cannot be created becomes; without it the command fails with the client's text.
    std::function<Answer<R>(const api::Failure&)> on_client_failure = nullptr;
};

namespace detail {

// How the shared part of a call ended short of an answer.
struct Stopped {
    enum class At { client, credential, request } at;
    api::Failure failure;  // for a credential, only its text
};

// Base URL, client, credential and request, with their lines.
std::expected<api::Answer, Stopped> exchange(platform::Context& ctx, const Log& log, const Request& request,
                                             const Texts& texts);
// Logs the reader's failure and gives the call's failure text.
std::string read_failure(const Log& log, const Texts& texts, const std::string& error, const Json& body);
void log_result(const Log& log, const Texts& texts, const Json& result);

}  // namespace detail

template <typename R>
Answer<R> call(platform::Context& ctx, const Call<R>& c) {
    auto answer = detail::exchange(ctx, c.log, c.request, c.texts);
    if (!answer) {
        const auto& stopped = answer.error();
        if (stopped.at == detail::Stopped::At::client && c.on_client_failure) return c.on_client_failure(stopped.failure);
        if (stopped.at == detail::Stopped::At::request && c.on_failure) return c.on_failure(stopped.failure);
        return std::unexpected(stopped.failure.text);
    }
    Answer<R> read = answer->duplicate_member && c.reader.refuses_duplicates
                         ? std::unexpected(fmt::format("duplicate field `{}`", *answer->duplicate_member))
                         : c.reader.read(answer->body);
    if (!read) return std::unexpected(detail::read_failure(c.log, c.texts, read.error(), answer->body));
    if (c.texts.result) detail::log_result(c.log, c.texts, json::write(*read));
    return read;
}

}  // namespace tarnwick::services::backend
