/*
 * Carries out the actions of one answer, one after the other, through registry commands. For each,
 * record_answer works out the local time and tries record_at, which creates the record, finds its
 * id with stored_id and then sets its time. If the creating call cannot reach the service,
 * keep_offline queues the action and its category stays offline for the rest of the answer. Other
 * failures end the run. Outcome is how the helpers tell the loop which of these happened.
 */
#include "features/idle/record.hpp"

#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "features/desktop/record.hpp"
#include "features/idle/messages.hpp"
#include "features/record/records.hpp"
#include "platform/log.hpp"
#include "shared/json/read.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::idle {

namespace {

namespace msg = messages;
constexpr std::string_view kTarget = "quorvel_lib::features::idle::record";

// How one call went: done, unreachable (the action waits on the device), or refused with a text.
struct Outcome {
    // Done is the default, so a helper's `return {}` means success.
    enum class Is { done, unreachable, failed } is = Is::done;
    std::string text;
};

// The error text alone decides whether an action may be queued: what is_network_error accepts is
// unreachable, the rest is refused.
Outcome failed(std::string text) {
    if (desktop::is_network_error(text)) return {Outcome::Is::unreachable, std::move(text)};
    return {Outcome::Is::failed, std::move(text)};
}

// A record API answer: success, or its message (or error) as the failure.
Outcome judged(const std::expected<Json, std::string>& answer, record::RecordApiResponse* read = nullptr) {
    // A failed call and an answer without success go through failed and may count as unreachable.
    // An answer that cannot be read is a plain failure, so its action is never queued.
    if (!answer) return failed(answer.error());
    auto response = json::read<record::RecordApiResponse>(*answer);
    if (!response) return {Outcome::Is::failed, response.error()};
    if (!response->success) return failed(response->error.value_or(response->message));
    if (read) *read = std::move(*response);
    return {};
}

// Compares the parsed values, not the spelling; a text that does not parse matches nothing, not
// even its own copy.
bool same_instant(std::string_view a, std::string_view b) {
    const auto x = rfc3339::parse(a);
    const auto y = rfc3339::parse(b);
    return x && y && *x == *y;
}

// The id of the record `record` just stored: of the month's records of that category and action, the one
// with its creation stamp; of several, one whose time was never set (datetime still its stamp), the newest.
std::expected<std::int64_t, Outcome> stored_id(const bridge::Registry& registry, platform::Context& ctx,
                                               const Action& action, const record::RecordResponse& made) {
    // Only the leading year and month are read: "2025-03-03" gives 2025 and 3. A month outside 1
    // to 12 ends the search before the history is asked for.
    int year = 0;
    unsigned month = 0;
    if (std::sscanf(made.date.c_str(), "%d-%u", &year, &month) != 2 || month < 1 || month > 12)
        return std::unexpected(Outcome{Outcome::Is::failed, std::string(msg::kNotFoundInHistory)});
    auto answer = registry.call("get_record_history", Json{{"year", year}, {"month", month}}, ctx);
    if (!answer) return std::unexpected(failed(answer.error()));
    auto history = json::read<record::HistoryResponse>(*answer);
    if (!history) return std::unexpected(Outcome{Outcome::Is::failed, history.error()});
    if (!history->success || !history->records)
        return std::unexpected(failed(history->error.value_or(std::string(msg::kNotFoundInHistory))));
    // Points into history's records, which stay in place until the id is returned.
    const record::HistoryRecord* best = nullptr;
    for (const auto& r : *history->records) {
        if (r.category_id != action.category_id || r.action != action.action) continue;
        if (!same_instant(r.created_at, made.created_at)) continue;
        // Pairs compare the flag first, then the id: (true, 7) beats (false, 9), and (true, 8)
        // beats (true, 7).
        const auto rank = [](const record::HistoryRecord& h) { return std::pair(same_instant(h.datetime, h.created_at), h.id); };
        if (!best || rank(r) > rank(*best)) best = &r;
    }
    if (!best) return std::unexpected(Outcome{Outcome::Is::failed, std::string(msg::kNotFoundInHistory)});
    return best->id;
}

Outcome record_at(const bridge::Registry& registry, platform::Context& ctx, const tray::ClockState& state,
                  const Action& action, const std::string& at) {
    Json args = {{"action", action.action}, {"categoryId", action.category_id}, {"memo", nullptr}};
    args["slackUserId"] = state.user_id ? Json(*state.user_id) : Json(nullptr);
    args["value"] = nullptr;
    record::RecordApiResponse made;
    // The one step whose unreachable is passed on as it is; the later steps turn every failure
    // into failed.
    if (auto outcome = judged(registry.call("record", args, ctx), &made); outcome.is != Outcome::Is::done) return outcome;
    if (!made.record) return {Outcome::Is::failed, std::string(msg::kNotFoundInHistory)};
    auto id = stored_id(registry, ctx, action, *made.record);
    // The record is stored; only its time is missing. Sending it again would make a second one.
    if (!id) return {Outcome::Is::failed, fmt::format(fmt::runtime(msg::kTimeNotSet), id.error().text)};
    // The update names the memo as well as the time, so the memo the service returned is sent back
    // with it.
    Json update = {{"id", *id}, {"categoryId", action.category_id}, {"action", action.action}, {"datetime", at},
                   {"memo", made.record->memo.value_or("")}, {"value", nullptr}};
    auto timed = judged(registry.call("update_record", update, ctx));
    // A connection lost here is also reported as failed: the record exists, and queueing the
    // action would add another.
    if (timed.is != Outcome::Is::done) return {Outcome::Is::failed, fmt::format(fmt::runtime(msg::kTimeNotSet), timed.text)};
    log::info(kTarget, msg::kRecordedLog, action.category_id, action.action, at, *id);
    return {};
}

Outcome keep_offline(const bridge::Registry& registry, platform::Context& ctx, const tray::ClockState& state,
                     const Action& action, const std::string& at) {
    // These defaults stand when the published state does not list the category; the action is
    // still queued, with an empty name.
    Json args = {{"categoryId", action.category_id}, {"categoryName", ""}, {"categoryType", "duration"},
                 {"action", action.action}, {"memo", ""}, {"pressedAt", at}};
    for (const auto& c : state.categories) {
        if (c.id != action.category_id) continue;
        args["categoryName"] = c.name;
        args["categoryType"] = c.category_type;
    }
    if (state.user_id) args["slackUserId"] = *state.user_id;
    auto kept = registry.call("queue_offline_record", args, ctx);
    // Failed whatever the text says: there is no further place to keep the action, so the run
    // stops.
    if (!kept) return {Outcome::Is::failed, kept.error()};
    log::info(kTarget, msg::kKeptLog, action.category_id, action.action, at, kept->value("id", Json(nullptr)).dump());
    return {};
}

}  // namespace

