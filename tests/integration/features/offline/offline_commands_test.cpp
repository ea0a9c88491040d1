// The offline queue's commands through tarnwick-bridge (one process per call, as separate UI calls would be),
// against the reference backend over HTTPS: an action kept while the service could not be reached, listed,
// sent in the background at the moment pressed, refused in the service's words, never sent by another account,
// and the month read online readable offline until logout.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The moments pressed are in a month long past, so that a record still at the service's time (today) is told
// apart from one at the moment pressed.
constexpr const char* kMonth = R"({"year":2025,"month":1})";

class OfflineCommands : public testing::Test {
protected:
    OfflineCommands() : user_(backend_.sign_in("オフライン 花子", "offline@example.com")) { sign_in_as(user_); }

    fs::path config_dir() const { return home_.path() / "Library/Application Support/tarnwick"; }

    // The token store of a signed-in session: the bearer token and the cached profile.
    void sign_in_as(const test::SignedInUser& user) {
        auto dir = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        fs::create_directories(dir);
        std::ofstream(dir / "tarnwick-secure.json")
            << json({{"api_jwt_token", user.jwt}, {"google_user_profile", user.user}}).dump(2);
    }

    struct Run {
        json answer;               // the call's "ok" value, or null
        std::optional<std::string> error;
        std::vector<json> events;  // "offline-queue-changed" payloads, in order
    };

    // One call in a bridge of its own; the bridge ends after its background work (a send) has ended.
    Run run(const std::string& cmd, const json& args = json::object(),
            std::map<std::string, std::optional<std::string>> extra_env = {}) {
        auto env = backend_.client_env();
        env["HOME"] = home_.path().string();
        env["TARNWICK_LOG"] = "info";
        for (auto& [k, v] : extra_env) env[k] = v;
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.args = {}, .env = env,
                                    .input = json({{"id", 1}, {"cmd", cmd}, {"args", args}}).dump() + "\n",
                                    .cwd = home_.path()});
        logs_ += r.err;
        Run out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            auto j = json::parse(line, nullptr, false);
            if (j.contains("event") && j["event"] == "offline-queue-changed") out.events.push_back(j["payload"]);
            else if (j.contains("ok")) out.answer = j["ok"];
            else if (j.contains("error")) out.error = j["error"];
        }
        return out;
    }
    json ok(const std::string& cmd, const json& args = json::object()) {
        auto r = run(cmd, args);
        EXPECT_FALSE(r.error) << cmd << ": " << *r.error;
        return r.answer;
    }

    std::int64_t category(const std::string& name, const std::string& type) {
        auto made = ok("create_category", {{"name", name}, {"categoryType", type}, {"color", "#007aff"}, {"sortOrder", 1}});
        return made["category"]["id"];
    }

    json press(std::int64_t category, const std::string& action, const std::string& at, const std::string& memo = "") {
        return {{"categoryId", category}, {"categoryName", "仕事"}, {"categoryType", "duration"}, {"categoryColor", "#007aff"},
                {"action", action},       {"memo", memo},           {"slackUserId", user_.user["id"]}, {"pressedAt", at}};
    }

    // The month as the service holds it, read past the program (a read through it would send what waits).
    json month() {
        auto r = backend_.client()->Get(test::ReferenceBackend::record_path("desktop/record/history?year=2025&month=1"),
                                        httplib::Headers{{"Authorization", "Bearer " + user_.jwt}});
        if (!r) throw std::runtime_error("no answer from the backend");
        return json::parse(r->body)["records"];
    }

    test::TempDir home_;
    test::ReferenceBackend backend_;
    test::SignedInUser user_;
    std::string logs_;
};

