/*
 * Turns the record API's JSON answers into typed records and writes those records back out as JSON
 * for the UI. The two answer readers hand their nested records to the file-local readers, and both
 * record shapes share one pair of helpers for the category members. The split between required and
 * optional in a reader mirrors the plain and std::optional members of its struct, so the two must
 * change together. The writers assign members in declaration order, the order the header promises.
 */
#include "features/record/records.hpp"

#include "shared/json/write.hpp"

namespace tarnwick::features::record {
namespace {

using json_write::or_null;
using json_write::put_if;

using json_read::ObjectReader;

// The category a record belongs to and its value: the optional members both record shapes carry.
template <typename R>
void read_category_members(ObjectReader& r, R& out) {
    // These members are read as optional, so a record without a category still reads and the
    // fields stay empty.
    out.category_id = r.optional<std::int64_t>("category_id");
    out.category_name = r.optional<std::string>("category_name");
    out.category_type = r.optional<std::string>("category_type");
    out.unit = r.optional<std::string>("unit");
    out.value = r.optional<double>("value");
}

// Mirrors read_category_members: a member added to one belongs in the other, or it is read and
// never reaches the UI.
template <typename R>
void put_category_members(Json& j, const R& r) {
    put_if(j, "category_id", r.category_id);
    put_if(j, "category_name", r.category_name);
    put_if(j, "category_type", r.category_type);
    put_if(j, "unit", r.unit);
    put_if(j, "value", r.value);
}

// The memo is optional here, while read_history_record requires it.
RecordResponse read_record_response(ObjectReader& r) {
    RecordResponse out;
    out.user_id = r.required<std::string>("user_id");
    out.user_name = r.required<std::string>("user_name");
    out.action = r.required<std::string>("action");
    out.date = r.required<std::string>("date");
    out.memo = r.optional<std::string>("memo");
    read_category_members(r, out);
    out.created_at = r.required<std::string>("created_at");
    out.updated_at = r.required<std::string>("updated_at");
    return out;
}

// The colour is read here and not in the shared helper because RecordResponse has no such field.
HistoryRecord read_history_record(ObjectReader& r) {
    HistoryRecord out;
    out.id = r.required<std::int64_t>("id");
    out.action = r.required<std::string>("action");
    out.date = r.required<std::string>("date");
    out.memo = r.required<std::string>("memo");
    read_category_members(r, out);
    out.category_color = r.optional<std::string>("category_color");
    out.datetime = r.required<std::string>("datetime");
    out.created_at = r.required<std::string>("created_at");
    out.updated_at = r.required<std::string>("updated_at");
    return out;
}

}  // namespace

RecordApiResponse read_record_api_response(ObjectReader& r) {
    RecordApiResponse out;
    out.success = r.required<bool>("success");
    out.message = r.required<std::string>("message");
    // An answer that carries only success, message and perhaps an error is accepted, and record
    // then stays empty.
    out.record = r.optional_object("record", read_record_response);
    out.error = r.optional<std::string>("error");
    return out;
}

WorkStatus read_work_status(ObjectReader& r) {
    WorkStatus out;
    out.is_working = r.required<bool>("is_working");
    out.is_on_break = r.required<bool>("is_on_break");
    out.last_action = r.optional<std::string>("last_action");
    out.last_timestamp = r.optional<std::string>("last_timestamp");
    return out;
}

HistoryResponse read_history_response(ObjectReader& r) {
    HistoryResponse out;
    out.success = r.required<bool>("success");
    // A missing list stays std::nullopt, which keeps it distinct from a list the API sent empty.
    out.records = r.optional_list("records", read_history_record);
    out.error = r.optional<std::string>("error");
    return out;
}

Json to_json(const RecordResponse& r) {
    Json j = Json::object();
    j["user_id"] = r.user_id;
    j["user_name"] = r.user_name;
    j["action"] = r.action;
    j["date"] = r.date;
    put_if(j, "memo", r.memo);
    put_category_members(j, r);
    j["created_at"] = r.created_at;
    j["updated_at"] = r.updated_at;
    return j;
}

Json to_json(const RecordApiResponse& r) {
    Json j = Json::object();
    j["success"] = r.success;
    j["message"] = r.message;
    if (r.record) j["record"] = to_json(*r.record);
    put_if(j, "error", r.error);
    return j;
}

Json to_json(const HistoryRecord& r) {
    Json j = Json::object();
    j["id"] = r.id;
    j["action"] = r.action;
    j["date"] = r.date;
    j["memo"] = r.memo;
    put_category_members(j, r);
    put_if(j, "category_color", r.category_color);
    j["datetime"] = r.datetime;
    j["created_at"] = r.created_at;
    j["updated_at"] = r.updated_at;
    return j;
}

Json to_json(const HistoryResponse& r) {
    Json j = Json::object();
    j["success"] = r.success;
    // An absent list leaves the key out, while an empty one is written as []. Each element goes
    // through the HistoryRecord overload.
    if (r.records) {
        Json list = Json::array();
        for (const auto& rec : *r.records) list.push_back(to_json(rec));
        j["records"] = std::move(list);
    }
    put_if(j, "error", r.error);
    return j;
}

Json to_json(const WorkStatus& s) {
    Json j = Json::object();
    j["is_working"] = s.is_working;
    j["is_on_break"] = s.is_on_break;
    // Written through or_null and not put_if, so the UI finds both keys even before any action was
    // recorded.
    j["last_action"] = or_null(s.last_action);
    j["last_timestamp"] = or_null(s.last_timestamp);
    return j;
}

}  // namespace tarnwick::features::record
