// The account records, the sync, the profile, the backend check and logout, end to end: tarnwick-bridge
// (one process per call, as separate UI calls would be) against the reference backend over HTTPS, with a
// signed-in user's Google token set and session in the token store.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;

// Runs each command as its own tarnwick-bridge process, so only the store file under a temporary
// HOME and the backend carry state from one call to the next. The constructor signs a user in and
// writes a full store; a test that needs another starting point overwrites it with write_store()
// before calling. call() sends one JSON line and splits the answer into result, error and stderr,
// after which tests look at the store through stored() and at the backend's log through
// requests_to(). Restore, further down, adds an expired JWT and a probe that the stored JWT works.
class Session : public testing::Test {
protected:
    // The order matters: the Google access token is obtained with the refresh token from
    // sign_in(), and signed_in() reads both user_ and google_token_.
    Session() {
        user_ = backend_.sign_in("セッション太郎", "session@example.com");
        google_token_ = backend_.google_access_token(user_.google_refresh_token);
        write_store(signed_in());
    }

    // A signed-in user's store: JWT, cached profile and the Google token set (one hour left).
    json signed_in() const {
        // The expiry is a fixed date in 2100, so the token set stays unexpired however long a test
        // runs. offline_mode_info is the one entry that is not a credential; the logout tests rely
        // on it to show what survives.
        return {{"api_jwt_token", user_.jwt},
                {"google_user_profile", user_.user},
                {"google_access_token", google_token_},
                {"google_refresh_token", user_.google_refresh_token},
                {"google_expires_at", "2100-01-01T00:00:00+00:00"},
                {"google_token_type", "Bearer"},
                {"google_scope", "openid email profile"},
                {"offline_mode_info", {{"enabled", true}}}};
    }

    // Must be the path the bridge derives from the HOME that call() sets, because tests seed and
    // inspect the very file the bridge uses.
    std::filesystem::path store_file() const {
        return home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json";
    }
    // Replaces the whole file, so a key missing from `content` is gone afterwards. The temporary
    // stream closes at the end of its statement, which puts the content on disk before the next
    // bridge process starts.
    void write_store(const json& content) {
        std::filesystem::create_directories(store_file().parent_path());
        std::ofstream(store_file()) << content.dump(2);
    }
    // Reads the file anew each time. A missing or malformed file makes parse() throw, which fails
    // the test.
    json stored() const { return json::parse(std::ifstream(store_file())); }

    // A null value with an empty error is a successful call without a result, so tests check
    // `error` to tell it from a failure.
    struct Answer {
        json value;         // the result, or null
        std::string error;  // the error text, or empty
        std::string out;    // standard error of the bridge: logs and console lines
    };
    Answer call(const std::string& cmd, const json& args = json::object()) {
        // HOME is set after the backend's client environment is copied, so the temporary home wins
        // even if that map already has one.
        auto env = backend_.client_env();
        env["HOME"] = home_.path().string();
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.args = {}, .env = env,
                                    .input = json({{"id", 1}, {"cmd", cmd}, {"args", args}}).dump() + "\n",
                                    .cwd = home_.path()});
        // With exceptions off, unparsable output becomes a discarded value. That is not an object,
        // so the next check reports the raw output instead of an exception ending the test.
        auto answer = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(answer.is_object() && (answer.contains("ok") || answer.contains("error"))) << cmd << ": " << r.out;
        // EXPECT does not stop the function, and value() below throws on anything but an object,
        // so this return is needed.
        if (!answer.is_object()) return {json(), "", r.err};
        // value() fills in the absent half: {"ok":null} gives null and "", {"error":"x"} gives
        // null and "x".
        return {answer.value("ok", json()), answer.value("error", std::string()), r.err};
    }
    // Counts substring matches in the log since the backend started. A route prefix therefore
    // counts the requests to all routes below it, and a line with " -> 201" only those answered
    // that way.
    std::size_t requests_to(const std::string& line) const {
        auto log = backend_.log();
        std::size_t n = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    // GoogleTest builds a new fixture for each test, so stores, logs and injected faults do not
    // leak between tests. Members are destroyed in reverse order: the backend goes before the home
    // directory.
    test::TempDir home_;
    test::ReferenceBackend backend_;
    test::SignedInUser user_;
    std::string google_token_;
};