TEST_F(OfflineCommands, AKeptActionIsListedThenSentAtTheMomentPressedAndLeavesTheList) {
    const auto work = category("仕事", "duration");
    // Reading a queue that was never made makes none.
    EXPECT_EQ(ok("get_offline_queue"), json({{"available", true}, {"entries", json::array()}, {"unsent", 0},
                                             {"moved_aside", nullptr}, {"error", nullptr}}));
    EXPECT_EQ(ok("get_cached_categories")["found"], false);
    EXPECT_FALSE(fs::exists(config_dir() / "offline-queue.sqlite3"));

    auto kept = run("queue_offline_record", press(work, "in", "2025-01-10T08:00:00+09:00", "朝"));
    ASSERT_FALSE(kept.error) << *kept.error;
    EXPECT_EQ(kept.answer["state"], "waiting");
    EXPECT_EQ(kept.answer["category_name"], "仕事");
    EXPECT_EQ(kept.answer["pressed_at"], "2025-01-10T08:00:00+09:00");
    ASSERT_EQ(kept.events.size(), 1u);
    EXPECT_EQ(kept.events[0], json({{"reason", "queued"}, {"sent", 0}, {"refused", 0}, {"unsent", 1}}));
    ok("queue_offline_record", press(work, "out", "2025-01-10T17:30:00+09:00", "夕"));

    auto queue = ok("get_offline_queue");
    EXPECT_EQ(queue["available"], true);
    EXPECT_EQ(queue["unsent"], 2);
    ASSERT_EQ(queue["entries"].size(), 2u);
    EXPECT_EQ(queue["entries"][0]["action"], "in");
    EXPECT_EQ(queue["entries"][1]["memo"], "夕");
    EXPECT_EQ(queue["moved_aside"], nullptr);
    EXPECT_TRUE(month().empty()) << "nothing reached the service yet";

    // The answer does not wait for the send; the send's outcome comes as an event.
    auto sent = run("send_offline_queue", {{"now", true}});
    EXPECT_EQ(sent.answer, json({{"started", true}, {"unsent", 2}}));
    ASSERT_EQ(sent.events.size(), 1u) << logs_;
    EXPECT_EQ(sent.events[0], json({{"reason", "sent"}, {"sent", 2}, {"refused", 0}, {"unsent", 0}}));

    auto records = month();
    ASSERT_EQ(records.size(), 2u) << records.dump();
    EXPECT_EQ(records[0]["action"], "in");
    EXPECT_EQ(records[0]["memo"], "朝");
    EXPECT_EQ(records[0]["datetime"].get<std::string>().substr(0, 19), "2025-01-10T08:00:00");
    EXPECT_EQ(records[1]["datetime"].get<std::string>().substr(0, 19), "2025-01-10T17:30:00");
    queue = ok("get_offline_queue");
    EXPECT_EQ(queue["unsent"], 0);
    EXPECT_TRUE(queue["entries"].empty()) << queue.dump();
    // Nothing left: asking again starts nothing.
    EXPECT_EQ(ok("send_offline_queue"), json({{"started", false}, {"unsent", 0}}));
}

TEST_F(OfflineCommands, WhatTheQueueRefusesBeforeKeepingAnything) {
    const auto work = category("仕事", "duration");
    struct Case {
        const char* name;
        json args;
        std::string error;
    };
    auto without_t = press(work, "in", "2025-01-10 08:00:00+09:00");
    auto bad_action = press(work, "IN", "2025-01-10T08:00:00+09:00");
    auto bad_type = press(work, "in", "2025-01-10T08:00:00+09:00");
    bad_type["categoryType"] = "weekly";
    auto missing = press(work, "in", "2025-01-10T08:00:00+09:00");
    missing.erase("pressedAt");
    for (const auto& c : std::vector<Case>{
             {"moment_without_T", without_t, "押した時刻の形式が正しくありません: 2025-01-10 08:00:00+09:00"},
             {"action", bad_action, "無効なアクションです: IN"},
             {"category_type", bad_type, "無効なカテゴリータイプ: weekly"},
             {"no_moment", missing,
              "invalid args `pressedAt` for command `queue_offline_record`: command queue_offline_record missing "
              "required key pressedAt"},
         }) {
        SCOPED_TRACE(c.name);
        auto r = run("queue_offline_record", c.args);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.events.empty());
    }
    EXPECT_TRUE(ok("get_offline_queue")["entries"].empty());

    // Nobody signed in: nothing is kept, and there is nothing to list.
    std::ofstream(home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json") << "{}";
    EXPECT_EQ(run("queue_offline_record", press(work, "in", "2025-01-10T08:00:00+09:00")).error,
              "ログインしていないため、端末に保存した記録を扱えません");
    EXPECT_TRUE(ok("get_offline_queue")["entries"].empty());
}

