// The record API under /record: categories and work records of the user named by the bearer JWT.
#include <array>
#include <charconv>

#include "backend.hpp"
#include "http_util.hpp"

namespace refbackend {

namespace {

// Status looks only at the first four, which Store::latest_timed_record spells out again in its
// SQL. A new timed action has to be added there as well, or the status route passes over it. The
// two record routes also name the list in their error text.
constexpr std::array kActions = {"in", "break", "back", "out", "log"};

// Each entry is a C string compared with a std::string, so the match is by content and
// case-sensitive: "in" passes, "In" and "" do not.
bool is_action(const std::string& a) {
    return std::find(kActions.begin(), kActions.end(), a) != kActions.end();
}

// Gives the failures here one body shape: success false, a message to show and a fixed code to
// test for. It only fills the response, so a handler has to return after it, hence the "return
// fail(...)" form.
void fail(httplib::Response& res, int status, const char* message, const char* error) {
    send_json(res, status, {{"success", false}, {"message", message}, {"error", error}});
}

void unauthorized(httplib::Response& res) {
    res.set_header("WWW-Authenticate", "Bearer");
    fail(res, 401, "認証が必要です。再ログインしてください。", "UNAUTHORIZED");
}

void invalid_request(httplib::Response& res, const char* message) { fail(res, 400, message, "INVALID_REQUEST"); }

// Reads the first capture group, so it only suits routes whose pattern has one. Those patterns
// already limit the text to digits with an optional minus, which leaves overflow as the failure to
// expect: 9223372036854775808 is one past the int64 maximum and gives nullopt, which callers
// answer with 404.
std::optional<std::int64_t> path_id(const httplib::Request& req) {
    auto s = req.matches[1].str();
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return id;
}

// Keeps the member in the output as an explicit null. Categories use this, while put_record_tail
// leaves absent members out.
template <class T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// The list, create and update routes all answer with this shape, so a change here reaches all
// three. An unset color or unit shows as null.
json category_json(const Category& c, UtcOffset zone) {
    return {{"id", c.id},
            {"user_id", c.user_id},
            {"name", c.name},
            {"color", or_null(c.color)},
            {"sort_order", c.sort_order},
            {"category_type", c.category_type},
            {"unit", or_null(c.unit)},
            {"created_at", format_datetime(Seconds(std::chrono::seconds(c.created_at)), zone)},
            {"updated_at", format_datetime(Seconds(std::chrono::seconds(c.updated_at)), zone)}};
}

std::string stamp(std::int64_t t, UtcOffset zone) { return format_datetime(Seconds(std::chrono::seconds(t)), zone); }

// The members after a record's memo: its category's (absent ones left out, the colour only when asked
// for), its value and its three times.
void put_record_tail(json& j, const Record& r, UtcOffset zone, bool with_color) {
    // Each member is tested by itself, because a record may have a value without a category or the
    // reverse. The name, type, unit and colour come from the store's join with categories, so a
    // record without a category has none of them.
    if (r.category_id) j["category_id"] = *r.category_id;
    if (r.category_name) j["category_name"] = *r.category_name;
    if (r.category_type) j["category_type"] = *r.category_type;
    if (r.unit) j["unit"] = *r.unit;
    if (r.value) j["value"] = *r.value;
    if (with_color && r.category_color) j["category_color"] = *r.category_color;
    j["datetime"] = stamp(r.at, zone);
    j["created_at"] = stamp(r.created_at, zone);
    j["updated_at"] = stamp(r.updated_at, zone);
}

// A record as written back after a change; absent optional members are left out.
json record_json(const Record& r, const std::string& user_name, UtcOffset zone) {
    // The date here and the datetime added by put_record_tail both come from r.at in the same
    // zone, so the two agree on the day.
    json j = {{"id", r.id},
              {"user_id", r.user_id},
              {"user_name", user_name},
              {"action", r.action},
              {"date", format_date(Seconds(std::chrono::seconds(r.at)), zone)},
              {"memo", r.memo}};
    put_record_tail(j, r, zone, false);
    return j;
}

// One month's history entry: the record with its category's name, type, unit and colour.
json history_json(const Record& r, UtcOffset zone) {
    json j = {{"id", r.id},
              {"action", r.action},
              {"date", format_date(Seconds(std::chrono::seconds(r.at)), zone)},
              {"memo", r.memo}};
    put_record_tail(j, r, zone, true);
    return j;
}

// Reads the members a record write shares: category_id, memo, value. Returns an error message on bad input.
const char* read_record_fields(const json& b, Record& r) {
    // A member that is_absent reports leaves r as it came in, so the caller sets the default:
    // create passes a fresh Record, update clears the three fields first. On an error r may be
    // half filled, and both callers then drop it. Whether the category exists is checked by the
    // handlers, not here.
    if (!is_absent(b, "category_id")) {
        // The JSON type decides, not the numeric value: 3 is accepted, while 3.0 and "3" are
        // refused.
        if (!b["category_id"].is_number_integer()) return "category_id は整数で指定してください";
        r.category_id = b["category_id"].get<std::int64_t>();
    }
    if (!is_absent(b, "memo")) {
        if (!b["memo"].is_string()) return "memo は文字列で指定してください";
        r.memo = b["memo"].get<std::string>();
    }
    if (!is_absent(b, "value")) {
        // Integers count as numbers too, so 2 is accepted and stored as 2.0.
        if (!b["value"].is_number()) return "value は数値で指定してください";
        r.value = b["value"].get<double>();
    }
    return nullptr;
}

// Reads name, color, sort_order and unit of a category write. Returns an error message on bad input.
const char* read_category_fields(const json& b, Category& c) {
    // The name is the one member required on every category write, so an update that only changes
    // the colour must send the name again. The others are optional and keep what c already holds
    // when absent.
    if (!is_string(b, "name") || b["name"].get<std::string>().empty()) return "カテゴリー名を入力してください";
    c.name = b["name"].get<std::string>();
    if (!is_absent(b, "color")) {
        if (!b["color"].is_string()) return "color は文字列で指定してください";
        c.color = b["color"].get<std::string>();
    }
    if (!is_absent(b, "sort_order")) {
        if (!b["sort_order"].is_number_integer()) return "sort_order は整数で指定してください";
        c.sort_order = b["sort_order"].get<std::int64_t>();
    }
    if (!is_absent(b, "unit")) {
        if (!b["unit"].is_string()) return "unit は文字列で指定してください";
        c.unit = b["unit"].get<std::string>();
    }
    return nullptr;
}

}  // namespace

// Every handler checks the bearer token first and answers 401 before it looks at the id, the body
// or the store. Store calls are then made with the token's sub, so another user's row looks the
// same as a missing one and gives 404. The lambdas hold this and a copy of the zone, so the
// Backend must outlive the routes.
void Backend::add_record_routes() {
    const auto zone = options_.zone;

    get("/record/desktop/categories", [this, zone](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto list = json::array();
        for (const auto& c : store_.categories(user->sub)) list.push_back(category_json(c, zone));
        send_json(res, 200, {{"success", true}, {"categories", list}});
    });

    post("/record/desktop/categories", [this, zone](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto body = json_object_body(req);
        if (!body) return invalid_request(res, "リクエストの形式が正しくありません");
        // A missing or non-string type becomes an empty string, which the next check refuses like
        // any other unknown type.
        auto type = is_string(*body, "category_type") ? (*body)["category_type"].get<std::string>() : "";
        if (type != "one_shot" && type != "duration")
            return fail(res, 400, "カテゴリーの種類は one_shot または duration です", "Invalid category type");
        Category c;
        c.user_id = user->sub;
        c.category_type = type;
        // Runs before anything is stored, so a refused body leaves no trace.
        if (auto error = read_category_fields(*body, c)) return invalid_request(res, error);
        // One clock reading serves both stamps, so a category that was never changed has equal
        // times.
        c.created_at = c.updated_at = clock_.unix_now();
        auto created = store_.create_category(c);
        send_json(res, 201,
                  {{"success", true}, {"category", category_json(created, zone)}, {"message", "カテゴリーを作成しました"}});
    });

    put(R"(/record/desktop/categories/(-?\d+))", [this, zone](const httplib::Request& req,
                                                                      httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto id = path_id(req);
        // An id too large to parse skips the lookup and ends in the same 404 as an unknown one.
        auto existing = id ? store_.find_category(user->sub, *id) : std::nullopt;
        if (!existing) return fail(res, 404, "カテゴリーが見つかりません", "CATEGORY_NOT_FOUND");
        auto body = json_object_body(req);
        if (!body) return invalid_request(res, "リクエストの形式が正しくありません");
        // The type is fixed at creation; the other members are replaced as sent.
        Category c = *existing;
        // Cleared first because read_category_fields leaves absent members alone: without this an
        // omitted colour or unit would keep its old value. sort_order is not cleared, so leaving
        // it out keeps the stored position.
        c.color.reset();
        c.unit.reset();
        if (auto error = read_category_fields(*body, c)) return invalid_request(res, error);
        c.updated_at = clock_.unix_now();
        auto updated = store_.update_category(c);
        // The lookup above and this update take the store's lock separately, so another request
        // can delete the category in between. The store then reports no row, and the answer is 404
        // again.
        if (!updated) return fail(res, 404, "カテゴリーが見つかりません", "CATEGORY_NOT_FOUND");
        send_json(res, 200,
                  {{"success", true}, {"category", category_json(*updated, zone)}, {"message", "カテゴリーを更新しました"}});
    });

    del(R"(/record/desktop/categories/(-?\d+))", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto id = path_id(req);
        // The id test comes first so that an unparsed id is never dereferenced. Records that used
        // the category survive, since the schema sets their category_id to null.
        if (!id || !store_.delete_category(user->sub, *id))
            return fail(res, 404, "カテゴリーが見つかりません", "CATEGORY_NOT_FOUND");
        send_json(res, 200, {{"success", true}, {"message", "カテゴリーを削除しました"}});
    });

