/*
 * Holds the shapes of the record API's answers: a single record, a history list and the current
 * work status. A std::optional member may be missing from the answer, and a plain member is
 * required by its reader. The readers fill these structs from JSON and the to_json overloads write
 * them out for the UI.
 */
#pragma once
// What the record API answers about work records, read strictly from its answers and handed to the UI.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"

#include "shared/json/strict_json.hpp"

namespace tarnwick::features::record {


// Carries the user it belongs to but no id, unlike HistoryRecord, which has an id and no user.
struct RecordResponse {
    std::string user_id;
    std::string user_name;
    std::string action;
    std::string date;
    std::optional<std::string> memo;
    std::optional<std::int64_t> category_id;
    std::optional<std::string> category_name;
    std::optional<std::string> category_type;
    std::optional<std::string> unit;
    std::optional<double> value;
    std::string created_at;
    std::string updated_at;
};

// The record is present only when the answer brought one, so test it before use, whatever success
// says.
struct RecordApiResponse {
    bool success = false;
    std::string message;
    std::optional<RecordResponse> record;
    std::optional<std::string> error;
};

struct WorkStatus {
    bool is_working = false;
    bool is_on_break = false;
    std::optional<std::string> last_action;
    std::optional<std::string> last_timestamp;
};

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

// Empty records means the answer had no list, and an empty vector means it had one without
// entries.
struct HistoryResponse {
    bool success = false;
    std::optional<std::vector<HistoryRecord>> records;
    std::optional<std::string> error;
};

RecordApiResponse read_record_api_response(json_read::ObjectReader& r);
WorkStatus read_work_status(json_read::ObjectReader& r);
HistoryResponse read_history_response(json_read::ObjectReader& r);

// Absent optional members are left out; members in declaration order.
Json to_json(const RecordResponse& r);
Json to_json(const RecordApiResponse& r);
Json to_json(const HistoryRecord& r);
Json to_json(const HistoryResponse& r);
// All four members, absent ones as null.
Json to_json(const WorkStatus& s);

}  // namespace tarnwick::features::record