TEST_F(Session, AccountRecordsRoundTripWithTheGoogleTokenAsBearer) {
    const std::string id = user_.user["id"];
    // A profile without picture and locale: both go out as null and come back absent.
    json profile = {{"id", id}, {"email", "renamed@example.com"}, {"name", "改名"}, {"verified_email", true}};
    auto saved = call("save_user_to_database", {{"user", profile}});
    // Fatal on failure, because the read below finds the new name and address only if this save
    // went through.
    ASSERT_EQ(saved.error, "");
    EXPECT_EQ(saved.value, nullptr);

    auto read = call("get_user_from_database", {{"userId", id}});
    ASSERT_EQ(read.error, "");
    // ordered_json compares objects member by member in sequence, so this pins the order of the
    // fields as well as their values.
    EXPECT_EQ(read.value, json({{"id", id}, {"email", "renamed@example.com"}, {"name", "改名"}, {"picture", nullptr},
                                {"verified_email", true}, {"locale", nullptr}}));

    // Another user's record is the backend's 404, passed on as the client's text.
    EXPECT_EQ(call("get_user_from_database", {{"userId", "someone-else"}}).error, "クライアントエラー: 404");
    // Another user's id cannot be written either.
    EXPECT_EQ(call("save_user_to_database", {{"user", {{"id", "x"}, {"email", "e"}, {"name", "n"}, {"verified_email", false}}}}).error,
              "アクセスが拒否されました");
    // rfind(text, 0) == 0 is a starts-with test; the detail after the prefix is left open. This
    // user lacks required fields, so the call fails while its arguments are being read.
    EXPECT_EQ(call("save_user_to_database", {{"user", {{"id", "x"}}}}).error.rfind("invalid args `user`", 0), 0u);

    auto logged = call("log_login_event", {{"userId", id}, {"eventType", "login_success"}});
    EXPECT_EQ(logged.error, "");
    EXPECT_EQ(logged.value, nullptr);
    // The count covers the whole test so far, so it also shows that the saves and reads above
    // created no event.
    EXPECT_EQ(requests_to("POST /auth/api/v1/events -> 201"), 1u);

    auto sync = call("sync_with_api_server");
    EXPECT_EQ(sync.value, json({{"success", true}, {"synced_records", 0}, {"failed_records", 0},
                                {"message", "同期が必要なデータはありません"}}));
    EXPECT_NE(sync.out.find("APIサーバーとの同期が完了しました: 同期が必要なデータはありません"), std::string::npos);
}

TEST_F(Session, SyncAnswersAreReadLenientlyAndAFailedSyncIsAnAnswer) {
    const std::string route = test::ReferenceBackend::auth_path("api/v1/sync");
    struct Case {
        std::string body;
        json expected;
    };
    // Each field falls back on its own when it is missing or of the wrong type: success to false,
    // counts to 0, message to the default text. 4294967301 is 4294967296 + 5 and is expected as 5,
    // so a count keeps its low 32 bits. A body that is no object is treated like {}.
    const Case cases[] = {
        {"{}", {{"success", false}, {"synced_records", 0}, {"failed_records", 0}, {"message", "同期完了"}}},
        {R"({"success":"yes","synced_records":-1,"failed_records":2.5,"message":7})",
         {{"success", false}, {"synced_records", 0}, {"failed_records", 0}, {"message", "同期完了"}}},
        {R"({"success":true,"synced_records":4294967301,"failed_records":3,"message":"ok"})",
         {{"success", true}, {"synced_records", 5}, {"failed_records", 3}, {"message", "ok"}}},
        {R"([1,2])", {{"success", false}, {"synced_records", 0}, {"failed_records", 0}, {"message", "同期完了"}}},
    };
    for (const auto& c : cases) {
        backend_.inject_fault(test::BackendFault::status_answer(route, 200, c.body));
        EXPECT_EQ(call("sync_with_api_server").value, c.expected) << c.body;
    }

    // A failing backend gives a normal result with success false and an empty error. The cause is
    // appended to the message and also logged to stderr.
    backend_.inject_fault(test::BackendFault::status_answer(route, 503, "down"));
    auto failed = call("sync_with_api_server");
    EXPECT_EQ(failed.error, "");
    EXPECT_EQ(failed.value, json({{"success", false}, {"synced_records", 0}, {"failed_records", 0},
                                  {"message", "同期に失敗しました。ローカルキャッシュを使用します: サーバーエラー: 503"}}));
    EXPECT_NE(failed.out.find("APIサーバーとの同期に失敗しました: サーバーエラー: 503"), std::string::npos);

    backend_.stop();
    auto down = call("sync_with_api_server");
    EXPECT_EQ(down.value["success"], false);
    // Only the prefix is compared, because the text after it describes the connection failure and
    // is not fixed.
    EXPECT_EQ(down.value["message"].get<std::string>().rfind("同期に失敗しました。ローカルキャッシュを使用します: リクエストエラー: ", 0), 0u)
        << down.value;
}