    post("/record/desktop/record", [this, zone](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto body = json_object_body(req);
        if (!body) return invalid_request(res, "リクエストの形式が正しくありません");
        // The type test must come first, because get<std::string>() throws on a JSON value that is
        // not a string.
        if (!is_string(*body, "action") || !is_action((*body)["action"].get<std::string>()))
            return fail(res, 400, "無効なアクションです。in, break, back, out, log のいずれかを指定してください",
                        "INVALID_ACTION");
        Record r;
        r.user_id = user->sub;
        r.action = (*body)["action"].get<std::string>();
        if (auto error = read_record_fields(*body, r)) return invalid_request(res, error);
        // Read here and not in read_record_fields because only creation sets it; an update leaves
        // the stored one in place.
        if (!is_absent(*body, "slack_user_id")) {
            if (!(*body)["slack_user_id"].is_string()) return invalid_request(res, "slack_user_id は文字列で指定してください");
            r.slack_user_id = (*body)["slack_user_id"].get<std::string>();
        }
        // The foreign key only demands that the category exists, not whose it is. This check keeps
        // a record from pointing at another user's category, and turns an unknown id into a 400
        // instead of a database error.
        if (r.category_id && !store_.find_category(user->sub, *r.category_id))
            return fail(res, 400, "カテゴリーが見つかりません", "CATEGORY_NOT_FOUND");
        // The moment of a new record is the server's, never the client's.
        r.at = r.created_at = r.updated_at = clock_.unix_now();
        auto created = store_.create_record(r);
        // The stored name is preferred because the one in the token dates from when it was signed.
        // The token's name serves only when the user has no row.
        auto stored_user = store_.find_user(user->sub);
        send_json(res, 201, {{"success", true},
                             {"message", "記録しました"},
                             {"record", record_json(created, stored_user ? stored_user->name : user->name, zone)}});
    });