// Recorded and kept count the actions dealt with before a failure too, so a result without success
// can still have stored some. An empty list succeeds with both at 0.
AnswerResult record_answer(const bridge::Registry& registry, platform::Context& ctx, const tray::ClockState& state,
                           const std::vector<Action>& actions, const UtcOffset& offset) {
    AnswerResult result{true, std::string(msg::kRecorded), 0, 0};
    std::set<std::int64_t> offline;  // categories whose actions wait on the device from here on
    for (const auto& action : actions) {
        // The offset is asked for at each action's own moment, so two actions on either side of a
        // clock change each get the right one.
        const auto at = local_rfc3339(action.at, offset ? offset(action.at) : std::chrono::seconds(0));
        Outcome outcome;
        if (!offline.contains(action.category_id)) {
            outcome = record_at(registry, ctx, state, action, at);
            if (outcome.is == Outcome::Is::done) {
                ++result.recorded;
                continue;
            }
        } else {
            // Goes to the queue without calling the service. If category 4's "break" was
            // unreachable, its "back" is queued too and kept becomes 2, while category 5 is still
            // tried online.
            outcome.is = Outcome::Is::unreachable;
        }
        if (outcome.is == Outcome::Is::unreachable) {
            offline.insert(action.category_id);
            outcome = keep_offline(registry, ctx, state, action, at);
            if (outcome.is == Outcome::Is::done) {
                ++result.kept;
                // One kept action is enough for the offline text, even if actions of other
                // categories are recorded afterwards.
                result.message = msg::kKeptOffline;
                continue;
            }
        }
        log::warn(kTarget, msg::kRecordFailedLog, action.category_id, action.action, outcome.text);
        // The actions after this one are not tried.
        result.success = false;
        result.message = outcome.text;
        return result;
    }
    return result;
}

}  // namespace tarnwick::features::idle
