#include "features/record/commands.hpp"

#include <array>

#include <fmt/format.h>

#include "services/backend/call.hpp"
#include "features/record/messages.hpp"
#include "features/record/records.hpp"
#include "platform/log.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::features::record {
namespace {

using bridge::arg;
using bridge::ArgType;
using bridge::opt_arg;
using json_write::or_null;

namespace msg = messages;
namespace backend = services::backend;
constexpr std::string_view T = "quorvel_lib::features::record::commands";

// Optional values in log lines: Some("x") when given, None when not.
template <typename V>
std::string shown(const std::optional<V>& v) {
    if (!v) return "None";
    if constexpr (std::is_same_v<V, std::string>) return fmt::format("Some({})", Json(*v).dump());
    else return fmt::format("Some({})", *v);
}

// The work actions a record may carry (exact, case-sensitive).
bool is_work_action(std::string_view action) {
    constexpr std::array<std::string_view, 5> actions{"in", "break", "back", "out", "log"};
    return std::ranges::find(actions, action) != actions.end();
}

Json invalid_action(std::string_view action) {
    log::warn(T, msg::kInvalidActionLog, action);
    return to_json(RecordApiResponse{false, std::string(msg::kInvalidActionMessage), std::nullopt,
                                     std::string(msg::kInvalidActionCode)});
}

// An edit whose request failed is an ordinary result: message and error both carry the failure.
bridge::Result failed_edit(const api::Failure& f) { return to_json(RecordApiResponse{false, f.text, std::nullopt, f.text}); }

bridge::Result record(const bridge::Args& args, platform::Context& ctx) {
    const auto& action = args.str("action");
    const auto category_id = args.i64("categoryId");
    const auto memo = args.opt_str("memo");
    const auto slack_user_id = args.opt_str("slackUserId");
    const auto value = args.opt_number("value");
    log::info(T, msg::kRecordStart, action, category_id, shown(memo), shown(slack_user_id), shown(value));
    if (!is_work_action(action)) return invalid_action(action);

    Json body = Json::object();
    body["action"] = action;
    body["category_id"] = category_id;
    body["memo"] = memo.value_or("");
    body["slack_user_id"] = or_null(slack_user_id);
    body["value"] = or_null(value);
    using backend::Line;
    return backend::call<Json>(
        ctx, {.log = {T, {Line::base_url, Line::token_form, Line::request_body, Line::response_body}},
              .request = {.operation = api::Operation::post("desktop/record", std::move(body)), .refuse_empty_token = true},
              .reader = backend::reads("RecordApiResponse", read_record_api_response),
              .texts = {.result = {{log::Level::info, msg::kRecordSucceeded}}, .parse_failure_shows_body = true}});
}

// A request that fails is a failure of the command: a default status would read as "not working" and
// invite a second "in".
bridge::Result get_work_status(const bridge::Args&, platform::Context& ctx) {
    log::info(T, "{}", msg::kStatusStart);
    using backend::Line;
    return backend::call<Json>(ctx, {.log = {T, {Line::base_url, Line::response_body}},
                                     .request = {.operation = api::Operation::get("desktop/record/status")},
                                     .reader = backend::reads("WorkStatus", read_work_status),
                                     .texts = {.failed = msg::kStatusFailed,
                                               .succeeded = msg::kStatusSucceeded,
                                               .result = {{log::Level::debug, msg::kStatusParsed}}}});
}

bridge::Result get_record_history(const bridge::Args& args, platform::Context& ctx) {
    const auto year = args.i32("year");
    const auto month = args.i32("month");
    log::info(T, msg::kHistoryStart, year, month);
    // Plain decimals, no range check: the UI sends 1-12 and the service judges anything else.
    return backend::call<Json>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::get(fmt::format("desktop/record/history?year={}&month={}", year, month))},
              .reader = backend::reads("HistoryResponse", read_history_response),
              .texts = {.failed = msg::kHistoryFailed, .succeeded = msg::kHistorySucceeded},
              .on_failure = [](const api::Failure& f) -> bridge::Result {
                  return to_json(HistoryResponse{false, std::nullopt, f.text});
              }});
}

