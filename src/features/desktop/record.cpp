/*
 * Sends an already checked record through the registry in three calls: the access token, the
 * configuration, then the record itself. Each step must pass before the next, so nothing is
 * recorded without a token and a base URL. Calls that fail outright get one of two general texts,
 * while an answer that reports failure can supply its own.
 */
#include "features/desktop/record.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "features/desktop/messages.hpp"

namespace tarnwick::features::desktop {

namespace msg = messages;

// Looks for the words anywhere in the text, so "Connection refused" matches through "connect".
bool is_network_error(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char is required: std::tolower is undefined for negative values, which
    // bytes of Japanese text can be where char is signed.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::ranges::any_of(msg::kNetworkWords, [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

namespace {

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// A command that failed with an error string, as the dialog shows a call that threw.
std::unexpected<std::string> thrown(const std::string& error) {
    // The raw error is not passed on; it only decides between the network text and the retry text.
    return refuse(is_network_error(error) ? msg::kNetwork : msg::kRecordFailedRetry);
}

}  // namespace

std::expected<std::string, std::string> record_checked(const bridge::Registry& registry, platform::Context& ctx,
                                                       const CheckedRecord& r) {
    auto token = registry.call("get_access_token", Json::object(), ctx);
    if (!token) return thrown(token.error());
    // Only the token's presence matters here; its value is not put into the arguments.
    if (!token->is_string() || token->get<std::string>().empty()) return refuse(msg::kSignInNeeded);

    auto config = registry.call("get_config_details", Json::object(), ctx);
    if (!config) return thrown(config.error());
    const auto base = config->find("api_base_url");
    if (base == config->end() || !base->is_string() || base->get<std::string>().empty()) return refuse(msg::kNoApiConfig);

    Json args = {{"action", r.action}, {"categoryId", r.category.id}};
    // Absent fields are sent as explicit nulls, so the three optional keys are present in every
    // call.
    args["memo"] = r.memo ? Json(*r.memo) : Json(nullptr);
    args["slackUserId"] = r.user_id ? Json(*r.user_id) : Json(nullptr);
    args["value"] = r.value ? Json(*r.value) : Json(nullptr);
    auto result = registry.call("record", args, ctx);
    if (!result) return thrown(result.error());
    const auto success = result->find("success");
    // Only a boolean true counts; a missing success or the string "true" is treated as failure.
    if (success != result->end() && success->is_boolean() && success->get<bool>())
        return fmt::format(fmt::runtime(msg::kRecorded), r.category.name, action_label(r.action));
    // The answer's own message is shown unchanged, without the word test that thrown() applies.
    const auto message = result->find("message");
    if (message != result->end() && message->is_string() && !message->get<std::string>().empty())
        return std::unexpected(message->get<std::string>());
    return refuse(msg::kRecordFailed);
}

}  // namespace tarnwick::features::desktop
