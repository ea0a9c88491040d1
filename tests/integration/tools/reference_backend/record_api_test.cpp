// The reference backend's record API, over real HTTPS, as the desktop client's record and category
// commands use it.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "https_call.hpp"
#include "support/reference_backend.hpp"

namespace tarnwick::test {
namespace {

// Drives the record API through whole sequences of requests, creating categories and records,
// editing them and reading them back, and compares the JSON answers in detail. Most tests use the
// RecordApi fixture, which starts a backend for each test and sends requests as the demo user.
// Tests that need their own options, or a token other than the demo user's, build a backend
// themselves and use call directly. The server stamps new records with the current time, so tests
// that need a fixed date create a record first and then move it with a PUT. The small builder
// functions make the request bodies, and rp turns a route into its full path.
std::string rp(const std::string& path) { return ReferenceBackend::record_path(path); }

class RecordApi : public testing::Test {
protected:
    Answer as_demo(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt) {
        return call(backend, method, rp(path), body, backend.jwt());
    }
    // Returns the new id for later requests. A refused creation is reported by EXPECT with the
    // body, and reading the absent id then throws, so a test does not go on with a made-up id.
    std::int64_t create_category(const json& body) {
        auto a = as_demo("POST", "desktop/categories", body);
        EXPECT_EQ(a.status, 201) << a.text;
        return a.body["category"]["id"].get<std::int64_t>();
    }
    std::int64_t record(const json& body) {
        auto a = as_demo("POST", "desktop/record", body);
        EXPECT_EQ(a.status, 201) << a.text;
        return a.body["record"]["id"].get<std::int64_t>();
    }

    ReferenceBackend backend;
};

// color and unit are json rather than strings so that a caller can pass nullptr, which is sent as
// JSON null. The nested braces become an object because each inner pair starts with a string.
json new_category(const std::string& name, const std::string& type, json color, std::int64_t order, json unit) {
    return {{"name", name}, {"category_type", type}, {"color", color}, {"sort_order", order}, {"unit", unit}};
}

// The json parameters let a test send null or a value of the wrong type, such as the text "2" for
// value. A null category_id means a record without a category. The time is not part of the body,
// since the server sets it.
json action(const std::string& a, json category_id, json memo = "", json value = nullptr) {
    return {{"action", a}, {"category_id", category_id}, {"memo", memo}, {"slack_user_id", nullptr}, {"value", value}};
}

// datetime is plain text, passed on unchecked, so that tests can send times without an offset or
// dates that do not exist.
json edit(json category_id, const std::string& a, const std::string& datetime, const std::string& memo,
          json value = nullptr) {
    return {{"category_id", category_id}, {"action", a}, {"datetime", datetime}, {"memo", memo}, {"value", value}};
}

// The json alias is ordered_json, which keeps members in the order they were parsed. Comparing
// this list therefore checks the order of the members as well as their names.
std::vector<std::string> keys(const json& o) {
    std::vector<std::string> out;
    for (const auto& [k, v] : o.items()) out.push_back(k);
    return out;
}

TEST_F(RecordApi, CategoriesRoundTrip) {
    // Work is created first but has the higher sort_order, 2 against 1, so a list in creation
    // order would fail the check below.
    auto work = create_category(new_category("作業", "duration", "#007aff", 2, "時間"));
    auto water = create_category(new_category("水", "one_shot", nullptr, 1, nullptr));

    auto list = as_demo("GET", "desktop/categories");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body["success"], true);
    ASSERT_EQ(list.body["categories"].size(), 2u);
    // Refers into list.body, so it must not be used once list is assigned again further down.
    const auto& first = list.body["categories"][0];  // ordered by sort_order
    EXPECT_EQ(first["id"], water);
    EXPECT_EQ(keys(first), (std::vector<std::string>{"id", "user_id", "name", "color", "sort_order", "category_type",
                                                     "unit", "created_at", "updated_at"}));
    EXPECT_TRUE(first["color"].is_null());
    EXPECT_TRUE(first["unit"].is_null());
    EXPECT_EQ(list.body["categories"][1]["unit"], "時間");

