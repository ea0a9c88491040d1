// A user's day, end to end: tarnwick-bridge (one process per call, as separate UI calls would be) against
// the reference backend over HTTPS, with the bearer token the backend issued at sign-in in the token store.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;

class RecordDay : public testing::Test {
protected:
    RecordDay() {
        auto dir = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        std::filesystem::create_directories(dir);
        jwt_ = backend_.jwt();
        std::ofstream(dir / "tarnwick-secure.json") << json({{"api_jwt_token", jwt_}}).dump(2);
    }

    // The command's result; fails the test on an error answer.
    json call(const std::string& cmd, const json& args = json::object()) {
        auto env = backend_.client_env();
        env["HOME"] = home_.path().string();
        env["TARNWICK_LOG"] = "debug";
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.args = {}, .env = env,
                                    .input = json({{"id", 1}, {"cmd", cmd}, {"args", args}}).dump() + "\n",
                                    .cwd = home_.path()});
        logs_ += r.err;
        auto answer = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(answer.is_object() && answer.contains("ok")) << cmd << ": " << r.out;
        return answer.is_object() && answer.contains("ok") ? answer["ok"] : json();
    }

    test::TempDir home_;
    test::ReferenceBackend backend_;
    std::string jwt_;
    std::string logs_;
};

TEST_F(RecordDay, CategoriesRecordsHistoryAndCorrections) {
    // Two categories, listed in order with every member.
    auto work = call("create_category",
                     {{"name", "仕事"}, {"categoryType", "duration"}, {"color", "#007aff"}, {"sortOrder", 1}, {"unit", "時間"}});
    ASSERT_EQ(work["success"], true) << work;
    auto reading = call("create_category",
                        {{"name", "読書"}, {"categoryType", "one_shot"}, {"color", "#34c759"}, {"sortOrder", 2}, {"unit", "ページ"}});
    ASSERT_EQ(reading["success"], true) << reading;
    const auto work_id = work["category"]["id"].get<std::int64_t>();
    const auto reading_id = reading["category"]["id"].get<std::int64_t>();

    auto listed = call("get_categories");
    ASSERT_EQ(listed["categories"].size(), 2u) << listed;
    EXPECT_EQ(listed["categories"][0]["name"], "仕事");
    EXPECT_EQ(listed["categories"][0]["category_type"], "duration");
    EXPECT_EQ(listed["categories"][1]["unit"], "ページ");
    EXPECT_EQ(listed["category"], nullptr);

    // A day: in, break, back, out, and one log with a value.
    std::string date;
    for (const char* action : {"in", "break", "back", "out"}) {
        auto r = call("record", {{"action", action}, {"categoryId", work_id}, {"memo", std::string("memo ") + action},
                                 {"slackUserId", "U1"}, {"accessToken", "ignored"}});
        ASSERT_EQ(r["success"], true) << r;
        EXPECT_EQ(r["record"]["action"], action);
        date = r["record"]["date"].get<std::string>();
    }
    auto logged = call("record", {{"action", "log"}, {"categoryId", reading_id}, {"value", 12.5}});
    ASSERT_EQ(logged["success"], true) << logged;

    auto status = call("get_work_status");
    EXPECT_EQ(status["is_working"], false) << status;
    EXPECT_EQ(status["is_on_break"], false);
    EXPECT_EQ(status["last_action"], "out");
    EXPECT_TRUE(status["last_timestamp"].is_string());

    // The month, in time order, with the categories' fields.
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(5, 2));
    auto history = call("get_record_history", {{"year", year}, {"month", month}});
    ASSERT_EQ(history["success"], true) << history;
    auto& records = history["records"];
    ASSERT_EQ(records.size(), 5u) << history;
    std::vector<std::string> actions;
    for (const auto& r : records) actions.push_back(r["action"]);
    EXPECT_EQ(actions, (std::vector<std::string>{"in", "break", "back", "out", "log"}));
    EXPECT_EQ(records[0]["category_name"], "仕事");
    EXPECT_EQ(records[0]["category_type"], "duration");
    EXPECT_EQ(records[0]["unit"], "時間");
    EXPECT_EQ(records[0]["category_color"], "#007aff");
    EXPECT_EQ(records[0]["memo"], "memo in");
    EXPECT_EQ(records[0]["date"], date);
    EXPECT_EQ(records[4]["value"], 12.5);
    EXPECT_EQ(records[4]["memo"], "");

    // Correct the break's time and memo, then delete the log.
    const auto break_id = records[1]["id"].get<std::int64_t>();
    const std::string new_time = date + "T12:05:00+09:00";
    auto updated = call("update_record", {{"id", break_id}, {"categoryId", work_id}, {"action", "break"},
                                          {"datetime", new_time}, {"memo", "昼休み"}});
    ASSERT_EQ(updated["success"], true) << updated;
    auto removed = call("delete_record", {{"id", records[4]["id"]}});
    ASSERT_EQ(removed["success"], true) << removed;

    history = call("get_record_history", {{"year", year}, {"month", month}});
    ASSERT_EQ(history["records"].size(), 4u) << history;
    auto changed = std::ranges::find_if(history["records"], [&](const json& r) { return r["id"] == break_id; });
    ASSERT_NE(changed, history["records"].end());
    EXPECT_EQ((*changed)["memo"], "昼休み");
    EXPECT_EQ((*changed)["datetime"].get<std::string>().substr(11, 5), "12:05");

    // Change one category, delete the other.
    auto renamed = call("update_category", {{"id", work_id}, {"name", "本業"}, {"color", "#ff3b30"}, {"sortOrder", 3}});
    ASSERT_EQ(renamed["success"], true) << renamed;
    EXPECT_EQ(renamed["category"]["category_type"], "duration");
    EXPECT_EQ(renamed["category"]["unit"], nullptr);
    auto deleted = call("delete_category", {{"id", reading_id}});
    ASSERT_EQ(deleted["success"], true) << deleted;
    listed = call("get_categories");
    ASSERT_EQ(listed["categories"].size(), 1u) << listed;
    EXPECT_EQ(listed["categories"][0]["name"], "本業");
    EXPECT_EQ(listed["categories"][0]["color"], "#ff3b30");

    // Debug logging showed the work, never the credential.
    EXPECT_NE(logs_.find("アクセストークン長: " + std::to_string(jwt_.size()) + "文字"), std::string::npos);
    EXPECT_NE(logs_.find("JWTトークン形式を検出（3パート構成）"), std::string::npos);
    EXPECT_EQ(logs_.find(jwt_), std::string::npos);
    EXPECT_EQ(logs_.find(jwt_.substr(jwt_.rfind('.') + 1)), std::string::npos) << "the signature leaked";
}

TEST_F(RecordDay, AnotherUsersRecordIsNotFound) {
    auto work = call("create_category", {{"name", "仕事"}, {"categoryType", "duration"}, {"color", "#fff"}, {"sortOrder", 1}});
    auto rec = call("record", {{"action", "in"}, {"categoryId", work["category"]["id"]}});
    const auto date = rec["record"]["date"].get<std::string>();
    const json month = {{"year", std::stoi(date.substr(0, 4))}, {"month", std::stoi(date.substr(5, 2))}};
    const auto id = call("get_record_history", month)["records"][0]["id"];

    // Signed in as someone else: the first user's month is empty and their record cannot be deleted.
    auto other = backend_.sign_in("別の人", "other@example.com");
    std::ofstream(home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json")
        << json({{"api_jwt_token", other.jwt}}).dump(2);
    EXPECT_EQ(call("get_record_history", month), json::parse(R"({"success":true,"records":[]})"));
    EXPECT_EQ(call("delete_record", {{"id", id}}),
              json::parse(R"({"success":false,"message":"クライアントエラー: 404","error":"クライアントエラー: 404"})"));
}

}  // namespace
}  // namespace tarnwick