    get("/record/desktop/record/status", [this, zone](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        // Entries with the action "log" are passed over, so logging work does not change the
        // status.
        auto last = store_.latest_timed_record(user->sub);
        // These are the values for a user with no timed record yet: not working, no break, and
        // null for the last action and time.
        json status = {{"is_working", false}, {"is_on_break", false}, {"last_action", nullptr}, {"last_timestamp", nullptr}};
        if (last) {
            // A break counts as working time: after "break" both flags are true, after "in" or
            // "back" only is_working is, and after "out" neither.
            status["is_working"] = last->action != "out";
            status["is_on_break"] = last->action == "break";
            status["last_action"] = last->action;
            status["last_timestamp"] = stamp(last->at, zone);
        }
        send_json(res, 200, status);
    });

    get("/record/desktop/record/history", [this, zone](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        // Missing and malformed parameters both give nullopt. The whole text must be used up, so
        // "5" and "05" give 5 while "5x" and "" are refused.
        auto number = [&](const char* key) -> std::optional<int> {
            if (!req.has_param(key)) return std::nullopt;
            auto s = req.get_param_value(key);
            int v = 0;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
            return v;
        };
        auto year = number("year");
        auto month = number("month");
        // The range test has to come before the cast to unsigned below, where a negative month
        // would turn into a huge one.
        if (!year || !month || *year < 1 || *year > 9999 || *month < 1 || *month > 12)
            return fail(res, 400, "year と month（1〜12）を指定してください", "INVALID_MONTH");
        // The range is half-open: the store takes records with from <= at < to, so a record
        // exactly at to is left out of this month.
        auto [from, to] = month_range(*year, static_cast<unsigned>(*month), zone);
        auto records = json::array();
        for (const auto& r : store_.records_between(user->sub, from.time_since_epoch().count(),
                                                    to.time_since_epoch().count()))
            records.push_back(history_json(r, zone));
        send_json(res, 200, {{"success", true}, {"records", records}});
    });