    // The type is fixed at creation: a type in the change is ignored.
    json change = {{"name", "仕事"}, {"color", "#ff3b30"}, {"sort_order", 0}, {"unit", nullptr},
                   {"category_type", "one_shot"}};
    auto changed = as_demo("PUT", "desktop/categories/" + std::to_string(work), change);
    ASSERT_EQ(changed.status, 200) << changed.text;
    EXPECT_EQ(changed.body["category"]["name"], "仕事");
    EXPECT_EQ(changed.body["category"]["category_type"], "duration");
    EXPECT_TRUE(changed.body["category"]["unit"].is_null());

    auto removed = as_demo("DELETE", "desktop/categories/" + std::to_string(water));
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body["success"], true);
    // Water is gone, so the entry left is work, now with the name and colour from the change.
    list = as_demo("GET", "desktop/categories");
    ASSERT_EQ(list.body["categories"].size(), 1u);
    EXPECT_EQ(list.body["categories"][0]["name"], "仕事");
    EXPECT_EQ(list.body["categories"][0]["color"], "#ff3b30");
}

struct RefusedWrite {
    std::string name;
    std::string method;
    // May hold "{id}", which the test replaces with the id of a record it has just made, so that
    // an edit is refused for its content and not for a missing record.
    std::string path;
    // Null means that no body is sent, as in the GET rows.
    json body;
    std::string error;
    friend void PrintTo(const RefusedWrite& c, std::ostream* os) { *os << c.name; }
};

class RefusedWrites : public RecordApi, public testing::WithParamInterface<RefusedWrite> {};

TEST_P(RefusedWrites, Answer400WithSuccessFalse) {
    // Every row gets a category and a record, even if it uses neither, so that all rows start from
    // the same data.
    auto category = create_category(new_category("作業", "duration", "#007aff", 1, nullptr));
    auto id = record(action("in", category));
    auto path = GetParam().path;
    if (auto at = path.find("{id}"); at != std::string::npos) path.replace(at, 4, std::to_string(id));
    // The null has to be turned into nullopt here: an optional holding a JSON null would be sent
    // as the text null.
    auto a = as_demo(GetParam().method, path, GetParam().body.is_null() ? std::nullopt : std::optional(GetParam().body));
    EXPECT_EQ(a.status, 400) << a.text;
    EXPECT_EQ(a.body["success"], false);
    EXPECT_EQ(a.body["error"], GetParam().error);
    EXPECT_TRUE(a.body["message"].is_string());
}

// Each row has one fault. 2025-02-30 is well formed but no real day, and 2025-03-05T09:00:00 lacks
// the offset that would make it a definite instant. A bad category type is answered with a
// sentence, the other faults with a code in capitals, and both must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedWrites,
    testing::Values(
        RefusedWrite{"type_in_capitals", "POST", "desktop/categories",
                     new_category("a", "Duration", "#fff", 1, nullptr), "Invalid category type"},
        RefusedWrite{"type_without_underscore", "POST", "desktop/categories",
                     new_category("a", "oneshot", "#fff", 1, nullptr), "Invalid category type"},
        RefusedWrite{"empty_category_name", "POST", "desktop/categories", new_category("", "duration", "#fff", 1, nullptr),
                     "INVALID_REQUEST"},
        RefusedWrite{"action_in_capitals", "POST", "desktop/record", action("IN", nullptr), "INVALID_ACTION"},
        RefusedWrite{"someone_elses_category", "POST", "desktop/record", action("in", 999999), "CATEGORY_NOT_FOUND"},
        RefusedWrite{"value_as_text", "POST", "desktop/record", action("log", nullptr, "", "2"), "INVALID_REQUEST"},
        RefusedWrite{"edit_without_offset", "PUT", "desktop/record/{id}", edit(nullptr, "in", "2025-03-05T09:00:00", ""),
                     "INVALID_DATETIME"},
        RefusedWrite{"edit_to_impossible_date", "PUT", "desktop/record/{id}",
                     edit(nullptr, "in", "2025-02-30T09:00:00+09:00", ""), "INVALID_DATETIME"},
        RefusedWrite{"history_month_13", "GET", "desktop/record/history?year=2025&month=13", nullptr, "INVALID_MONTH"},
        RefusedWrite{"history_without_year", "GET", "desktop/record/history?month=3", nullptr, "INVALID_MONTH"}),
    [](const auto& p) { return p.param.name; });

