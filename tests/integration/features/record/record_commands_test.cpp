// The nine record and category commands through the registry against a real HTTPS peer that answers
// what each case needs: the request each command sends, and what each failure becomes for it.
#include <gtest/gtest.h>

#include <fstream>

#include "app/commands.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;

struct NoEvents final : platform::EventSink {
    void emit(std::string_view, const json&) override {}
};

// A signed-in user (a token in the store under a temporary HOME) and a record API that is the test peer.
class Commands : public testing::Test {
protected:
    static constexpr const char* kToken = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJl";

    Commands() {
        env_.set("HOME", home_.path().string());
        record_url_ = peer_.base_url() + "/";
        store_token(kToken);
    }

    void store_token(std::optional<std::string> token) {
        auto dir = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        std::filesystem::create_directories(dir);
        json store = json::object();
        if (token) store["api_jwt_token"] = *token;
        std::ofstream(dir / "tarnwick-secure.json") << store.dump(2);
    }

    // "ok:<compact result>" or "err:<error text>".
    std::string call(const std::string& name, const json& args = json::object()) {
        platform::Context ctx{env_, clock_, events_,
                              platform::HttpSettings{peer_.ca_file(), std::chrono::milliseconds(10000)},
                              [this] { return platform::ServiceUrls{"", record_url_}; }};
        auto result = registry_.call(name, args, ctx);
        return result ? "ok:" + result->dump() : "err:" + result.error();
    }

    test::TempDir home_;
    test::TlsPeer peer_;
    platform::MapEnv env_;
    platform::SystemClock clock_;
    NoEvents events_;
    std::string record_url_;
    const bridge::Registry registry_ = app::build_registry();
};

// --- what each command sends -------------------------------------------------------------------------

struct SendCase {
    std::string name;
    std::string command;
    json args;
    std::string method;
    std::string target;  // path and query as the peer received them
    std::string body;    // "" for none
    friend void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }
};

class Sends : public Commands, public testing::WithParamInterface<SendCase> {};

