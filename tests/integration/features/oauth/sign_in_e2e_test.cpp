// Sign-in end to end: tarnwick-bridge against the reference backend, with BROWSER set to a test browser
// that opens the sign-in page, presses "Continue" or "Cancel" and follows the redirect to the app.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;

// Runs the built tarnwick-bridge as a child process and checks what a sign-in leaves behind: the
// answer, the event, the stored session and the log. A test calls sign_in, which sends one command
// on standard input and sorts the output lines into an Outcome. stored then reads the JSON file
// the process wrote under the temporary home. Home and backend last for one test, so bridge
// processes started one after another in it share their session through that file alone.
class SignInE2E : public testing::Test {
protected:
    // answer and event stay null when no such line was printed, which lets BackendDownAtStart
    // check that no event came.
    struct Outcome {
        json answer;  // the command's protocol line
        json event;   // the event line
        std::string logs;
    };

    // decision becomes the argument of the BROWSER command. The process gets a single command, so
    // an event in its output also shows that it did not exit before the sign-in had ended.
    Outcome sign_in(const std::string& decision, const std::string& log_level = "debug") {
        auto env = backend_.client_env();
        env["HOME"] = home_.path().string();
        env["TARNWICK_LOG"] = log_level;
        env["BROWSER"] = test::build_path("tarnwick-test-browser").string() + " " + decision;
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.args = {}, .env = env,
                                    .input = R"({"id":1,"cmd":"start_google_login_via_api","args":{}})" "\n",
                                    .cwd = home_.path()});
        Outcome o;
        o.logs = r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // Standard output carries protocol lines only, also while a browser runs.
            auto j = json::parse(line, nullptr, false);
            // Parsing without exceptions turns a broken line into a discarded value, which is
            // reported here. EXPECT is used because gtest's ASSERT macros cannot return from a
            // function that has a result.
            EXPECT_TRUE(j.is_object()) << line;
            // A line without an event key counts as the answer, and a later line of the same kind
            // replaces an earlier one.
            if (j.contains("event")) o.event = j;
            else o.answer = j;
        }
        // The exit code must be 0 even when the command answers with an error, since
        // BackendDownAtStart passes through here too.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return o;
    }

    // A missing file gives an empty object, so callers can use contains and value before anything
    // was stored.
    json stored() {
        std::ifstream in(home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json");
        return in ? json::parse(in) : json::object();
    }

    test::TempDir home_;
    test::ReferenceBackend backend_;
};

TEST_F(SignInE2E, ContinueSignsInAndStoresTheSession) {
    auto o = sign_in("continue");
    ASSERT_TRUE(o.answer.contains("ok")) << o.answer << o.logs;
    EXPECT_EQ(o.answer["ok"]["success"], true);
    EXPECT_EQ(o.answer["ok"]["message"], "APIサーバー経由で認証URLが開かれました。ブラウザで認証を完了してください。");
    EXPECT_TRUE(o.answer["ok"]["auth_url"].get<std::string>().starts_with("http://127.0.0.1:"));

    ASSERT_EQ(o.event["event"], "auth-success") << o.event << o.logs;
    EXPECT_EQ(o.event["payload"]["message"], "APIサーバー経由でログインが完了しました");
    EXPECT_EQ(o.event["payload"]["user"]["email"], "tester@example.com");
    EXPECT_EQ(o.event["payload"]["user"]["name"], "テスト利用者");

    auto s = stored();
    const auto jwt = s.value("api_jwt_token", "");
    const auto refresh = s.value("google_refresh_token", "");
    const auto verifier = s.value("oauth_code_verifier", "");
    // Two dots separate the three parts of a JWT: header, payload and signature.
    EXPECT_EQ(std::count(jwt.begin(), jwt.end(), '.'), 2) << jwt;
    EXPECT_FALSE(refresh.empty());
    EXPECT_EQ(s["google_user_profile"], o.event["payload"]["user"]);
    // The stored bearer token is the backend's: the record API accepts it.
    auto c = backend_.client();
    auto categories = c->Get(test::ReferenceBackend::record_path("desktop/categories"),
                             {{"Authorization", "Bearer " + jwt}});
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->status, 200);

    EXPECT_NE(o.logs.find("サーバーが正常に停止しました"), std::string::npos) << o.logs;
    // Debug logging never shows a credential.
    for (const auto& secret : {jwt, refresh, verifier, jwt.substr(jwt.rfind('.') + 1)})
        EXPECT_EQ(o.logs.find(secret), std::string::npos) << "leaked into the log";
    // The authorisation code is looked for in both spellings, since %2F is the percent-encoded
    // slash.
    EXPECT_EQ(o.logs.find("code=4/"), std::string::npos);
    EXPECT_EQ(o.logs.find("code=4%2F"), std::string::npos);
}

