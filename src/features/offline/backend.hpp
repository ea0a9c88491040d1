#pragma once
// What the sender needs of the record API: three requests, described by what they carry and what comes back,
// so that the sender can be driven by a fake in tests and by the program's backend call path. An
// implementation sends each request once (no retries of its own: the sender decides when to try again) and
// sorts every way it can fail into a Failure.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "features/offline/records.hpp"
#include "shared/api_client/api_client.hpp"

namespace tarnwick::features::offline {

struct Failure {
    enum class Kind {
        network,     // no answer: unreachable, timed out, cut off, or a 2xx body that could not be read; a
                     // write may or may not have been stored
        server,      // 5xx (or any status that is neither 2xx nor 4xx); try again later
        signed_out,  // 401 or 403: nothing more can be sent until the user signs in again
        refused,     // any other 4xx, or an answer with success false: the service will not take it
    };
    Kind kind = Kind::network;
    std::uint16_t status = 0;
    std::string message;  // the service's message when it gave one, else the client's text
};

template <typename T>
using Reply = std::expected<T, Failure>;

// How the API client's failures sort: 401/403 signed out, other 4xx refused (with the service's message when
// its answer gave one), other statuses server, and no answer, an unreadable answer or a client that could not
// be made network.
Failure failure_of(const api::Failure& failure);

// POST "desktop/record": the body `record` sends, {action, category_id, memo, slack_user_id, value}. No time:
// the service stamps the record with its own.
struct NewRecord {
    std::string action;
    std::int64_t category_id = 0;
    std::string memo;
    std::optional<std::string> slack_user_id;
    std::optional<double> value;
};

// What the POST's answer says of the record it stored (it carries no id).
struct Created {
    std::string created_at;
    std::string date;  // the record's calendar date, "YYYY-MM-DD": the month to look for it in
};

// One record of a month's history, with the members the sender matches on.
struct MonthRecord {
    std::int64_t id = 0;
    std::string action;
    std::optional<std::int64_t> category_id;
    std::string memo;
    std::optional<double> value;
    std::string datetime;
    std::string created_at;
};

// PUT "desktop/record/{id}": {category_id, action, datetime, memo, value}.
struct RecordChange {
    std::int64_t id = 0;
    std::int64_t category_id = 0;
    std::string action;
    std::string datetime;
    std::string memo;
    std::optional<double> value;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The stored record's stamp and date; no value when the answer said success but carried no record.
    virtual Reply<std::optional<Created>> post_record(const NewRecord& record) = 0;
    // GET "desktop/record/history?year={}&month={}": the month's records.
    virtual Reply<std::vector<MonthRecord>> month_records(Month month) = 0;
    virtual Reply<void> put_record(const RecordChange& change) = 0;
};

}  // namespace tarnwick::features::offline