TEST_P(Sends, ExactlyThisRequest) {
    const auto& c = GetParam();
    auto path = c.target.substr(0, c.target.find('?'));
    peer_.reply(c.method, path, 200, R"({"success":true,"message":"ok","is_working":false,"is_on_break":false})");
    call(c.command, c.args);
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].target, c.target);
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kToken);
    if (c.body.empty()) EXPECT_EQ(requests[0].body, "");
    else EXPECT_EQ(json::parse(requests[0].body).dump(), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sends,
    testing::Values(
        SendCase{"record_minimal", "record", {{"action", "in"}, {"categoryId", 1}}, "POST", "/desktop/record",
                 R"({"action":"in","category_id":1,"memo":"","slack_user_id":null,"value":null})"},
        SendCase{"record_full", "record",
                 {{"action", "log"}, {"categoryId", 3}, {"memo", std::string(300, 'm')}, {"slackUserId", "U1"},
                  {"value", 2.5}, {"accessToken", "ignored"}, {"apiBaseUrl", "https://ignored"}},
                 "POST", "/desktop/record",
                 R"({"action":"log","category_id":3,"memo":")" + std::string(300, 'm') +
                     R"(","slack_user_id":"U1","value":2.5})"},
        SendCase{"record_log_for_any_category", "record", {{"action", "log"}, {"categoryId", 9}, {"memo", nullptr}},
                 "POST", "/desktop/record",
                 R"({"action":"log","category_id":9,"memo":"","slack_user_id":null,"value":null})"},
        SendCase{"work_status", "get_work_status", json::object(), "GET", "/desktop/record/status", ""},
        SendCase{"history_plain_decimals", "get_record_history", {{"year", 2025}, {"month", 3}}, "GET",
                 "/desktop/record/history?year=2025&month=3", ""},
        SendCase{"history_month_unchecked", "get_record_history", {{"year", 2025}, {"month", 13}}, "GET",
                 "/desktop/record/history?year=2025&month=13", ""},
        SendCase{"update_record_nulls", "update_record",
                 {{"id", 7}, {"categoryId", nullptr}, {"action", "out"}, {"datetime", "2025-03-01T18:00:00+09:00"},
                  {"memo", ""}},
                 "PUT", "/desktop/record/7",
                 R"({"category_id":null,"action":"out","datetime":"2025-03-01T18:00:00+09:00","memo":"","value":null})"},
        SendCase{"update_record_full", "update_record",
                 {{"id", 7}, {"categoryId", 2}, {"action", "log"}, {"datetime", "not a date"}, {"memo", "m"},
                  {"value", 4}},
                 "PUT", "/desktop/record/7",
                 R"({"category_id":2,"action":"log","datetime":"not a date","memo":"m","value":4.0})"},
        SendCase{"delete_record", "delete_record", {{"id", 7}}, "DELETE", "/desktop/record/7", ""},
        SendCase{"categories", "get_categories", json::object(), "GET", "/desktop/categories", ""},
        SendCase{"create_category_no_unit", "create_category",
                 {{"name", " 読書 "}, {"categoryType", "one_shot"}, {"color", "#007aff"}, {"sortOrder", 2}},
                 "POST", "/desktop/categories",
                 R"({"name":" 読書 ","category_type":"one_shot","color":"#007aff","sort_order":2,"unit":null})"},
        SendCase{"create_category_empty_unit", "create_category",
                 {{"name", "仕事"}, {"categoryType", "duration"}, {"color", "#fff"}, {"sortOrder", -1}, {"unit", ""}},
                 "POST", "/desktop/categories",
                 R"({"name":"仕事","category_type":"duration","color":"#fff","sort_order":-1,"unit":""})"},
        SendCase{"update_category_never_sends_type", "update_category",
                 {{"id", 5}, {"name", "n"}, {"color", "#000"}, {"sortOrder", 3}, {"unit", "分"}}, "PUT",
                 "/desktop/categories/5", R"({"name":"n","color":"#000","sort_order":3,"unit":"分"})"},
        SendCase{"delete_category", "delete_category", {{"id", 5}}, "DELETE", "/desktop/categories/5", ""}),
    [](const auto& p) { return p.param.name; });

// --- what each command answers ------------------------------------------------------------------------

// The nine commands with arguments that reach the network, and the peer route they use.
struct Target {
    std::string command;
    json args;
    std::string method;
    std::string path;
};

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"record", {{"action", "in"}, {"categoryId", 1}}, "POST", "/desktop/record"},
        {"get_work_status", json::object(), "GET", "/desktop/record/status"},
        {"get_record_history", {{"year", 2025}, {"month", 3}}, "GET", "/desktop/record/history"},
        {"update_record", {{"id", 7}, {"action", "out"}, {"datetime", "d"}, {"memo", ""}}, "PUT", "/desktop/record/7"},
        {"delete_record", {{"id", 7}}, "DELETE", "/desktop/record/7"},
        {"get_categories", json::object(), "GET", "/desktop/categories"},
        {"create_category", {{"name", "n"}, {"categoryType", "duration"}, {"color", "#fff"}, {"sortOrder", 1}}, "POST",
         "/desktop/categories"},
        {"update_category", {{"id", 5}, {"name", "n"}, {"color", "#fff"}, {"sortOrder", 1}}, "PUT",
         "/desktop/categories/5"},
        {"delete_category", {{"id", 5}}, "DELETE", "/desktop/categories/5"},
    };
    return all;
}

// What a failed request (client error text e) becomes for each command.
std::string after_client_error(const std::string& command, const std::string& e) {
    auto text = json(e).dump();
    // get_work_status fails too: a default status would read as "not working" and invite a second "in".
    if (command == "record" || command == "create_category" || command == "get_work_status") return "err:" + e;
    if (command == "get_record_history") return R"(ok:{"success":false,"error":)" + text + "}";
    if (command == "update_record" || command == "delete_record")
        return R"(ok:{"success":false,"message":)" + text + R"(,"error":)" + text + "}";
    return R"(ok:{"success":false,"category":null,"categories":null,"message":null,"error":)" + text + "}";
}

// Matches expected against actual, where "*" in expected stands for any run of characters.
bool matches(const std::string& expected, const std::string& actual) {
    auto star = expected.find('*');
    if (star == std::string::npos) return expected == actual;
    if (actual.compare(0, star, expected, 0, star) != 0) return false;
    size_t at = star;
    size_t from = star + 1;
    for (auto next = expected.find('*', from); next != std::string::npos; next = expected.find('*', from)) {
        auto found = actual.find(expected.substr(from, next - from), at);
        if (found == std::string::npos) return false;
        at = found + (next - from);
        from = next + 1;
    }
    auto tail = expected.substr(from);
    return actual.size() >= at + tail.size() && actual.ends_with(tail);
}