    put(R"(/record/desktop/record/(-?\d+))", [this, zone](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto id = path_id(req);
        auto existing = id ? store_.find_record(user->sub, *id) : std::nullopt;
        if (!existing) return fail(res, 404, "記録が見つかりません", "RECORD_NOT_FOUND");
        auto body = json_object_body(req);
        if (!body) return invalid_request(res, "リクエストの形式が正しくありません");
        if (!is_string(*body, "action") || !is_action((*body)["action"].get<std::string>()))
            return fail(res, 400, "無効なアクションです。in, break, back, out, log のいずれかを指定してください",
                        "INVALID_ACTION");
        // Unlike creation, an update must carry the moment itself. A missing, non-string or
        // unparsable datetime ends up as nullopt and is refused alike.
        auto at = is_string(*body, "datetime") ? parse_datetime((*body)["datetime"].get<std::string>()) : std::nullopt;
        if (!at) return fail(res, 400, "日時の形式が正しくありません", "INVALID_DATETIME");
        // Every member is replaced as sent: a missing category, memo or value clears it.
        Record r = *existing;
        r.action = (*body)["action"].get<std::string>();
        r.category_id.reset();
        r.memo.clear();
        r.value.reset();
        if (auto error = read_record_fields(*body, r)) return invalid_request(res, error);
        // Tested again on update, since the body may name a different category from the stored
        // one.
        if (r.category_id && !store_.find_category(user->sub, *r.category_id))
            return fail(res, 400, "カテゴリーが見つかりません", "CATEGORY_NOT_FOUND");
        // Only the moment of the work moves to what the client sent. created_at stays as copied
        // from the existing record, and updated_at comes from the server's clock.
        r.at = at->time_since_epoch().count();
        r.updated_at = clock_.unix_now();
        auto updated = store_.update_record(r);
        // Reached when the record was deleted between the lookup and the update.
        if (!updated) return fail(res, 404, "記録が見つかりません", "RECORD_NOT_FOUND");
        auto stored_user = store_.find_user(user->sub);
        send_json(res, 200, {{"success", true},
                             {"message", "記録を更新しました"},
                             {"record", record_json(*updated, stored_user ? stored_user->name : user->name, zone)}});
    });

    del(R"(/record/desktop/record/(-?\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        auto user = jwt_user(req);
        if (!user) return unauthorized(res);
        auto id = path_id(req);
        // As with categories, a bad id, an unknown id and another user's record give one and the
        // same 404.
        if (!id || !store_.delete_record(user->sub, *id)) return fail(res, 404, "記録が見つかりません", "RECORD_NOT_FOUND");
        send_json(res, 200, {{"success", true}, {"message", "記録を削除しました"}});
    });
}

}  // namespace refbackend