// The refresh token and the expiry stay in the store, so this also shows that these commands do
// not obtain a missing access token by renewal.
TEST_F(Session, WithoutAGoogleTokenSetEveryAccountRequestFailsBeforeSending) {
    auto content = signed_in();
    content.erase("google_access_token");
    write_store(content);
    const std::string id = user_.user["id"];
    // Arguments are complete for each command, which leaves the missing token as the only reason
    // to fail.
    for (const auto& [cmd, args] : std::vector<std::pair<std::string, json>>{
             {"save_user_to_database", {{"user", user_.user}}},
             {"get_user_from_database", {{"userId", id}}},
             {"log_login_event", {{"userId", id}, {"eventType", "login_success"}}},
             {"sync_with_api_server", json::object()}})
        EXPECT_EQ(call(cmd, args).error, "アクセストークンが見つかりません") << cmd;
    // The shared prefix covers the users, events and sync routes at once. It counts from the start
    // of the backend, so the fixture's set-up must not use them either.
    EXPECT_EQ(requests_to("/auth/api/v1/"), 0u) << backend_.log();
}

TEST_F(Session, ApiServerCheckWithTheBackendUpDownAndWithoutATokenSet) {
    auto up = call("check_api_server_connectivity").value;
    EXPECT_EQ(up["is_reachable"], true) << up;
    EXPECT_EQ(up["auth_valid"], true);
    EXPECT_EQ(up["base_url"], backend_.auth_url());
    EXPECT_TRUE(up["last_check"].is_string());
    // Null even when the backend answered; the field is present in the reachable and the
    // unreachable result alike.
    EXPECT_EQ(up["response_time_ms"], nullptr);

    // A token the backend does not know is not valid.
    auto content = signed_in();
    content["google_access_token"] = "unknown-token";
    write_store(content);
    EXPECT_EQ(call("check_api_server_connectivity").value["auth_valid"], false);

    // Without a token set nothing is asked.
    content.erase("google_access_token");
    write_store(content);
    // The earlier checks may already have verified a token, so the count is compared with its
    // value here and not with zero.
    const auto verified_before = requests_to("POST /auth/api/v1/auth/verify");
    auto unsigned_in = call("check_api_server_connectivity").value;
    EXPECT_EQ(unsigned_in["is_reachable"], true);
    EXPECT_EQ(unsigned_in["auth_valid"], false);
    EXPECT_EQ(requests_to("POST /auth/api/v1/auth/verify"), verified_before);

    // The full token set is put back so that a false auth_valid below comes from the stopped
    // backend, not from the missing token.
    write_store(signed_in());
    backend_.stop();
    auto down = call("check_api_server_connectivity");
    EXPECT_EQ(down.error, "");
    EXPECT_EQ(down.value["is_reachable"], false);
    EXPECT_EQ(down.value["auth_valid"], false);
    EXPECT_EQ(down.value["response_time_ms"], nullptr);
}

