#pragma once
// Recording the answer's actions as every other action is recorded: `record` through the registry (the
// service stamps the record with its own time), then `update_record` to give it the moment the action belongs
// to, found by the record's creation stamp in its month's history. When the service cannot be reached the
// action goes to the offline queue (`queue_offline_record`) with that moment instead, and so do the category's
// later actions of the same answer, so that a "back" never reaches the service before its "break". Runs on a
// worker: it waits for the backend.
#include <vector>

#include "bridge/registry.hpp"
#include "features/idle/desk.hpp"
#include "features/idle/records.hpp"
#include "features/tray/records.hpp"

namespace tarnwick::features::idle {

// `state`: the time clock's state the page last published (the categories' names and types for the queue,
// the user id every record carries). Stops at the first action that fails otherwise, with its text.
AnswerResult record_answer(const bridge::Registry& registry, platform::Context& ctx, const tray::ClockState& state,
                           const std::vector<Action>& actions, const UtcOffset& offset);

}  // namespace tarnwick::features::idle