struct FaultCase {
    std::string name;
    int status;             // 0: nothing listens
    std::string body;
    std::string client_error;  // the API client's text ("*" = anything)
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FailedRequest : public Commands, public testing::WithParamInterface<FaultCase> {};

TEST_P(FailedRequest, BecomesEachCommandsOwnResult) {
    const auto& c = GetParam();
    for (const auto& t : targets()) {
        if (c.status == 0) record_url_ = "https://127.0.0.1:" + std::to_string(test::unused_port());
        else peer_.reply(t.method, t.path, c.status, c.body);
        auto got = call(t.command, t.args);
        auto want = after_client_error(t.command, c.client_error);
        EXPECT_TRUE(matches(want, got)) << t.command << "\n want " << want << "\n  got " << got;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedRequest,
    testing::Values(FaultCase{"unreachable", 0, "", "リクエストエラー: *"},
                    FaultCase{"unauthorised", 401, R"({"error":"expired"})", "認証に失敗しました。トークンが無効です"},
                    FaultCase{"forbidden", 403, "", "アクセスが拒否されました"},
                    FaultCase{"not_found", 404, "", "クライアントエラー: 404"},
                    FaultCase{"server_error", 500, R"({"success":true,"message":"x"})", "サーバーエラー: 500"},
                    FaultCase{"not_json", 200, "<html>oops</html>", "レスポンスの解析に失敗しました: *"},
                    FaultCase{"empty_body", 204, "", "レスポンスの解析に失敗しました: *"}),
    [](const auto& p) { return p.param.name; });

struct AnswerCase {
    std::string name;
    std::string command;
    std::string body;
    std::string expected;  // "*" = anything
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class Answers : public Commands, public testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, AreReadStrictlyAndHandedOn) {
    const auto& c = GetParam();
    const auto& t = *std::ranges::find(targets(), c.command, &Target::command);
    peer_.reply(t.method, t.path, 200, c.body);
    auto got = call(t.command, t.args);
    EXPECT_TRUE(matches(c.expected, got)) << "want " << c.expected << "\n got " << got;
}

const std::string kRecord =
    R"({"user_id":"u1","user_name":"Demo","action":"in","date":"2025-03-01","memo":null,"category_id":1,)"
    R"("category_name":"仕事","created_at":"c","updated_at":"u","extra":1})";
const std::string kHistoryRecord =
    R"({"id":1,"action":"in","date":"2025-03-01","memo":"","datetime":"2025-03-01T09:00:00+09:00",)"
    R"("created_at":"c","updated_at":"u"})";
const std::string kCategory =
    R"({"id":5,"user_id":"u1","name":"読書","sort_order":1,"category_type":"one_shot","created_at":"c","updated_at":"u"})";

INSTANTIATE_TEST_SUITE_P(
    Table, Answers,
    testing::Values(
        // records: absent optionals left out, members in their own order, unknown ones dropped
        AnswerCase{"record_ok", "record", R"({"record":)" + kRecord + R"(,"message":"記録しました","success":true})",
                   R"(ok:{"success":true,"message":"記録しました","record":{"user_id":"u1","user_name":"Demo",)"
                   R"("action":"in","date":"2025-03-01","category_id":1,"category_name":"仕事","created_at":"c",)"
                   R"("updated_at":"u"}})"},
        AnswerCase{"record_success_false_unchanged", "record", R"({"success":false,"message":"m"})",
                   R"(ok:{"success":false,"message":"m"})"},
        AnswerCase{"record_missing_message", "record", R"({"success":true})",
                   R"(err:レスポンスの解析に失敗しました: missing field `message` - body: {"success":true})"},
        AnswerCase{"record_member_twice", "record", R"({"success":true,"message":"a","success":false})",
                   "err:レスポンスの解析に失敗しました: duplicate field `success` - body: *"},
        // nested far past any record: refused while parsing, before anything could copy or print it
        AnswerCase{"record_answer_100000_deep", "record", std::string(100000, '[') + std::string(100000, ']'),
                   "err:レスポンスの解析に失敗しました: nesting deeper than 512 levels"},
        AnswerCase{"record_bad_nested_record", "record", R"({"success":true,"message":"a","record":{"user_id":1}})",
                   "err:レスポンスの解析に失敗しました: invalid type: integer `1`, expected a string (field `user_id`) - body: *"},
        // work status: always all four members
        AnswerCase{"status_ok", "get_work_status", R"({"is_working":true,"is_on_break":false,"last_action":"in"})",
                   R"(ok:{"is_working":true,"is_on_break":false,"last_action":"in","last_timestamp":null})"},
        AnswerCase{"status_missing_break_is_a_failure", "get_work_status", R"({"is_working":true})",
                   "err:レスポンスの解析に失敗しました: missing field `is_on_break`"},
        AnswerCase{"status_member_twice", "get_work_status",
                   R"({"is_working":true,"is_on_break":false,"is_working":false})",
                   "err:レスポンスの解析に失敗しました: duplicate field `is_working`"},
        // history
        AnswerCase{"history_without_records", "get_record_history", R"({"success":true})", R"(ok:{"success":true})"},
        AnswerCase{"history_empty_list_kept", "get_record_history", R"({"success":true,"records":[]})",
                   R"(ok:{"success":true,"records":[]})"},
        AnswerCase{"history_record_without_category", "get_record_history",
                   R"({"success":true,"records":[)" + kHistoryRecord + "]}",
                   R"(ok:{"success":true,"records":[{"id":1,"action":"in","date":"2025-03-01","memo":"",)"
                   R"("datetime":"2025-03-01T09:00:00+09:00","created_at":"c","updated_at":"u"}]})"},
        AnswerCase{"history_memo_null_spoils_all", "get_record_history",
                   R"({"success":true,"records":[)" + kHistoryRecord + R"(,{"id":2,"action":"out","date":"d","memo":null,)"
                   R"("datetime":"t","created_at":"c","updated_at":"u"}]})",
                   "err:レスポンスの解析に失敗しました: invalid type: null, expected a string (field `memo`)"},
        AnswerCase{"history_success_false_unchanged", "get_record_history", R"({"success":false,"error":"E"})",
                   R"(ok:{"success":false,"error":"E"})"},
        AnswerCase{"update_record_success_false_unchanged", "update_record", R"({"success":false,"message":"m","error":"E"})",
                   R"(ok:{"success":false,"message":"m","error":"E"})"},
        AnswerCase{"delete_record_missing_success", "delete_record", R"({"message":"m"})",
                   "err:レスポンスの解析に失敗しました: missing field `success`"},
        // categories: every member, absent ones as null
        AnswerCase{"categories_nulls_filled", "get_categories", R"({"success":true,"categories":[)" + kCategory + "]}",
                   R"(ok:{"success":true,"category":null,"categories":[{"id":5,"user_id":"u1","name":"読書",)"
                   R"("color":null,"sort_order":1,"category_type":"one_shot","unit":null,"created_at":"c",)"
                   R"("updated_at":"u"}],"message":null,"error":null})"},
        AnswerCase{"categories_one_without_sort_order", "get_categories",
                   R"({"success":true,"categories":[)" + kCategory +
                       R"(,{"id":6,"user_id":"u1","name":"x","category_type":"duration","created_at":"c","updated_at":"u"}]})",
                   "err:レスポンスの解析に失敗しました: missing field `sort_order`"},
        AnswerCase{"categories_success_false_unchanged", "get_categories", R"({"success":false,"message":"m"})",
                   R"(ok:{"success":false,"category":null,"categories":null,"message":"m","error":null})"},
        AnswerCase{"create_category_missing_success", "create_category", R"({"category":)" + kCategory + "}",
                   "err:レスポンスの解析に失敗しました: missing field `success` - body: {\"category\":*"},
        AnswerCase{"update_category_member_twice", "update_category", R"({"success":true,"success":true})",
                   "err:レスポンスの解析に失敗しました: duplicate field `success`"},
        AnswerCase{"delete_category_ok", "delete_category", R"({"success":true,"message":"削除しました"})",
                   R"(ok:{"success":true,"category":null,"categories":null,"message":"削除しました","error":null})"}),
    [](const auto& p) { return p.param.name; });

// --- checks that answer without a request -------------------------------------------------------------

TEST_F(Commands, InvalidActionsAndTypesAnswerWithoutARequest) {
    const std::string invalid_action =
        R"(ok:{"success":false,"message":"無効なアクションです。in, break, back, out, log のいずれかを指定してください","error":"INVALID_ACTION"})";
    for (const char* action : {"IN", "", "start", "out "}) {
        EXPECT_EQ(call("record", {{"action", action}, {"categoryId", 1}}), invalid_action) << action;
        EXPECT_EQ(call("update_record", {{"id", 1}, {"action", action}, {"datetime", "d"}, {"memo", ""}}), invalid_action);
    }
    for (const char* type : {"Duration", "oneshot", ""}) {
        EXPECT_EQ(call("create_category", {{"name", "n"}, {"categoryType", type}, {"color", "#fff"}, {"sortOrder", 1}}),
                  R"(ok:{"success":false,"category":null,"categories":null,"message":null,"error":"Invalid category type"})");
    }
    EXPECT_TRUE(peer_.requests().empty());
}

struct TokenCase {
    std::string name;
    std::optional<std::string> stored;  // nullopt: no key at all
    std::string command;
    std::string expected;  // "*" = anything; "sent" = the request went out
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

class StoredToken : public Commands, public testing::WithParamInterface<TokenCase> {};

TEST_P(StoredToken, DecidesWhetherARequestGoesOut) {
    const auto& c = GetParam();
    store_token(c.stored);
    for (const auto& t : targets()) peer_.reply(t.method, t.path, 500, "");
    const auto& t = *std::ranges::find(targets(), c.command, &Target::command);
    auto got = call(t.command, t.args);
    if (c.expected == "sent") {
        ASSERT_EQ(peer_.requests().size(), 1u) << got;
        // An empty token leaves "Bearer " whose trailing blank the peer's header parsing drops.
        auto expected = "Bearer " + c.stored.value_or("");
        while (expected.ends_with(' ')) expected.pop_back();
        EXPECT_EQ(peer_.requests()[0].header("Authorization"), expected);
    } else {
        EXPECT_TRUE(matches(c.expected, got)) << got;
        EXPECT_TRUE(peer_.requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredToken,
    testing::Values(
        TokenCase{"none_record", std::nullopt, "record", "err:アクセストークンが見つかりません。ログインしてください。"},
        TokenCase{"none_status", std::nullopt, "get_work_status", "err:アクセストークンが見つかりません。ログインしてください。"},
        TokenCase{"none_history", std::nullopt, "get_record_history", "err:アクセストークンが見つかりません。ログインしてください。"},
        TokenCase{"none_categories", std::nullopt, "get_categories", "err:アクセストークンが見つかりません。ログインしてください。"},
        TokenCase{"none_delete_category", std::nullopt, "delete_category", "err:アクセストークンが見つかりません。ログインしてください。"},
        TokenCase{"empty_record", "", "record", "err:アクセストークンが取得できませんでした"},
        TokenCase{"empty_categories", "", "get_categories", "err:アクセストークンが取得できませんでした"},
        TokenCase{"empty_status_sent", "", "get_work_status", "sent"},
        TokenCase{"empty_create_category_sent", "", "create_category", "sent"},
        TokenCase{"empty_update_record_sent", "", "update_record", "sent"},
        TokenCase{"two_parts_record_sent", "aaa.bbb", "record", "sent"}),
    [](const auto& p) { return p.param.name; });

TEST_F(Commands, UnreadableStoreFailsBeforeAnyRequest) {
    auto file = home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json";
    std::ofstream(file) << "[]";
    EXPECT_TRUE(matches("err:トークン情報の読み込みに失敗: JSONのパースに失敗: *", call("get_categories"))) << call("get_categories");
    EXPECT_TRUE(peer_.requests().empty());
}

TEST_F(Commands, PlainHttpOrEmptyBaseUrlIsRefused) {
    for (std::string url : {"http://127.0.0.1:1", ""}) {
        record_url_ = url;
        EXPECT_EQ(call("get_categories"), "err:APIサーバーのURLはHTTPS必須です") << url;
        EXPECT_EQ(call("record", {{"action", "in"}, {"categoryId", 1}}), "err:APIサーバーのURLはHTTPS必須です");
    }
}

}  // namespace
}  // namespace tarnwick