TEST_F(Session, ProfileFromGoogleIsCachedRegisteredAndItsSignInRecorded) {
    // Without a JWT or a cached profile, the profile can come only from Google through the access
    // token.
    write_store({{"google_access_token", google_token_},
                 {"google_expires_at", "2100-01-01T00:00:00+00:00"}});
    auto fetched = call("get_and_save_user_profile");
    ASSERT_EQ(fetched.error, "");
    EXPECT_EQ(fetched.value["id"], user_.user["id"]);
    EXPECT_EQ(fetched.value["email"], "session@example.com");
    EXPECT_EQ(fetched.value["name"], "セッション太郎");
    EXPECT_EQ(stored()["google_user_profile"], fetched.value);
    // One call both registers the user and records the sign-in, each exactly once.
    EXPECT_EQ(requests_to("POST /auth/api/v1/users -> 200"), 1u);
    EXPECT_EQ(requests_to("POST /auth/api/v1/events -> 201"), 1u);
    EXPECT_NE(fetched.out.find("ユーザー情報をAPIサーバー経由でデータベースに保存しました"), std::string::npos);

    // The cache and a direct fetch with the token passed as an argument must agree with the first
    // answer, member order included.
    EXPECT_EQ(call("get_user_profile").value, fetched.value);
    EXPECT_EQ(call("fetch_user_profile", {{"accessToken", google_token_}}).value, fetched.value);
    EXPECT_EQ(call("fetch_user_profile", {{"accessToken", "nope"}}).error.rfind("Google People APIエラー (401): ", 0), 0u);

    // The registration is best-effort: the profile is still answered and cached.
    backend_.inject_fault(test::BackendFault::status_answer(test::ReferenceBackend::auth_path("api/v1/users"), 500));
    auto offline = call("get_and_save_user_profile");
    EXPECT_EQ(offline.value, fetched.value);
    // A failed registration is visible only in the log; the answer itself does not mention it.
    EXPECT_NE(offline.out.find("APIサーバー経由でのユーザー情報保存に失敗しました: サーバーエラー: 500"), std::string::npos);

    // A token set with less than five minutes left is refused before anything is asked.
    write_store({{"google_access_token", google_token_}, {"google_expires_at", "2000-01-01T00:00:00+00:00"}});
    // An expiry in 2000 is past on any real clock, and this store has no refresh token to renew
    // with.
    EXPECT_EQ(call("get_and_save_user_profile").error, "アクセストークンが期限切れです。再ログインしてください。");
}

TEST_F(Session, ABrokenCachedProfileIsAnErrorForTheReader) {
    auto content = signed_in();
    // Only the email makes this profile unreadable: picture and locale are absent too, but those
    // are optional.
    content["google_user_profile"] = {{"id", "1"}, {"name", "no email"}, {"verified_email", true}};
    write_store(content);
    auto broken = call("get_user_profile");
    EXPECT_NE(broken.error, "");
    EXPECT_NE(broken.out.find("❌ ユーザープロフィールの取得に失敗: "), std::string::npos);

    // No cached profile is a null result, unlike one that is present but broken.
    content.erase("google_user_profile");
    write_store(content);
    auto none = call("get_user_profile");
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.value, nullptr);
}

TEST_F(Session, LogoutRecordsItsEventAndForgetsEveryCredential) {
    auto done = call("logout");
    EXPECT_EQ(done.error, "");
    EXPECT_EQ(done.value, nullptr);
    // The event was accepted although the same call clears the store, so it must have gone out
    // with a token that was still usable.
    EXPECT_EQ(requests_to("POST /auth/api/v1/events -> 201"), 1u);
    EXPECT_NE(done.out.find("ログアウトが完了しました。全てのトークンとキャッシュがクリアされました。"), std::string::npos);
    // What is not a credential stays.
    EXPECT_EQ(stored(), json({{"offline_mode_info", {{"enabled", true}}}}));
}