// The service refuses an entry whose category was deleted meanwhile: it stays in the list with the service's
// words, holds nothing back, and goes when sent again (here, still refused); discarding removes it.
TEST_F(OfflineCommands, ARefusedEntryShowsTheServicesWordsAndCanBeSentAgainOrDiscarded) {
    const auto work = category("仕事", "duration");
    const auto gone = category("消える", "duration");
    ok("queue_offline_record", press(gone, "in", "2025-01-10T08:00:00+09:00"));
    ok("queue_offline_record", press(work, "in", "2025-01-10T09:00:00+09:00"));
    ok("delete_category", {{"id", gone}});

    auto sent = run("send_offline_queue", {{"now", true}});
    ASSERT_EQ(sent.events.size(), 1u) << logs_;
    EXPECT_EQ(sent.events[0], json({{"reason", "sent"}, {"sent", 1}, {"refused", 1}, {"unsent", 0}}));
    auto queue = ok("get_offline_queue");
    ASSERT_EQ(queue["entries"].size(), 1u) << queue.dump();
    const auto refused = queue["entries"][0];
    EXPECT_EQ(refused["state"], "refused");
    EXPECT_EQ(refused["message"], "カテゴリーが見つかりません");
    EXPECT_EQ(queue["unsent"], 0);
    EXPECT_EQ(month().size(), 1u);

    auto again = run("resend_offline_record", {{"id", refused["id"]}});
    EXPECT_EQ(again.answer, json({{"success", true}, {"message", "未送信の記録を再送信します"}}));
    ASSERT_FALSE(again.events.empty());
    EXPECT_EQ(again.events.back()["refused"], 1);
    EXPECT_EQ(ok("get_offline_queue")["entries"][0]["state"], "refused");

    EXPECT_EQ(ok("discard_offline_record", {{"id", refused["id"]}}),
              json({{"success", true}, {"message", "未送信の記録を破棄しました"}}));
    EXPECT_TRUE(ok("get_offline_queue")["entries"].empty());
    EXPECT_EQ(ok("discard_offline_record", {{"id", refused["id"]}}),
              json({{"success", false}, {"message", "未送信の記録が見つかりません"}}));
}

TEST_F(OfflineCommands, AnotherAccountNeverSendsThem) {
    const auto work = category("仕事", "duration");
    ok("queue_offline_record", press(work, "in", "2025-01-10T08:00:00+09:00"));

    auto other = backend_.sign_in("別の人", "other@example.com");
    sign_in_as(other);
    EXPECT_TRUE(ok("get_offline_queue")["entries"].empty()) << "not theirs to see";
    EXPECT_EQ(ok("send_offline_queue", {{"now", true}}), json({{"started", false}, {"unsent", 0}}));
    // A successful call of theirs starts no send of the first user's entries either.
    EXPECT_TRUE(run("get_record_history", json::parse(kMonth)).events.empty());
    EXPECT_EQ(ok("discard_offline_record", {{"id", 1}}), json({{"success", false}, {"message", "未送信の記録が見つかりません"}}));

    sign_in_as(user_);
    EXPECT_TRUE(month().empty()) << "the other account sent nothing";
    // Back as the one who pressed it: their successful call sends it, in the background.
    EXPECT_EQ(ok("get_offline_queue")["unsent"], 1);
    auto status = run("get_work_status");
    ASSERT_EQ(status.events.size(), 1u) << logs_;
    EXPECT_EQ(status.events[0]["sent"], 1);
    EXPECT_EQ(month().size(), 1u);
}