TEST_F(RecordApi, RecordsRoundTripWithCategoryFieldsInTheHistory) {
    auto work = create_category(new_category("作業", "duration", "#007aff", 1, "時間"));
    auto water = create_category(new_category("水", "one_shot", "#34c759", 2, "杯"));

    // Adds nine hours and then formats as UTC, which gives the date in +09:00 whatever zone the
    // test machine is in: 20:00 UTC on 31 March becomes 05:00 on 1 April. The buffer holds ten
    // characters and the closing null.
    auto tokyo_today = [] {
        std::time_t now = std::time(nullptr) + 9 * 3600;
        char text[11];
        std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
        return std::string(text);
    };
    // The date is taken before and after the request because midnight may pass in between; the
    // record may carry either.
    auto day_before = tokyo_today();
    auto created = as_demo("POST", "desktop/record", action("in", work));
    auto day_after = tokyo_today();
    ASSERT_EQ(created.status, 201) << created.text;
    const auto& r = created.body["record"];
    EXPECT_EQ(created.body["success"], true);
    EXPECT_TRUE(created.body["message"].is_string());
    EXPECT_EQ(r["action"], "in");
    EXPECT_EQ(r["user_name"], "デモユーザー");
    EXPECT_EQ(r["category_name"], "作業");
    EXPECT_EQ(r["category_type"], "duration");
    EXPECT_EQ(r["unit"], "時間");
    // The request sent value as null, and the answer leaves the member out. contains is used
    // because [] on a const object must not be given a missing key.
    EXPECT_FALSE(r.contains("value"));
    for (const char* k : {"user_id", "date", "memo", "created_at", "updated_at"}) EXPECT_TRUE(r[k].is_string()) << k;
    // The server stamps the record: its date is today's in +09:00.
    EXPECT_TRUE(r["date"] == day_before || r["date"] == day_after) << r["date"];
    EXPECT_EQ(r["datetime"].get<std::string>().substr(0, 10), r["date"]);
    EXPECT_TRUE(r["datetime"].get<std::string>().ends_with("+09:00"));

    // The "in" record is made before the "log" one, but the edits below put the log on 4 March and
    // the in on 5 March. The history must then list the log first, so it goes by time and not by
    // id.
    auto in_id = r["id"].get<std::int64_t>();
    auto log_id = record(action("log", water, "朝", 2.5));

    // Moved into March 2025, out of creation order; hour and minute may come unpadded.
    ASSERT_EQ(as_demo("PUT", "desktop/record/" + std::to_string(in_id), edit(work, "in", "2025-03-05T9:05:00+09:00", "")).status,
              200);
    auto moved = as_demo("PUT", "desktop/record/" + std::to_string(log_id),
                         edit(water, "log", "2025-03-04T23:30:00+09:00", "朝", 3));
    ASSERT_EQ(moved.status, 200) << moved.text;
    // The value was sent as the integer 3. JSON numbers are compared by value here, so 3 and 3.0
    // both pass.
    EXPECT_EQ(moved.body["record"]["value"], 3.0);

    auto history = as_demo("GET", "desktop/record/history?year=2025&month=3");
    ASSERT_EQ(history.status, 200) << history.text;
    // The ids are placeholders, filled in below. The order of the members counts, because
    // ordered_json compares objects as sequences. The "in" entry has no value member, and its
    // time, sent as 9:05, is expected back as 09:05.
    json expected = json::parse(R"([
      {"id": 0, "action": "log", "date": "2025-03-04", "memo": "朝", "category_id": 0, "category_name": "水",
       "category_type": "one_shot", "unit": "杯", "value": 3.0, "category_color": "#34c759",
       "datetime": "2025-03-04T23:30:00+09:00"},
      {"id": 0, "action": "in", "date": "2025-03-05", "memo": "", "category_id": 0, "category_name": "作業",
       "category_type": "duration", "unit": "時間", "category_color": "#007aff",
       "datetime": "2025-03-05T09:05:00+09:00"}])");
    expected[0]["id"] = log_id;
    expected[0]["category_id"] = water;
    expected[1]["id"] = in_id;
    expected[1]["category_id"] = work;
    ASSERT_EQ(history.body["records"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // A copy, so that the erasing leaves the answer as it was. The two stamps differ on each
        // run; they are checked for their type and then removed, and the rest must match exactly.
        auto got = history.body["records"][i];
        EXPECT_TRUE(got["created_at"].is_string());
        EXPECT_TRUE(got["updated_at"].is_string());
        got.erase("created_at");
        got.erase("updated_at");
        EXPECT_EQ(got, expected[i]) << i;
    }

    // A record whose category is gone keeps its memo and loses the category members.
    ASSERT_EQ(as_demo("DELETE", "desktop/categories/" + std::to_string(work)).status, 200);
    // Leaves the "in" record as the single one in March, the one whose category has just been
    // deleted.
    ASSERT_EQ(as_demo("DELETE", "desktop/record/" + std::to_string(log_id)).status, 200);
    history = as_demo("GET", "desktop/record/history?year=2025&month=3");
    ASSERT_EQ(history.body["records"].size(), 1u);
    // category_id goes too, along with the name, type, unit and colour.
    EXPECT_EQ(keys(history.body["records"][0]),
              (std::vector<std::string>{"id", "action", "date", "memo", "datetime", "created_at", "updated_at"}));
    // A month without records gives an empty array, not null and not an error.
    EXPECT_EQ(as_demo("GET", "desktop/record/history?year=2025&month=2").body["records"], json::array());
}