bridge::Result update_record(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    const auto category_id = args.opt_i64("categoryId");
    const auto& action = args.str("action");
    const auto& datetime = args.str("datetime");
    const auto& memo = args.str("memo");
    const auto value = args.opt_number("value");
    log::info(T, msg::kUpdateStart, id, shown(category_id), action, datetime, memo, shown(value));
    if (!is_work_action(action)) return invalid_action(action);

    Json body = Json::object();
    body["category_id"] = or_null(category_id);
    body["action"] = action;
    body["datetime"] = datetime;
    body["memo"] = memo;
    body["value"] = or_null(value);
    return backend::call<Json>(ctx, {.log = {T},
                                     .request = {.operation = api::Operation::put(fmt::format("desktop/record/{}", id), std::move(body))},
                                     .reader = backend::reads("RecordApiResponse", read_record_api_response),
                                     .texts = {.failed = msg::kUpdateFailed, .succeeded = msg::kUpdateSucceeded},
                                     .on_failure = failed_edit});
}

bridge::Result delete_record(const bridge::Args& args, platform::Context& ctx) {
    const auto id = args.i64("id");
    log::info(T, msg::kDeleteStart, id);
    return backend::call<Json>(ctx, {.log = {T},
                                     .request = {.operation = api::Operation::del(fmt::format("desktop/record/{}", id))},
                                     .reader = backend::reads("RecordApiResponse", read_record_api_response),
                                     .texts = {.failed = msg::kDeleteFailed, .succeeded = msg::kDeleteSucceeded},
                                     .on_failure = failed_edit});
}

}  // namespace

bridge::CommandList commands() {
    using A = ArgType;
    return {
        {"record",
         {arg("action", A::string), arg("categoryId", A::i64), opt_arg("memo", A::string), opt_arg("slackUserId", A::string),
          opt_arg("value", A::number)},
         record,
         "RecordApiResponse"},
        {"get_work_status", {}, get_work_status, "WorkStatus"},
        {"get_record_history", {arg("year", A::i32), arg("month", A::i32)}, get_record_history, "HistoryResponse"},
        {"update_record",
         {arg("id", A::i64), opt_arg("categoryId", A::i64), arg("action", A::string), arg("datetime", A::string),
          arg("memo", A::string), opt_arg("value", A::number)},
         update_record,
         "RecordApiResponse"},
        {"delete_record", {arg("id", A::i64)}, delete_record, "RecordApiResponse"},
    };
}

bridge::ResultTypes result_types() {
    return {
        {"RecordResponse", R"(interface RecordResponse {
  user_id: string;
  user_name: string;
  action: string;
  date: string;
  memo?: string;
  category_id?: number;
  category_name?: string;
  category_type?: string;
  unit?: string;
  value?: number;
  created_at: string;
  updated_at: string;
})"},
        {"RecordApiResponse", R"(interface RecordApiResponse {
  success: boolean;
  message: string;
  record?: RecordResponse;
  error?: string;
})"},
        {"WorkStatus", R"(interface WorkStatus {
  is_working: boolean;
  is_on_break: boolean;
  last_action: string | null;
  last_timestamp: string | null;
})"},
        {"HistoryRecord", R"(interface HistoryRecord {
  id: number;
  action: string;
  date: string;
  memo: string;
  category_id?: number;
  category_name?: string;
  category_type?: string;
  unit?: string;
  value?: number;
  category_color?: string;
  datetime: string;
  created_at: string;
  updated_at: string;
})"},
        {"HistoryResponse", R"(interface HistoryResponse {
  success: boolean;
  records?: HistoryRecord[];
  error?: string;
})"},
    };
}

}  // namespace tarnwick::features::record
