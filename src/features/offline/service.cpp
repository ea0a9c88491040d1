#include "features/offline/service.hpp"

#include <fmt/format.h>

#include "features/offline/messages.hpp"
#include "features/record/records.hpp"
#include "services/backend/call.hpp"
#include "services/profile/user_profile.hpp"
#include "shared/json/read.hpp"
#include "shared/json/write.hpp"
#include "shared/secure_storage/secure_storage.hpp"

namespace tarnwick::features::offline {

namespace {

namespace msg = messages;
namespace backend = services::backend;
constexpr std::string_view T = msg::kServiceTarget;

// One request through the call path, its answer read strictly as R. How it failed decides what the sender
// does: a request the service answered with a status is sorted by it; an answer that could not be read may
// have stored a write as well as a lost one (network); no answer at all because nothing could be sent (no
// stored token) is the user's to mend by signing in.
template <typename R>
Reply<R> exchange(platform::Context& ctx, api::Operation operation) {
    std::optional<api::Failure> failed;
    bool answered = false;
    auto keep = [&](const api::Failure& f) -> bridge::Answer<R> {
        failed = f;
        return std::unexpected(f.text);
    };
    // Repeated members are not refused before the reader: the reader must see every answer to tell one that
    // came from one that never did.
    backend::Reader<R> reader{[&](const Json& body) {
                                  answered = true;
                                  return json::read<R>(body);
                              },
                              false};
    auto answer = backend::call<R>(ctx, {.log = {T},
                                         .request = {.operation = std::move(operation)},
                                         .reader = std::move(reader),
                                         .on_failure = keep,
                                         .on_client_failure = keep});
    if (answer) return std::move(*answer);
    if (failed) return std::unexpected(failure_of(*failed));
    if (answered) return std::unexpected(Failure{Failure::Kind::network, 0, answer.error()});
    return std::unexpected(Failure{Failure::Kind::signed_out, 0, answer.error()});
}

// The service's words in an answer with success false.
Failure refused(const std::string& message, const std::optional<std::string>& error) {
    return {Failure::Kind::refused, 200, !message.empty() ? message : error.value_or(std::string(msg::kRefusedNoMessage))};
}

}  // namespace

std::optional<std::string> signed_in_user(const platform::Env& env) {
    auto store = secure_storage::Store::open(env);
    auto cached = services::profile::load_cached(store);
    if (!cached || !*cached || (*cached)->id.empty()) return std::nullopt;
    return (*cached)->id;
}

std::optional<Failure> RecordService::someone_else() const {
    if (signed_in_user(ctx_.env) == user_id_) return std::nullopt;
    return Failure{Failure::Kind::signed_out, 0, std::string(msg::kNotTheirSession)};
}

Reply<std::optional<Created>> RecordService::post_record(const NewRecord& r) {
    if (auto other = someone_else()) return std::unexpected(*other);
    const record::RecordBody body{r.action, r.category_id, r.memo, r.slack_user_id, r.value};
    auto answer = exchange<record::RecordApiResponse>(ctx_, api::Operation::post("desktop/record", json::write(body)));
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success) return std::unexpected(refused(answer->message, answer->error));
    if (!answer->record) return std::optional<Created>{};
    return std::optional<Created>{Created{answer->record->created_at, answer->record->date}};
}

Reply<std::vector<MonthRecord>> RecordService::month_records(Month month) {
    if (auto other = someone_else()) return std::unexpected(*other);
    auto answer = exchange<record::HistoryResponse>(
        ctx_, api::Operation::get(fmt::format("desktop/record/history?year={}&month={}", month.year, month.month)));
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success) return std::unexpected(refused("", answer->error));
    std::vector<MonthRecord> records;
    for (const auto& r : answer->records.value_or(std::vector<record::HistoryRecord>{}))
        records.push_back({r.id, r.action, r.category_id, r.memo, r.value, r.datetime, r.created_at});
    return records;
}

Reply<void> RecordService::put_record(const RecordChange& c) {
    if (auto other = someone_else()) return std::unexpected(*other);
    const record::UpdateBody body{c.category_id, c.action, c.datetime, c.memo, c.value};
    auto answer = exchange<record::RecordApiResponse>(
        ctx_, api::Operation::put(fmt::format("desktop/record/{}", c.id), json::write(body)));
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success) return std::unexpected(refused(answer->message, answer->error));
    return {};
}

}  // namespace tarnwick::features::offline