TEST_F(RecordApi, StatusFollowsTheLatestTimedAction) {
    auto work = create_category(new_category("作業", "duration", "#007aff", 1, nullptr));
    auto water = create_category(new_category("水", "one_shot", "#34c759", 2, nullptr));
    auto status = as_demo("GET", "desktop/record/status");
    // Before the first record both flags are false and the last two members are present as null,
    // not left out.
    EXPECT_EQ(status.body, json::parse(R"({"is_working":false,"is_on_break":false,"last_action":null,"last_timestamp":null})"));

    struct Step { const char* action; bool working; bool on_break; const char* last; };
    // The steps build on each other in one backend, so their order matters. A break leaves
    // is_working true. The log changes nothing, so last_action is still "break" after it. The
    // steps follow each other quickly and may fall within the same second, yet the status must
    // name the latest one.
    for (const Step& s : {Step{"in", true, false, "in"}, Step{"break", true, true, "break"},
                          Step{"log", true, true, "break"}, Step{"back", true, false, "back"},
                          Step{"out", false, false, "out"}}) {
        // The action is a const char*, so it is made a string first; == on the bare pointers would
        // compare addresses. The log goes to the one_shot category, the timed actions to the
        // duration one.
        record(action(s.action, std::string(s.action) == "log" ? water : work));
        status = as_demo("GET", "desktop/record/status");
        EXPECT_EQ(status.body["is_working"], s.working) << s.action;
        EXPECT_EQ(status.body["is_on_break"], s.on_break) << s.action;
        EXPECT_EQ(status.body["last_action"], s.last) << s.action;
        EXPECT_TRUE(status.body["last_timestamp"].is_string());
    }
}

struct ZoneCase {
    std::string offset;
    int month;  // the month the instant 2025-03-31T20:00:00Z falls in
    std::string date;
    std::string datetime;
    friend void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.offset; }
};

// Not based on RecordApi, whose backend is started with the default options; here the offset has
// to be set before the backend starts.
class Zones : public testing::TestWithParam<ZoneCase> {};

