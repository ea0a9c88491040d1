/*
 * Carries work records between the UI's commands and the record API as plain structs. Each struct
 * is paired with a describe overload, told apart by its json::Of tag, which ties JSON names to
 * members and fixes how an absent optional is written. Arguments pass through body_of to become a
 * request body. An answer is either read from the service or built here by invalid_action,
 * failed_edit or failed_history, so the UI gets one shape for success and failure. These helpers
 * fill the structs by position, so reordering members means changing records.cpp as well.
 */
#pragma once
// The records of work records: the commands' arguments, what is sent to the record API and what it answers,
// read strictly from its answers and handed to the UI. Absent optional members are left out of the answers,
// except in WorkStatus and in the request bodies, which write them as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/api_client/api_client.hpp"
#include "shared/json/fields.hpp"

namespace tarnwick::features::record {

// --- arguments -----------------------------------------------------------------------------------------------

struct RecordArgs {
    std::string action;
    std::int64_t category_id = 0;
    // Absent becomes "" in RecordBody, so the request does not tell an omitted memo from an empty
    // one.
    std::optional<std::string> memo;
    // Unlike the memo, this stays optional in RecordBody and is written there as null when absent.
    std::optional<std::string> slack_user_id;
    std::optional<double> value;
};
// The UI's names are camelCase here, while RecordBody spells the same members category_id and
// slack_user_id. A member added here reaches the service only once RecordBody, its describe and
// body_of carry it too.
constexpr auto describe(json::Of<RecordArgs>) {
    using R = RecordArgs;
    return json::record<R>("RecordArgs", json::Absent::left_out,
                           json::field("action", &R::action),
                           json::field("categoryId", &R::category_id),
                           json::field("memo", &R::memo),
                           json::field("slackUserId", &R::slack_user_id),
                           json::field("value", &R::value));
}

struct HistoryArgs {
    std::int32_t year = 0;
    std::int32_t month = 0;
};
constexpr auto describe(json::Of<HistoryArgs>) {
    using R = HistoryArgs;
    return json::record<R>("HistoryArgs", json::Absent::left_out,
                           json::field("year", &R::year),
                           json::field("month", &R::month));
}

// The optional members differ from those of RecordArgs: here the category may be absent and the
// memo may not. An edit therefore states its memo in full, and "" is sent as an empty memo.
struct UpdateArgs {
    // Selects the record to change; body_of does not copy it, so the caller must take it from here
    // for the request path.
    std::int64_t id = 0;
    std::optional<std::int64_t> category_id;
    std::string action;
    // Kept as text and copied to the body unchanged; neither the type nor body_of parses it or
    // converts a time zone.
    std::string datetime;
    std::string memo;
    std::optional<double> value;
};
constexpr auto describe(json::Of<UpdateArgs>) {
    using R = UpdateArgs;
    return json::record<R>("UpdateArgs", json::Absent::left_out,
                           json::field("id", &R::id),
                           json::field("categoryId", &R::category_id),
                           json::field("action", &R::action),
                           json::field("datetime", &R::datetime),
                           json::field("memo", &R::memo),
                           json::field("value", &R::value));
}

struct DeleteArgs {
    std::int64_t id = 0;
};
constexpr auto describe(json::Of<DeleteArgs>) {
    using R = DeleteArgs;
    return json::record<R>("DeleteArgs", json::Absent::left_out,
                           json::field("id", &R::id));
}

// --- request bodies ------------------------------------------------------------------------------------------

// POST desktop/record.
struct RecordBody {
    std::string action;
    std::int64_t category_id = 0;
    // Not optional, since body_of has already replaced an absent memo with "".
    std::string memo;
    std::optional<std::string> slack_user_id;
    std::optional<double> value;
};
// Every key is written even when there is nothing to say: action "in" with category 3 and nothing
// else gives action "in", category_id 3, memo "", slack_user_id null and value null.
constexpr auto describe(json::Of<RecordBody>) {
    using R = RecordBody;
    return json::record<R>("RecordBody", json::Absent::null,
                           json::field("action", &R::action),
                           json::field("category_id", &R::category_id),
                           json::field("memo", &R::memo),
                           json::field("slack_user_id", &R::slack_user_id),
                           json::field("value", &R::value));
}

// PUT desktop/record/{id}.
struct UpdateBody {
    std::optional<std::int64_t> category_id;
    // This and the next two members are neighbouring strings filled by position in body_of.
    // Swapping two of them still compiles, but sends the wrong text under each name.
    std::string action;
    std::string datetime;
    std::string memo;
    std::optional<double> value;
};
// An update without a category sends category_id as null rather than dropping the key.
constexpr auto describe(json::Of<UpdateBody>) {
    using R = UpdateBody;
    return json::record<R>("UpdateBody", json::Absent::null,
                           json::field("category_id", &R::category_id),
                           json::field("action", &R::action),
                           json::field("datetime", &R::datetime),
                           json::field("memo", &R::memo),
                           json::field("value", &R::value));
}

// --- answers -------------------------------------------------------------------------------------------------

struct RecordResponse {
    std::string user_id;
    std::string user_name;
    std::string action;
    std::string date;
    // Optional here, whereas HistoryRecord holds its memo as a plain string; code that handles
    // both must treat absence only for this one.
    std::optional<std::string> memo;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> category_name;
    std::optional<std::string> category_type;
    std::optional<std::string> unit;
    std::optional<double> value;
    std::string created_at;
    std::string updated_at;
};
// The names are snake_case, unlike those of the argument structs. A record without a unit reaches
// the UI with no unit key at all, not with a null.
constexpr auto describe(json::Of<RecordResponse>) {
    using R = RecordResponse;
    return json::record<R>("RecordResponse", json::Absent::left_out,
                           json::field("user_id", &R::user_id),
                           json::field("user_name", &R::user_name),
                           json::field("action", &R::action),
                           json::field("date", &R::date),
                           json::field("memo", &R::memo),
                           json::field("category_id", &R::category_id),
                           json::field("category_name", &R::category_name),
                           json::field("category_type", &R::category_type),
                           json::field("unit", &R::unit),
                           json::field("value", &R::value),
                           json::field("created_at", &R::created_at),
                           json::field("updated_at", &R::updated_at));
}

// Has two origins: the service's answer, or a local refusal or failure, which sets success to
// false and leaves record absent. Test success before using record.
struct RecordApiResponse {
    bool success = false;
    std::string message;
    std::optional<RecordResponse> record;
    // Not a fixed set of codes: invalid_action puts "INVALID_ACTION" here, while failed_edit puts
    // the whole failure text.
    std::optional<std::string> error;
};
constexpr auto describe(json::Of<RecordApiResponse>) {
    using R = RecordApiResponse;
    return json::record<R>("RecordApiResponse", json::Absent::left_out,
                           json::field("success", &R::success),
                           json::field("message", &R::message),
                           json::field("record", &R::record),
                           json::field("error", &R::error));
}

struct WorkStatus {
    bool is_working = false;
    bool is_on_break = false;
    std::optional<std::string> last_action;
    std::optional<std::string> last_timestamp;
};
// All four keys are present in the output even when there was no last action: last_action and
// last_timestamp are then null, where the answers using left_out would lack them.
constexpr auto describe(json::Of<WorkStatus>) {
    using R = WorkStatus;
    return json::record<R>("WorkStatus", json::Absent::null,
                           json::field("is_working", &R::is_working),
                           json::field("is_on_break", &R::is_on_break),
                           json::field("last_action", &R::last_action),
                           json::field("last_timestamp", &R::last_timestamp));
}

// Unlike RecordResponse, this carries the record's own id, the kind of value UpdateArgs and
// DeleteArgs ask for, and no user members.
struct HistoryRecord {
    std::int64_t id = 0;
    std::string action;
    std::string date;
    std::string memo;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> category_name;
    std::optional<std::string> category_type;
    std::optional<std::string> unit;
    std::optional<double> value;
    std::optional<std::string> category_color;
    std::string datetime;
    std::string created_at;
    std::string updated_at;
};
constexpr auto describe(json::Of<HistoryRecord>) {
    using R = HistoryRecord;
    return json::record<R>("HistoryRecord", json::Absent::left_out,
                           json::field("id", &R::id),
                           json::field("action", &R::action),
                           json::field("date", &R::date),
                           json::field("memo", &R::memo),
                           json::field("category_id", &R::category_id),
                           json::field("category_name", &R::category_name),
                           json::field("category_type", &R::category_type),
                           json::field("unit", &R::unit),
                           json::field("value", &R::value),
                           json::field("category_color", &R::category_color),
                           json::field("datetime", &R::datetime),
                           json::field("created_at", &R::created_at),
                           json::field("updated_at", &R::updated_at));
}

struct HistoryResponse {
    bool success = false;
    // Absent and empty differ: failed_history leaves it absent, so the key is missing from the
    // output, while an empty list can stand for a month without records.
    std::optional<std::vector<HistoryRecord>> records;
    std::optional<std::string> error;
};
constexpr auto describe(json::Of<HistoryResponse>) {
    using R = HistoryResponse;
    return json::record<R>("HistoryResponse", json::Absent::left_out,
                           json::field("success", &R::success),
                           json::field("records", &R::records),
                           json::field("error", &R::error));
}

// --- records made from others ---------------------------------------------------------------------------------

RecordBody body_of(const RecordArgs& args);
// The overload is chosen by the argument type. Optional members stay optional here, and no default
// replaces them.
UpdateBody body_of(const UpdateArgs& args);

// An action outside in, break, back, out, log: refused before any request, as an ordinary answer.
RecordApiResponse invalid_action();
// An edit whose request failed is an ordinary answer too: message and error both carry the failure.
RecordApiResponse failed_edit(const api::Failure& failure);
// A month that could not be read: success false, the failure under "error".
HistoryResponse failed_history(const api::Failure& failure);

}  // namespace tarnwick::features::record
