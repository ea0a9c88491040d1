/*
 * Five commands carry the UI's record calls to the backend: record, update and delete a record,
 * read the work status, and read a month's history. Each logs its arguments, makes one
 * backend::call with its own log lines and texts, and returns that call's result unchanged. The
 * two that carry an action check its name first, so a wrong one costs no request. Successful
 * answers also drive the offline feature: a month read is handed over for keeping, and the other
 * successes report that the record API can be reached.
 */
#include "features/record/commands.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "features/offline/sending.hpp"
#include "features/record/messages.hpp"
#include "features/record/records.hpp"
#include "platform/log.hpp"
#include "services/backend/call.hpp"
#include "services/log/shown.hpp"
#include "shared/json/write.hpp"

namespace tarnwick::features::record {
namespace {

namespace msg = messages;
namespace backend = services::backend;
using backend::Line;
using bridge::Answer;
using services::shown;
constexpr std::string_view T = "quorvel_lib::features::record::commands";

// The work actions a record may carry (exact, case-sensitive).
bool is_work_action(std::string_view action) {
    // The count is part of the type: raising it without adding a name leaves an empty string_view
    // at the end, and an empty action would then pass.
    constexpr std::array<std::string_view, 5> actions{"in", "break", "back", "out", "log"};
    return std::ranges::find(actions, action) != actions.end();
}

// Shared by record and update_record. The rejected text goes to the log only; invalid_action() is
// not given it.
Answer<RecordApiResponse> refused(std::string_view action) {
    log::warn(T, msg::kInvalidActionLog, action);
    return invalid_action();
}

// The record API answered: actions kept offline go now (in the background; the answer is handed on as is).
Answer<RecordApiResponse> answered(platform::Context& ctx, Answer<RecordApiResponse> answer) {
    // Both tests matter: a failed call holds no response to look into, and a response with success
    // false does not start the sending.
    if (answer && answer->success) features::offline::record_api_answered(ctx);
    return answer;
}

Answer<RecordApiResponse> record(const RecordArgs& a, platform::Context& ctx) {
    // Logged before the check, so a refused action leaves its start line as well as the warning.
    log::info(T, msg::kRecordStart, a.action, a.category_id, shown(a.memo), shown(a.slack_user_id), shown(a.value));
    if (!is_work_action(a.action)) return refused(a.action);
    // Of the five calls, only this one sets refuse_empty_token and logs the request body.
    return answered(ctx, backend::call<RecordApiResponse>(
        ctx, {.log = {T, {Line::base_url, Line::token_form, Line::request_body, Line::response_body}},
              .request = {.operation = api::Operation::post("desktop/record", json::write(body_of(a))),
                          .refuse_empty_token = true},
              .texts = {.result = {{log::Level::info, msg::kRecordSucceeded}}, .parse_failure_shows_body = true}}));
}

// A request that fails is a failure of the command: a default status would read as "not working" and
// invite a second "in".
Answer<WorkStatus> get_work_status(const bridge::NoArgs&, platform::Context& ctx) {
    log::info(T, "{}", msg::kStatusStart);
    auto status = backend::call<WorkStatus>(ctx, {.log = {T, {Line::base_url, Line::response_body}},
                                                  .request = {.operation = api::Operation::get("desktop/record/status")},
                                                  .texts = {.failed = msg::kStatusFailed,
                                                            .succeeded = msg::kStatusSucceeded,
                                                            .result = {{log::Level::debug, msg::kStatusParsed}}}});
    // WorkStatus is not a RecordApiResponse, so answered() cannot take it; here a status that
    // arrived is enough, with no success flag tested.
    if (status) features::offline::record_api_answered(ctx);
    return status;
}

// Month 13 is still requested and its answer returned, but it is not kept. The range test also
// guards the cast to unsigned, where -1 would become 4294967295.
Answer<HistoryResponse> get_record_history(const HistoryArgs& a, platform::Context& ctx) {
    log::info(T, msg::kHistoryStart, a.year, a.month);
    // Plain decimals, no range check: the UI sends 1-12 and the service judges anything else.
    auto path = fmt::format("desktop/record/history?year={}&month={}", a.year, a.month);
    auto history = backend::call<HistoryResponse>(ctx, {.log = {T},
                                                        .request = {.operation = api::Operation::get(std::move(path))},
                                                        .texts = {.failed = msg::kHistoryFailed, .succeeded = msg::kHistorySucceeded},
                                                        .on_failure = failed_history});
    // A month read is kept for reading offline (only a month the UI can ask for again).
    if (history && history->success && a.month >= 1 && a.month <= 12)
        features::offline::history_read(ctx, {a.year, static_cast<unsigned>(a.month)}, *history);
    return history;
}

Answer<RecordApiResponse> update_record(const UpdateArgs& a, platform::Context& ctx) {
    log::info(T, msg::kUpdateStart, a.id, shown(a.category_id), a.action, a.datetime, a.memo, shown(a.value));
    // Must stay ahead of the request: the same five names as in record apply to an edit. For id 42
    // the call is then a PUT to desktop/record/42.
    if (!is_work_action(a.action)) return refused(a.action);
    auto path = fmt::format("desktop/record/{}", a.id);
    return answered(ctx, backend::call<RecordApiResponse>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::put(std::move(path), json::write(body_of(a)))},
              .texts = {.failed = msg::kUpdateFailed, .succeeded = msg::kUpdateSucceeded},
              .on_failure = failed_edit}));
}

// There is no action to check and no body to send, as the id in the path says it all. Failures go
// through failed_edit, as in update_record.
Answer<RecordApiResponse> delete_record(const DeleteArgs& a, platform::Context& ctx) {
    log::info(T, msg::kDeleteStart, a.id);
    return answered(ctx, backend::call<RecordApiResponse>(
        ctx, {.log = {T},
              .request = {.operation = api::Operation::del(fmt::format("desktop/record/{}", a.id))},
              .texts = {.failed = msg::kDeleteFailed, .succeeded = msg::kDeleteSucceeded},
              .on_failure = failed_edit}));
}

}  // namespace

bridge::CommandList commands() {
    // The string is the name a command is registered under, so renaming a function here leaves its
    // callers unaffected, while changing the string does not.
    return {
        bridge::command("record", record),
        bridge::command("get_work_status", get_work_status),
        bridge::command("get_record_history", get_record_history),
        bridge::command("update_record", update_record),
        bridge::command("delete_record", delete_record),
    };
}

}  // namespace tarnwick::features::record