TEST_P(Zones, DatesAndMonthsFollowTheConfiguredZone) {
    ReferenceBackendOptions options;
    options.utc_offset = GetParam().offset;
    ReferenceBackend backend(options);
    auto jwt = backend.jwt();
    // The record gets the current time at first. The PUT then moves it to the fixed instant, given
    // in UTC so that the backend has to convert it for each zone.
    auto id = call(backend, "POST", rp("desktop/record"), action("in", nullptr), jwt).body["record"]["id"];
    auto moved = call(backend, "PUT", rp("desktop/record/" + id.dump()), edit(nullptr, "in", "2025-03-31T20:00:00Z", ""), jwt);
    ASSERT_EQ(moved.status, 200) << moved.text;
    EXPECT_EQ(moved.body["record"]["date"], GetParam().date);
    // Both months are asked for, so the record must appear in the right one and be absent from the
    // other. At +09:00 the instant is already 05:00 on 1 April and belongs to April.
    for (int month : {3, 4}) {
        auto h = call(backend, "GET", rp("desktop/record/history?year=2025&month=" + std::to_string(month)), std::nullopt, jwt);
        ASSERT_EQ(h.body["records"].size(), month == GetParam().month ? 1u : 0u) << month;
        if (month == GetParam().month) {
            // The time was sent with Z but comes back with the configured offset.
            EXPECT_EQ(h.body["records"][0]["datetime"], GetParam().datetime);
        }
    }
}

// The names come from the row's position, because an offset has characters that a test name may
// not contain. A row added or moved here needs the same change in the naming function.
INSTANTIATE_TEST_SUITE_P(Table, Zones,
                         testing::Values(ZoneCase{"+09:00", 4, "2025-04-01", "2025-04-01T05:00:00+09:00"},
                                         ZoneCase{"+00:00", 3, "2025-03-31", "2025-03-31T20:00:00+00:00"},
                                         ZoneCase{"-05:00", 3, "2025-03-31", "2025-03-31T15:00:00-05:00"}),
                         [](const auto& p) { return p.index == 0 ? "tokyo" : p.index == 1 ? "utc" : "new_york"; });

struct BadBearer {
    std::string name;
    // Called with the test's own backend, since some tokens are made from a real one or need the
    // backend's clock moved.
    std::function<std::optional<std::string>(ReferenceBackend&)> token;  // nullopt: no header at all
    friend void PrintTo(const BadBearer& c, std::ostream* os) { *os << c.name; }
};

class BadBearers : public testing::TestWithParam<BadBearer> {};

// Every record API route answers 401 and leaves the data alone.
TEST_P(BadBearers, AreRefusedOnEveryRoute) {
    ReferenceBackend backend;
    // This good token creates the data and later checks that it is intact.
    auto jwt = backend.jwt();
    auto category = call(backend, "POST", rp("desktop/categories"), new_category("a", "duration", "#fff", 1, nullptr), jwt)
                        .body["category"]["id"]
                        .dump();
    auto record = call(backend, "POST", rp("desktop/record"), action("in", nullptr), jwt).body["record"]["id"].dump();
    // Must come after the data is created: the expired_by_clock row moves the backend's clock, and
    // from then on jwt is refused as well.
    auto token = GetParam().token(backend);
    // The ids belong to rows that exist, so a 401 cannot be mistaken for an answer about something
    // missing.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "desktop/categories"},
        {"POST", "desktop/categories"},
        {"PUT", "desktop/categories/" + category},
        {"DELETE", "desktop/categories/" + category},
        {"POST", "desktop/record"},
        {"GET", "desktop/record/status"},
        {"GET", "desktop/record/history?year=2025&month=3"},
        {"PUT", "desktop/record/" + record},
        {"DELETE", "desktop/record/" + record}};
    for (const auto& [method, path] : routes) {
        // The empty object lacks the members these routes need, so the token has to be judged
        // before the body for the answer to be 401 rather than 400.
        auto body = method == "POST" || method == "PUT" ? std::optional(json::object()) : std::nullopt;
        auto a = call(backend, method, rp(path), body, token);
        EXPECT_EQ(a.status, 401) << method << " " << path;
        EXPECT_EQ(a.body["success"], false);
        EXPECT_EQ(a.body["error"], "UNAUTHORIZED");
    }
    // A count of one shows that the POST added nothing and the DELETE removed nothing. With the
    // clock moved, jwt has expired too and cannot be used to look.
    if (!GetParam().name.starts_with("expired_by_clock")) {
        EXPECT_EQ(call(backend, "GET", rp("desktop/categories"), std::nullopt, jwt).body["categories"].size(), 1u);
    }
}