TEST_F(Session, LogoutWithoutAProfileOrWithTheBackendDownStillClearsEverything) {
    auto content = signed_in();
    content.erase("google_user_profile");
    write_store(content);
    EXPECT_EQ(call("logout").error, "");
    // With no cached profile, logout makes no event request at all, not even a failing one.
    EXPECT_EQ(requests_to("/auth/api/v1/events"), 0u);
    EXPECT_EQ(stored(), json({{"offline_mode_info", {{"enabled", true}}}}));

    // The first logout emptied the store, so it is filled again. The event route then answers 500,
    // which must be logged without keeping any credential.
    write_store(signed_in());
    backend_.inject_fault(test::BackendFault::status_answer(test::ReferenceBackend::auth_path("api/v1/events"), 500));
    auto done = call("logout");
    EXPECT_EQ(done.error, "");
    EXPECT_NE(done.out.find("ログアウトイベントの記録に失敗しました: サーバーエラー: 500"), std::string::npos);
    EXPECT_EQ(stored(), json({{"offline_mode_info", {{"enabled", true}}}}));
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// restore_session as the window's first call makes it: the real JWT reader, the real backend.
class Restore : public Session {
protected:
    // exp is 600 seconds after iat and both lie in November 2023, so the token is long expired. It
    // carries the signed-in user's own id and email.
    std::string expired_jwt() const {
        return test::ReferenceBackend::mint_jwt(
            {{"sub", user_.user["id"]}, {"email", user_.user["email"]}, {"iat", 1700000000}, {"exp", 1700000600}});
    }
    // The record API takes the stored JWT.
    bool record_api_accepts_the_stored_jwt() {
        // The error is checked first because a failed call has a null value, on which value()
        // would throw. Both conditions count: the call went through and the record API reported
        // success.
        auto answer = call("get_categories");
        return answer.error.empty() && answer.value.value("success", false);
    }
};

TEST_F(Restore, AfterARestartAValidJwtAndTheCachedProfileAreEnough) {
    backend_.restart();
    auto r = call("restore_session");
    // Compares the serialized text, so member order counts. The profile is copied from the answer
    // itself to leave the other three members to this check; the next line checks the profile.
    EXPECT_EQ(r.value.dump(), json({{"success", true},
                                    {"requires_login", false},
                                    {"message", "セッションを復元しました。"},
                                    {"user_profile", r.value["user_profile"]}})
                                  .dump());
    EXPECT_EQ(nlohmann::json::parse(r.value["user_profile"].dump()), user_.user);  // member order aside
    EXPECT_EQ(requests_to("POST /auth/auth/google/refresh"), 0u);
}

TEST_F(Restore, AnExpiredJwtIsTradedForANewOneWithTheGoogleToken) {
    auto store = signed_in();
    store["api_jwt_token"] = expired_jwt();
    write_store(store);
    auto r = call("restore_session");
    EXPECT_EQ(r.value["success"], true) << r.out;
    EXPECT_EQ(r.value["user_profile"]["email"], "session@example.com");
    // Being different is not enough, so the probe that follows uses the stored JWT in a new
    // process against the record API.
    EXPECT_NE(stored()["api_jwt_token"], store["api_jwt_token"]);
    EXPECT_TRUE(record_api_accepts_the_stored_jwt());
    EXPECT_EQ(r.out.find(google_token_), std::string::npos) << "the Google access token reached a log line";
}

TEST_F(Restore, ABrokenCachedProfileIsRemovedAndTheGooglePathRestores) {
    auto store = signed_in();
    // The JWT in this store is still valid, so the test shows that a JWT without a readable
    // profile does not restore the session by itself.
    store["google_user_profile"] = {{"id", "x"}};  // no email, no name
    write_store(store);
    auto r = call("restore_session");
    EXPECT_NE(r.out.find("プロフィールのデシリアライズに失敗"), std::string::npos) << r.out;
    EXPECT_EQ(r.value["success"], true) << r.out;
    EXPECT_EQ(stored()["google_user_profile"]["email"], "session@example.com");
    EXPECT_TRUE(record_api_accepts_the_stored_jwt());
}

TEST_F(Restore, NothingStoredIsAFailureResultNotAnError) {
    // Writes an empty object, so the store file exists and parses but holds nothing.
    write_store(json::object());
    auto r = call("restore_session");
    EXPECT_EQ(r.value.dump(), json({{"success", false},
                                    {"requires_login", true},
                                    {"message", "再ログインが必要です: 有効なセッション情報が見つかりません"},
                                    {"user_profile", nullptr}})
                                  .dump());
}

}  // namespace
}  // namespace tarnwick