TEST_F(SignInE2E, CancelAtTheSignInPage) {
    auto o = sign_in("cancel");
    // The answer is ok despite the cancellation, because it reports only that the sign-in page was
    // opened. The outcome follows as an event.
    ASSERT_TRUE(o.answer.contains("ok")) << o.answer << o.logs;
    EXPECT_EQ(o.event, json::parse(R"({"event":"auth-error","payload":{"error":"認証エラー","details":"ユーザーによって認証がキャンセルされました"}})"))
        << o.logs;
    EXPECT_FALSE(stored().contains("api_jwt_token"));
    EXPECT_NE(o.logs.find("サーバーが正常に停止しました"), std::string::npos);
}

TEST_F(SignInE2E, BackendDownAtStart) {
    // The backend object outlives its server: sign_in still asks it for client_env after this
    // stop.
    backend_.stop();
    auto o = sign_in("continue");
    ASSERT_TRUE(o.answer.contains("error")) << o.answer;
    EXPECT_TRUE(o.answer["error"].get<std::string>().starts_with("APIサーバー経由の認証開始に失敗しました: リクエストエラー: "))
        << o.answer;
    // A start that fails is reported by the answer alone, without an auth-error event.
    EXPECT_TRUE(o.event.is_null());
    EXPECT_NE(o.logs.find("APIサーバー経由の認証開始に失敗: "), std::string::npos);
}

// A whole session at the most talkative log level: sign in, renew the JWT, keep a record, read the month,
// log out. No credential may appear in any log line or console print along the way.
TEST_F(SignInE2E, AWholeSessionAtTraceLevelNeverLogsACredential) {
    auto o = sign_in("continue", "trace");
    ASSERT_EQ(o.event["event"], "auth-success") << o.logs;
    // A snapshot from before the refresh, so that both the tokens from the sign-in and those
    // stored afterwards can be searched for.
    const auto after_sign_in = stored();

    auto env = backend_.client_env();
    env["HOME"] = home_.path().string();
    env["TARNWICK_LOG"] = "trace";
    // Each request runs in a new process, so only the files under HOME carry the session on. The
    // log is appended to that of the sign-in. The whole output is parsed as one value, so a second
    // line, such as an event, would fail the check.
    auto run = [&](const json& request) {
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.args = {}, .env = env, .input = request.dump() + "\n", .cwd = home_.path()});
        o.logs += r.err;
        auto answer = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(answer.is_object() && answer.contains("ok")) << request << " -> " << r.out << r.err;
        return answer.is_object() ? answer.value("ok", json()) : json();
    };
    run({{"id", 1}, {"cmd", "refresh_jwt_with_google_token"}, {"args", json::object()}});
    const auto after_refresh = stored();
    auto created = run({{"id", 2},
                        {"cmd", "create_category"},
                        {"args", {{"name", "仕事"}, {"categoryType", "duration"}, {"color", "#336699"}, {"sortOrder", 1}}}});
    // The new category's id comes from the answer and is passed on to record, so these two runs
    // must keep their order.
    const auto category_id = created["category"]["id"];
    run({{"id", 3}, {"cmd", "record"}, {"args", {{"action", "in"}, {"categoryId", category_id}, {"memo", "朝"}}}});
    run({{"id", 4}, {"cmd", "get_record_history"}, {"args", {{"year", 2026}, {"month", 12}}}});
    run({{"id", 6}, {"cmd", "logout"}, {"args", json::object()}});

    std::vector<std::string> secrets;
    for (const auto& s : {after_sign_in, after_refresh})
        for (const char* key : {"api_jwt_token", "google_access_token", "google_refresh_token", "oauth_code_verifier"})
            if (s.contains(key) && s[key].is_string() && !s[key].get<std::string>().empty())
                secrets.push_back(s[key].get<std::string>());
    // Without this floor the loop below would pass on an empty list. A value found in both
    // snapshots counts twice.
    ASSERT_GE(secrets.size(), 3u);
    for (const auto& secret : secrets) {
        EXPECT_EQ(o.logs.find(secret), std::string::npos) << "a credential reached the log";
        // A JWT's signature alone identifies it too.
        if (auto dot = secret.rfind('.'); dot != std::string::npos) {
            EXPECT_EQ(o.logs.find(secret.substr(dot + 1)), std::string::npos) << "a token's signature reached the log";
        }
    }
    EXPECT_EQ(o.logs.find("code=4/"), std::string::npos);
    EXPECT_EQ(o.logs.find("code=4%2F"), std::string::npos);
    // Finding no credential proves little if the detailed lines were not written, so their
    // presence is checked as well.
    EXPECT_NE(o.logs.find("DEBUG"), std::string::npos) << "the run did not show the detailed lines";
}

}  // namespace
}  // namespace tarnwick