// The test machine's clock, which advance_clock on a backend does not change.
std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

INSTANTIATE_TEST_SUITE_P(
    Table, BadBearers,
    testing::Values(
        BadBearer{"missing", [](ReferenceBackend&) { return std::nullopt; }},
        BadBearer{"not_a_jwt", [](ReferenceBackend&) { return std::optional<std::string>("abc"); }},
        BadBearer{"expired",
                  [](ReferenceBackend& b) {
                      // The subject is a real user, so the expiry, one second in the past, is what
                      // is wrong with the token.
                      auto sub = b.sign_in().user["id"];
                      return std::optional(ReferenceBackend::mint_jwt(
                          {{"sub", sub}, {"email", "demo@example.com"}, {"name", "x"}, {"iat", unix_now() - 7200},
                           {"exp", unix_now() - 1}}));
                  }},
        BadBearer{"expired_by_clock",
                  [](ReferenceBackend& b) {
                      // The token is taken before the clock moves, so it ages by an hour and one
                      // second. The row relies on tokens living no longer than 3600 seconds.
                      auto token = b.jwt();
                      b.advance_clock(std::chrono::seconds(3601));
                      return std::optional(token);
                  }},
        BadBearer{"payload_swapped_signature_kept",
                  [](ReferenceBackend& b) {
                      // A JWT is header.payload.signature. mint_jwt signs the forged claims
                      // properly, so that signature is cut off at the last dot and replaced by the
                      // real token's, which belongs to a different payload.
                      auto real = b.jwt();
                      auto forged = ReferenceBackend::mint_jwt({{"sub", "someone-else"}, {"exp", unix_now() + 3600}});
                      // The forged header and payload with the real token's signature.
                      return std::optional(forged.substr(0, forged.rfind('.')) + real.substr(real.rfind('.')));
                  }},
        BadBearer{"algorithm_none",
                  [](ReferenceBackend& b) {
                      // The substring runs from the first dot up to the last, giving the real
                      // payload with its leading dot. The final "." then leaves the signature
                      // empty.
                      auto real = b.jwt();
                      // {"alg":"none","typ":"JWT"}
                      return std::optional("eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0" +
                                           real.substr(real.find('.'), real.rfind('.') - real.find('.')) + ".");
                  }},
        BadBearer{"without_subject",
                  [](ReferenceBackend&) {
                      // Signed and not expired, but there is no sub to say whose data is meant.
                      return std::optional(ReferenceBackend::mint_jwt({{"email", "a@b.c"}, {"exp", unix_now() + 3600}}));
                  }},
        // Well signed, but nested past what a request may carry (the payload and 64 arrays).
        BadBearer{"claims_nested_too_deep",
                  [](ReferenceBackend& b) {
                      nlohmann::json deep = nlohmann::json::array();
                      // Starts at 1 because deep is already one array; 63 rounds make 64, and the
                      // payload object around them makes 65 levels. array({deep}) is spelled out
                      // because plain braces around a single json value may copy it instead of
                      // wrapping it.
                      for (int i = 1; i < 64; ++i) deep = nlohmann::json::array({deep});
                      return std::optional(ReferenceBackend::mint_jwt(
                          {{"sub", b.sign_in().user["id"]}, {"exp", unix_now() + 3600}, {"groups", deep}}));
                  }}),
    [](const auto& p) { return p.param.name; });