// The month and the category list read online are kept for the user and read back offline; logout removes
// them and keeps the waiting entries.
TEST_F(OfflineCommands, TheLastMonthReadIsReadableOfflineUntilLogout) {
    const auto work = category("仕事", "duration");
    ok("queue_offline_record", press(work, "in", "2025-01-10T08:00:00+09:00"));
    ok("send_offline_queue", {{"now", true}});
    const auto online = ok("get_record_history", json::parse(kMonth));
    const auto categories = ok("get_categories");

    const std::map<std::string, std::optional<std::string>> unreachable = {
        {"RECORD_API_URL", "https://127.0.0.1:9/record"}};
    auto offline = run("get_record_history", json::parse(kMonth), unreachable);
    EXPECT_EQ(offline.answer["success"], false) << "the command's answer is as it always was";
    auto kept = run("get_cached_record_history", json::parse(kMonth), unreachable).answer;
    EXPECT_EQ(kept["found"], true);
    EXPECT_EQ(kept["records"], online["records"]);
    EXPECT_TRUE(kept["read_at"].is_string());
    auto kept_categories = run("get_cached_categories", json::object(), unreachable).answer;
    EXPECT_EQ(kept_categories["found"], true);
    EXPECT_EQ(kept_categories["categories"], categories["categories"]);
    EXPECT_EQ(ok("get_cached_record_history", {{"year", 2025}, {"month", 2}}),
              json({{"found", false}, {"read_at", nullptr}, {"records", nullptr}}));
    EXPECT_EQ(ok("get_cached_record_history", {{"year", 2025}, {"month", 13}})["found"], false);

    // Someone else signed in reads none of it.
    sign_in_as(backend_.sign_in("別の人", "other@example.com"));
    EXPECT_EQ(ok("get_cached_record_history", json::parse(kMonth))["found"], false);
    EXPECT_EQ(ok("get_cached_categories")["found"], false);

    sign_in_as(user_);
    ok("queue_offline_record", press(work, "out", "2025-01-10T17:00:00+09:00"));
    ok("logout");
    sign_in_as(user_);
    EXPECT_EQ(ok("get_cached_record_history", json::parse(kMonth))["found"], false);
    EXPECT_EQ(ok("get_cached_categories")["found"], false);
    EXPECT_EQ(ok("get_offline_queue")["unsent"], 1) << "the waiting entry stays for the next sign-in";
}

// A database file that is not one is moved aside once; the notice comes once; the queue works at once.
TEST_F(OfflineCommands, ADamagedDatabaseIsMovedAsideAndReportedOnce) {
    fs::create_directories(config_dir());
    std::ofstream(config_dir() / "offline-queue.sqlite3") << "this is not a database, only text of the right length....";
    const auto work = category("仕事", "duration");
    ASSERT_EQ(ok("record", {{"action", "in"}, {"categoryId", work}})["success"], true) << "recording online still works";

    auto first = ok("get_offline_queue");
    EXPECT_EQ(first["available"], true);
    ASSERT_TRUE(first["moved_aside"].is_string()) << first.dump() << logs_;
    EXPECT_TRUE(first["moved_aside"].get<std::string>().starts_with("offline-queue.sqlite3.corrupt-"));
    EXPECT_TRUE(fs::exists(config_dir() / first["moved_aside"].get<std::string>())) << "moved, never deleted";
    EXPECT_EQ(ok("get_offline_queue")["moved_aside"], nullptr);
    EXPECT_EQ(ok("queue_offline_record", press(work, "out", "2025-01-10T17:00:00+09:00"))["state"], "waiting");
}

}  // namespace
}  // namespace tarnwick
