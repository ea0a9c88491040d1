#include "features/record/commands.hpp"

#include "shared/json/write.hpp"

#include <array>

#include <fmt/format.h>

#include "features/record/messages.hpp"
#include "features/record/record_api.hpp"
#include "features/record/records.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::record {
namespace {

using json_write::or_null;

namespace msg = messages;
constexpr std::string_view T = "quorvel_lib::features::record::commands";

// Optional values in log lines: Some("x") when given, None when not.
template <typename V>
std::string shown(const std::optional<V>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<V, std::string>) return fmt::format("Some({})", Json(*v).dump());
    else return fmt::format("Some({})", *v);
}

RecordApiResponse invalid_action() {
    return {false, std::string(msg::kInvalidActionMessage), std::nullopt, std::string(msg::kInvalidActionCode)};
}

// The result for an edit whose request failed: message and error both carry the failure.
RecordApiResponse failed_edit(const std::string& error) { return {false, error, std::nullopt, error}; }

}  // namespace

bool is_work_action(std::string_view action) {
    constexpr std::array<std::string_view, 5> actions{"in", "break", "back", "out", "log"};
    return std::ranges::find(actions, action) != actions.end();
}

bridge::Result record(const bridge::Args& args, platform::Context& ctx) {
    const auto& action = args.str("action");
    const auto category_id = args.i64("categoryId");
    const auto memo = args.opt_str("memo");
    const auto slack_user_id = args.opt_str("slackUserId");
    const auto value = args.opt_number("value");
    log::info(T, msg::kRecordStart, action, category_id, shown(memo), shown(slack_user_id), shown(value));
    if (!is_work_action(action)) {
        log::warn(T, msg::kInvalidActionLog, action);
        return to_json(invalid_action());
    }

    auto conn = record_api::connect(ctx, {.log_target = T, .log_base_url = true, .require_token = true});
    if (!conn) return std::unexpected(conn.error());
    auto parts = std::ranges::count(conn->token, '.') + 1;
    if (parts == 3) log::info(T, "{}", msg::kJwtThreeParts);
    else log::warn(T, msg::kJwtOtherParts, parts);

    Json body = Json::object();
    body["action"] = action;
    body["category_id"] = category_id;
    body["memo"] = memo.value_or("");
    body["slack_user_id"] = or_null(slack_user_id);
    body["value"] = or_null(value);
    log::debug(T, msg::kRequestBody, body.dump());
    log::info(T, msg::kCallStart, "POST", "desktop/record");

    auto answer = conn->client.post("desktop/record", body, conn->token);
    if (!answer) {
        log::error(T, msg::kCallFailed, answer.error());
        return std::unexpected(answer.error());
    }
    log::info(T, msg::kCallSucceeded, answer->status);
    log::debug(T, msg::kResponseBody, answer->body.dump());
    auto parsed = record_api::read_answer(*answer, "RecordApiResponse", read_record_api_response, true, T);
    if (!parsed) return std::unexpected(parsed.error());
    Json result = to_json(*parsed);
    log::info(T, msg::kRecordSucceeded, result.dump());
    return result;
}

bridge::Result get_work_status(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "{}", msg::kStatusStart);
    auto conn = record_api::connect(ctx, {.log_target = T, .log_base_url = true, .require_token = false});
    if (!conn) return std::unexpected(conn.error());
    log::info(T, msg::kCallStart, "GET", "desktop/record/status");
    auto answer = conn->client.get("desktop/record/status", conn->token);
    if (!answer) {
        log::error(T, msg::kStatusFailed, answer.error());
        return to_json(WorkStatus{});
    }
    log::info(T, msg::kStatusSucceeded, answer->status);
    log::debug(T, msg::kResponseBody, answer->body.dump());
    auto parsed = record_api::read_answer(*answer, "WorkStatus", read_work_status, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    Json result = to_json(*parsed);
    log::debug(T, msg::kStatusParsed, result.dump());
    return result;
}

bridge::Result get_record_history(const bridge::Args& args, platform::Context& ctx) {
    const auto year = args.i32("year");
    const auto month = args.i32("month");
    log::info(T, msg::kHistoryStart, year, month);
    auto conn = record_api::connect(ctx, {.log_target = T});
    if (!conn) return std::unexpected(conn.error());
    // Plain decimals, no range check: the UI sends 1-12 and the service judges anything else.
    const auto path = fmt::format("desktop/record/history?year={}&month={}", year, month);
    log::info(T, msg::kCallStart, "GET", path);
    auto answer = conn->client.get(path, conn->token);
    if (!answer) {
        log::error(T, msg::kHistoryFailed, answer.error());
        return to_json(HistoryResponse{false, std::nullopt, answer.error()});
    }
    log::info(T, msg::kHistorySucceeded, answer->status);
    auto parsed = record_api::read_answer(*answer, "HistoryResponse", read_history_response, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    return to_json(*parsed);
}

bridge::Result update_record(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    const auto category_id = args.opt_i64("categoryId");
    const auto& action = args.str("action");
    const auto& datetime = args.str("datetime");
    const auto& memo = args.str("memo");
    const auto value = args.opt_number("value");
    log::info(T, msg::kUpdateStart, id, shown(category_id), action, datetime, memo, shown(value));
    if (!is_work_action(action)) {
        log::warn(T, msg::kInvalidActionLog, action);
        return to_json(invalid_action());
    }
    auto conn = record_api::connect(ctx, {.log_target = T});
    if (!conn) return std::unexpected(conn.error());

    Json body = Json::object();
    body["category_id"] = or_null(category_id);
    body["action"] = action;
    body["datetime"] = datetime;
    body["memo"] = memo;
    body["value"] = or_null(value);
    const auto path = fmt::format("desktop/record/{}", id);
    log::info(T, msg::kCallStart, "PUT", path);
    auto answer = conn->client.put(path, body, conn->token);
    if (!answer) {
        log::error(T, msg::kUpdateFailed, answer.error());
        return to_json(failed_edit(answer.error()));
    }
    log::info(T, msg::kUpdateSucceeded, answer->status);
    auto parsed = record_api::read_answer(*answer, "RecordApiResponse", read_record_api_response, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    return to_json(*parsed);
}

bridge::Result delete_record(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    log::info(T, msg::kDeleteStart, id);
    auto conn = record_api::connect(ctx, {.log_target = T});
    if (!conn) return std::unexpected(conn.error());
    const auto path = fmt::format("desktop/record/{}", id);
    log::info(T, msg::kCallStart, "DELETE", path);
    auto answer = conn->client.del(path, conn->token);
    if (!answer) {
        log::error(T, msg::kDeleteFailed, answer.error());
        return to_json(failed_edit(answer.error()));
    }
    log::info(T, msg::kDeleteSucceeded, answer->status);
    auto parsed = record_api::read_answer(*answer, "RecordApiResponse", read_record_api_response, false, T);
    if (!parsed) return std::unexpected(parsed.error());
    return to_json(*parsed);
}

}  // namespace tarnwick::features::record