TEST_F(RecordApi, AnotherUsersDataIsNotFound) {
    auto category = std::to_string(create_category(new_category("作業", "duration", "#007aff", 1, nullptr)));
    auto id = std::to_string(record(action("in", std::stoll(category), "mine")));
    // A second account in the same backend, with a valid token of its own.
    auto other = backend.sign_in("Other", "other@example.com").jwt;

    for (const auto& [method, path] :
         std::vector<std::pair<std::string, std::string>>{{"PUT", "desktop/record/" + id},
                                                          {"DELETE", "desktop/record/" + id},
                                                          {"PUT", "desktop/categories/" + category},
                                                          {"DELETE", "desktop/categories/" + category}}) {
        // Each PUT gets a body that fits its route, chosen by whether the path contains "record",
        // so that the 404 is about ownership and not about a malformed request.
        auto body = method == "PUT" ? std::optional(path.find("record") != std::string::npos
                                                        ? edit(nullptr, "out", "2025-03-05T09:00:00+09:00", "theirs")
                                                        : json{{"name", "theirs"}, {"color", "#000"}, {"sort_order", 1}})
                                    : std::nullopt;
        auto a = call(backend, method, rp(path), body, other);
        EXPECT_EQ(a.status, 404) << method << " " << path;
        EXPECT_EQ(a.body["success"], false);
    }
    EXPECT_EQ(call(backend, "GET", rp("desktop/categories"), std::nullopt, other).body["categories"], json::array());
    // Here the foreign id is in the body rather than the path, and the answer is 400 instead of
    // 404.
    EXPECT_EQ(call(backend, "POST", rp("desktop/record"), action("in", std::stoll(category)), other).status, 400);

    // Untouched for its owner.
    auto mine = as_demo("GET", "desktop/categories");
    EXPECT_EQ(mine.body["categories"][0]["name"], "作業");
    // If the other user's edit had worked, this would be "out"; if the delete had, there would be
    // no last action at all.
    auto status = as_demo("GET", "desktop/record/status");
    EXPECT_EQ(status.body["last_action"], "in");
}

TEST(RecordApiRestart, KeepsDataAndTokens) {
    ReferenceBackendOptions options;
    // Makes the backend create its own signing key, which is what has to survive the restart.
    options.fixed_jwt_secret = false;
    ReferenceBackend backend(options);
    // Without a configured key the backend made one, readable by its owner only.
    EXPECT_EQ(std::filesystem::status(backend.data_dir() / "jwt-secret").permissions(), std::filesystem::perms::owner_read |
                                                                                       std::filesystem::perms::owner_write);
    auto jwt = backend.jwt();
    auto category = call(backend, "POST", rp("desktop/categories"), new_category("作業", "duration", "#007aff", 1, "分"), jwt);
    ASSERT_EQ(category.status, 201);
    auto id = call(backend, "POST", rp("desktop/record"), action("in", category.body["category"]["id"], "before restart"), jwt)
                  .body["record"]["id"];
    // Moved to a fixed month so that the history query is the same before and after, whatever
    // today's date is.
    ASSERT_EQ(call(backend, "PUT", rp("desktop/record/" + id.dump()),
                   edit(category.body["category"]["id"], "in", "2025-03-05T09:00:00+09:00", "before restart"), jwt)
                  .status,
              200);
    auto before = call(backend, "GET", rp("desktop/record/history?year=2025&month=3"), std::nullopt, jwt).body;
    // Obtained before the restart and used after it, which shows that Google sign-ins are kept as
    // well as records.
    auto refresh_token = backend.sign_in().google_refresh_token;

    backend.restart();
    EXPECT_EQ(backend.exit_code(), 0);

    // The token issued before the restart is still good: the generated signing key was kept.
    EXPECT_EQ(call(backend, "GET", rp("desktop/record/history?year=2025&month=3"), std::nullopt, jwt).body, before);
    // A token asked for after the restart leads to the same user's categories.
    EXPECT_EQ(call(backend, "GET", rp("desktop/categories"), std::nullopt, backend.jwt()).body["categories"][0]["unit"], "分");
    EXPECT_FALSE(backend.google_access_token(refresh_token).empty());
}

}  // namespace
}  // namespace tarnwick::test
