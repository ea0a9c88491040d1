/*
 * Copies command arguments into request bodies and turns a refused action or failed request into
 * an ordinary answer. Members are filled by position, so the order declared in records.hpp
 * matters.
 */
#include "features/record/records.hpp"

#include "features/record/messages.hpp"

namespace tarnwick::features::record {

namespace msg = messages;

// A record without a memo is sent with an empty one.
RecordBody body_of(const RecordArgs& a) { return {a.action, a.category_id, a.memo.value_or(""), a.slack_user_id, a.value}; }

// The id is left out: it goes in the request path.
UpdateBody body_of(const UpdateArgs& a) { return {a.category_id, a.action, a.datetime, a.memo, a.value}; }

RecordApiResponse invalid_action() {
    return {false, std::string(msg::kInvalidActionMessage), std::nullopt, std::string(msg::kInvalidActionCode)};
}

RecordApiResponse failed_edit(const api::Failure& f) { return {false, f.text, std::nullopt, f.text}; }

HistoryResponse failed_history(const api::Failure& f) { return {false, std::nullopt, f.text}; }

}  // namespace tarnwick::features::record
