// The session commands in process against a real HTTPS peer: the People API read, the user record's path and
// answer, the sign-in status tables and session restore with a JWT expiry reader the test controls.
#include <gtest/gtest.h>

#include <fstream>

#include "features/account/commands.hpp"
#include "features/session/commands.hpp"
#include "shared/time/rfc3339.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Calls the session and account commands in process through one registry, with Google and the
// backend both played by a single TLS peer that records requests. A test writes the store file,
// sets expiry_ and the peer's replies, invokes a command through call(), then checks the answer,
// the store and the requests. Time is a manual clock starting at kNow, and JWT expiry comes from
// expiry_ through an injected reader, so results depend on neither the system clock nor a real
// token. Events are discarded.
struct NoEvents final : platform::EventSink {
    void emit(std::string_view, const json&) override {}
};

// Midnight UTC on a first of March, so one second earlier is already 2025-02-28T23:59:59.
const auto kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1};
// Has all six members in the order the commands write them, with the missing picture as an
// explicit null, because the restore test compares serialized text.
const json kProfile = {{"id", "42"}, {"email", "a@example.com"}, {"name", "A"}, {"picture", nullptr},
                       {"verified_email", true}, {"locale", "ja"}};
// The tests never look inside it: the injected reader checks that it was given exactly this string
// and answers with expiry_.
constexpr const char* kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9.c2ln";

class SessionCommands : public testing::Test {
protected:
    SessionCommands() {
        env_.set("HOME", home_.path().string());
        env_.set("TARNWICK_GOOGLE_PEOPLE_URL", peer_.url("/v1/people/me"));
        env_.set("TARNWICK_GOOGLE_TOKEN_URL", peer_.url("/token"));
        // The reader captures the fixture and looks at expiry_ when it is called, so a test can
        // change the expiry between calls without registering the commands again.
        for (auto& c : features::session::commands_with([this](std::string_view jwt, const platform::Clock&) {
                 ++expiry_reads_;
                 EXPECT_EQ(jwt, kJwt);
                 return expiry_;
             }))
            registry_.add(std::move(c));
        for (auto& c : features::account::commands()) registry_.add(std::move(c));
    }

    std::filesystem::path store_file() const {
        return home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json";
    }
    // Replaces the whole store, so nothing from an earlier case is left over.
    void write_store(const json& content) {
        std::filesystem::create_directories(store_file().parent_path());
        std::ofstream(store_file()) << content.dump(2);
    }
    json stored() const { return json::parse(std::ifstream(store_file())); }
    // A Google token set that expires `left` after kNow.
    static json google_set(std::chrono::seconds left, bool with_refresh = true) {
        // `left` may be negative: -1s gives an expiry of 2025-02-28T23:59:59+00:00. Without a
        // refresh token the key is left out altogether, not set to null.
        json j = {{"google_access_token", "g-access"},
                  {"google_expires_at", rfc3339::format_utc(kNow + left)}};
        if (with_refresh) j["google_refresh_token"] = "g-refresh";
        return j;
    }

    // Builds a new context for each call around the shared environment and clock, so changes to
    // either reach the next call. The CA file lets the client verify the peer's certificate. Both
    // service URLs are the peer's base URL, which is why targets here start with /api/v1 without
    // the /auth prefix of the end-to-end tests.
    std::expected<json, std::string> call(const std::string& name, const json& args = json::object()) {
        platform::Context ctx{env_, clock_, events_, platform::HttpSettings{peer_.ca_file(), 5000ms},
                              [this] { return platform::ServiceUrls{peer_.base_url(), peer_.base_url()}; }};
        return registry_.call(name, args, ctx);
    }

    test::TempDir home_;
    test::TlsPeer peer_;
    platform::MapEnv env_;
    // Stands still unless a test advances it, which makes remaining seconds and timestamps exact.
    platform::ManualClock clock_{kNow};
    NoEvents events_;
    bridge::Registry registry_;
    // By default the JWT is good for another hour; tests that need another outcome assign a new
    // value, including an error for an unreadable JWT.
    std::expected<features::session::JwtExpiry, std::string> expiry_ = features::session::JwtExpiry{.remaining_seconds = 3600, .expired = false, .expiring_soon = false};
    // Lets a test show that a command decided without looking at the JWT.
    int expiry_reads_ = 0;
};

TEST_F(SessionCommands, UserIdIsOnePercentEncodedPathSegment) {
    write_store(google_set(1h));
    // Letters, digits and "-", "_", "~" and "." stay as they are, but ".." is encoded because a
    // dot segment could be resolved away and change the path. Other characters are encoded byte by
    // byte in UTF-8: "名" becomes %E5%90%8D, a space %20 and "%" itself %25.
    const std::pair<std::string, std::string> cases[] = {
        {"107", "/api/v1/users/107"},
        {"a/b", "/api/v1/users/a%2Fb"},
        {"x?admin=1#f", "/api/v1/users/x%3Fadmin%3D1%23f"},
        {"..", "/api/v1/users/%2E%2E"},
        {"a.b~c_d-e", "/api/v1/users/a.b~c_d-e"},
        {"名 前%", "/api/v1/users/%E5%90%8D%20%E5%89%8D%25"},
    };
    // The answers are ignored, since only the request targets matter here.
    for (const auto& [id, target] : cases) (void)call("get_user_from_database", {{"userId", id}});
    auto requests = peer_.requests();
    // Fatal on a mismatch, because the loop below indexes `cases` by request number.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].target, cases[i].second) << cases[i].first;
        EXPECT_EQ(requests[i].header("authorization"), "Bearer g-access");
    }
    // An empty segment would address the collection instead of one user, so it is refused before
    // sending; the unchanged request count below confirms that.
    EXPECT_EQ(call("get_user_from_database", {{"userId", ""}}).error(), "ユーザーIDが指定されていません");
    EXPECT_EQ(peer_.requests().size(), std::size(cases));
}

TEST_F(SessionCommands, UserRecordAnswers) {
    write_store(google_set(1h));
    struct Case {
        std::string body;
        std::string expected;  // the result, or "err:<text>"
    };
    // id, email and name must be strings: a numeric id counts as missing, and so does a null name.
    // The other fields are lenient, so "true" as text gives false and a numeric picture gives
    // null. Unknown members are dropped. An array has no members and fails on the id, the first
    // field checked.
    const Case cases[] = {
        {R"({"id":"1","email":"e","name":"n","picture":"p","verified_email":true,"locale":"ja","extra":1})",
         R"({"id":"1","email":"e","name":"n","picture":"p","verified_email":true,"locale":"ja"})"},
        {R"({"id":"1","email":"e","name":"n","verified_email":"true","picture":3})",
         R"({"id":"1","email":"e","name":"n","picture":null,"verified_email":false,"locale":null})"},
        {R"({"id":"1","email":"e","name":null})", "err:ユーザー名が見つかりません"},
        {R"({"email":"e","name":"n"})", "err:ユーザーIDが見つかりません"},
        {R"({"id":1,"email":"e","name":"n"})", "err:ユーザーIDが見つかりません"},
        {R"({"id":"1","name":"n"})", "err:メールアドレスが見つかりません"},
        {R"([])", "err:ユーザーIDが見つかりません"},
    };
    for (const auto& c : cases) {
        peer_.reply("GET", "/api/v1/users/1", 200, c.body);
        auto r = call("get_user_from_database", {{"userId", "1"}});
        // The "err:" prefix lets one expected string stand for either outcome. Successful answers
        // are compared as text, so nulls and member order count too.
        EXPECT_EQ(r ? r->dump() : "err:" + r.error(), c.expected) << c.body;
    }
}

TEST_F(SessionCommands, SavedUserRecordCarriesNullsAndTheTimeOfSaving) {
    write_store(google_set(1h));
    peer_.reply("POST", "/api/v1/users", 200, "{}");
    json user = {{"id", "42"}, {"email", "a@example.com"}, {"name", "A"}, {"verified_email", false}};
    ASSERT_TRUE(call("save_user_to_database", {{"user", user}}));
    ASSERT_EQ(peer_.requests().size(), 1u);
    // The absent picture and locale are sent as null, and updated_at comes from the manual clock,
    // hence exactly kNow.
    EXPECT_EQ(peer_.requests()[0].body,
              R"({"id":"42","email":"a@example.com","name":"A","picture":null,"verified_email":false,"locale":null,"updated_at":"2025-03-01T00:00:00+00:00"})");
}

TEST_F(SessionCommands, PeopleApiAnswers) {
    // A fragment without its braces, so that each case can append members. The id is the part
    // after "people/", here "77".
    const std::string base = R"("resourceName":"people/77","names":[{"displayName":"Ann"}])";
    struct Case {
        std::string body;
        std::string expected;
    };
    // verified_email is true only for a boolean true, so "yes" gives false, and a locale that is
    // no string gives null. An empty address list and an address without a value have separate
    // errors. A resourceName with another prefix is an invalid format, while an absent one is a
    // missing id.
    const Case cases[] = {
        {"{" + base + R"(,"emailAddresses":[{"value":"ann@x","metadata":{"verified":true}}],"photos":[{"url":"u"}],"locales":[{"value":"ja"}]})",
         R"({"id":"77","email":"ann@x","name":"Ann","picture":"u","verified_email":true,"locale":"ja"})"},
        {"{" + base + R"(,"emailAddresses":[{"value":"ann@x","metadata":{"verified":"yes"}}],"photos":[],"locales":[{"value":1}]})",
         R"({"id":"77","email":"ann@x","name":"Ann","picture":null,"verified_email":false,"locale":null})"},
        {"{" + base + R"(,"emailAddresses":[]})", "err:メールアドレスが見つかりません"},
        {"{" + base + R"(,"emailAddresses":[{"metadata":{}}]})", "err:メールアドレスの値が見つかりません"},
        {R"({"resourceName":"users/77","names":[{"displayName":"Ann"}]})", "err:無効なresourceNameフォーマットです"},
        {R"({"names":[{"displayName":"Ann"}]})", "err:ユーザーIDが見つかりません"},
        {R"({"resourceName":"people/77","names":[]})", "err:ユーザー名が見つかりません"},
        {"not json", "err:ユーザー情報レスポンスの解析に失敗しました: "},
    };
    for (const auto& c : cases) {
        peer_.reply("GET", "/v1/people/me", 200, c.body);
        auto r = call("fetch_user_profile", {{"accessToken", "tok"}});
        auto got = r ? r->dump() : "err:" + r.error();
        // Only as much as the expected text is compared, because the error for "not json" goes on
        // with the parser's own message.
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.body;
    }
    // This test writes no store, so the bearer token can only come from the accessToken argument.
    auto sent = peer_.requests().back();
    EXPECT_EQ(sent.target, "/v1/people/me?personFields=names,emailAddresses,photos,locales");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");

    peer_.reply("GET", "/v1/people/me", 403, "quota");
    // Both the status and the response body end up in the error text.
    EXPECT_EQ(call("fetch_user_profile", {{"accessToken", "tok"}}).error(), "Google People APIエラー (403): quota");
    // A token with a line break would add header lines of its own: it is refused before any request.
    const auto before = peer_.requests().size();
    EXPECT_EQ(call("fetch_user_profile", {{"accessToken", "tok\r\nX-Evil: 1"}}).error().rfind("Google People APIリクエストに失敗しました: ", 0), 0u);
    EXPECT_EQ(peer_.requests().size(), before);
}

TEST_F(SessionCommands, LoginStatusByJwtThenByGoogleToken) {
    using features::session::JwtExpiry;
    struct Case {
        const char* what;
        json store;
        std::expected<JwtExpiry, std::string> expiry;
        const char* status;
    };
    // A stored JWT that is expired or unreadable gives TokenExpired. The Google token decides when
    // there is no JWT: exactly five minutes left already counts as expired here, while a token
    // without an expiry counts as logged in. JwtExpiry{} is a filler in the rows without a JWT.
    const Case cases[] = {
        {"valid JWT", {{"api_jwt_token", kJwt}}, JwtExpiry{.remaining_seconds = 3600, .expired = false, .expiring_soon = false}, "LoggedIn"},
        {"JWT expiring in 100 s", {{"api_jwt_token", kJwt}}, JwtExpiry{.remaining_seconds = 100, .expired = false, .expiring_soon = true}, "LoggedIn"},
        {"expired JWT", {{"api_jwt_token", kJwt}}, JwtExpiry{.remaining_seconds = -5, .expired = true, .expiring_soon = false}, "TokenExpired"},
        {"unreadable JWT", {{"api_jwt_token", kJwt}}, std::unexpected(std::string("bad")), "TokenExpired"},
        {"nothing", json::object(), JwtExpiry{}, "NotLoggedIn"},
        {"fresh Google token", google_set(1h), JwtExpiry{}, "LoggedIn"},
        {"Google token with 5 minutes left", google_set(5min), JwtExpiry{}, "TokenExpired"},
        {"Google token without expiry", {{"google_access_token", "g"}}, JwtExpiry{}, "LoggedIn"},
    };
    for (const auto& c : cases) {
        write_store(c.store);
        expiry_ = c.expiry;
        // An error result never equals a JSON value, so a failed call fails this comparison as
        // well.
        EXPECT_EQ(call("get_login_status"), json(c.status)) << c.what;
    }
}

TEST_F(SessionCommands, DetailedStatusLooksAtTheGoogleTokenSetOnly) {
    struct Case {
        json store;
        std::string expected;
    };
    // A JWT alone counts as not logged in. The warning boundary is inclusive: 300 seconds left
    // gives the near-expiry message, 301 gives none. Unlike get_login_status, this command still
    // reports LoggedIn at 300 seconds. Past expiry the remaining seconds go negative, as in the -1
    // row.
    const Case cases[] = {
        {{{"api_jwt_token", kJwt}},
         R"({"status":"NotLoggedIn","requires_reauth":true,"token_expires_at":null,"remaining_seconds":null,"last_refresh_attempt":null,"error_message":"ログインが必要です。"})"},
        {google_set(-1s),
         R"({"status":"TokenExpired","requires_reauth":true,"token_expires_at":"2025-02-28T23:59:59+00:00","remaining_seconds":-1,"last_refresh_attempt":null,"error_message":"アクセストークンが期限切れです。再ログインが必要です。"})"},
        {google_set(300s),
         R"({"status":"LoggedIn","requires_reauth":false,"token_expires_at":"2025-03-01T00:05:00+00:00","remaining_seconds":300,"last_refresh_attempt":null,"error_message":"トークンの有効期限が近づいています。自動更新を試行します。"})"},
        {google_set(301s),
         R"({"status":"LoggedIn","requires_reauth":false,"token_expires_at":"2025-03-01T00:05:01+00:00","remaining_seconds":301,"last_refresh_attempt":null,"error_message":null})"},
    };
    for (const auto& c : cases) {
        write_store(c.store);
        EXPECT_EQ(call("get_login_status_detailed")->dump(), c.expected);
    }
    // Part of a second left is no whole second: the token counts as expired.
    write_store(google_set(0s));
    // The token expires at kNow and the clock now stands half a second before it, so 0.5 s is left
    // and is reported as 0.
    clock_.advance(-500ms);
    EXPECT_EQ((*call("get_login_status_detailed"))["remaining_seconds"], 0);
}

TEST_F(SessionCommands, RestoreFromCachedProfileAndJwtWithoutAnyRequest) {
    using features::session::JwtExpiry;
    // Neither a JWT with 100 seconds left nor an unreadable one prevents the restore. The second
    // differs from get_login_status, which reports an unreadable JWT as TokenExpired.
    for (auto expiry : {std::expected<JwtExpiry, std::string>(JwtExpiry{.remaining_seconds = 100, .expired = false, .expiring_soon = true}),
                        std::expected<JwtExpiry, std::string>(std::unexpected(std::string("無効なJWT形式です（パート数: 2）")))}) {
        write_store({{"api_jwt_token", kJwt}, {"google_user_profile", kProfile}});
        expiry_ = expiry;
        auto r = call("restore_session");
        EXPECT_EQ(r->dump(), json({{"success", true}, {"requires_login", false}, {"message", "セッションを復元しました。"},
                                   {"user_profile", kProfile}}).dump());
    }
    // Covers both rounds: the restore contacted neither Google nor the backend.
    EXPECT_TRUE(peer_.requests().empty());
}

TEST_F(SessionCommands, RestoreWithoutUsableSessionIsAFailureResult) {
    const std::string failure =
        R"({"success":false,"requires_login":true,"message":"再ログインが必要です: 有効なセッション情報が見つかりません","user_profile":null})";
    // A broken cached profile is removed; no Google token set then means sign in again.
    write_store({{"api_jwt_token", kJwt}, {"google_user_profile", {{"id", "1"}, {"name", "n"}, {"verified_email", true}}},
                 {"other", 1}});
    EXPECT_EQ(call("restore_session")->dump(), failure);
    // Only the broken profile is removed; the JWT and unrelated entries stay, in their order.
    EXPECT_EQ(stored(), json({{"api_jwt_token", kJwt}, {"other", 1}}));
    // The profile is judged before the JWT, so the expiry reader was not called.
    EXPECT_EQ(expiry_reads_, 0);

    // A Google token set without refresh token cannot be renewed.
    write_store(google_set(1h, false));
    // The access token still has an hour left, yet without a refresh token it is not offered to
    // the backend.
    EXPECT_EQ(call("restore_session")->dump(), failure);

    // The backend refusing the exchange.
    write_store(google_set(1h));
    peer_.reply("POST", "/auth/google/refresh", 401, "{}");
    EXPECT_EQ(call("restore_session")->dump(), failure);
    // An answer without a JWT restores nothing and stores nothing.
    peer_.reply("POST", "/auth/google/refresh", 200, R"({"token_type":"Bearer"})");
    EXPECT_EQ(call("restore_session")->dump(), failure);
    // The store was last written from google_set(), which has no JWT, so one found here would have
    // come from the refused or incomplete answer.
    EXPECT_FALSE(stored().contains("api_jwt_token"));
    // Exactly the two exchanges were sent: the first two restores made no request, and a Google
    // token with an hour left was not renewed.
    EXPECT_TRUE(peer_.requests().size() == 2u);
}

TEST_F(SessionCommands, RestoreTradesTheGoogleTokenForANewJwt) {
    // Differs from kJwt, so finding it in the store proves the replacement. The expiry reader
    // would fail the test if it were asked about this one.
    const std::string jwt = "aaa.bbb.ccc";
    // Expired JWT and cached profile; the Google token has an hour left, so it is used as it is.
    json store = google_set(1h);
    store["api_jwt_token"] = kJwt;
    store["google_user_profile"] = kProfile;
    write_store(store);
    // The cached profile is valid, so only this expiry pushes the restore on to the Google
    // exchange.
    expiry_ = features::session::JwtExpiry{.remaining_seconds = -30, .expired = true, .expiring_soon = false};
    peer_.reply("POST", "/auth/google/refresh", 200,
                R"({"access_token":")" + jwt + R"(","user":{"id":"9","email":"b@x","name":"B","verified_email":false}})");
    auto r = call("restore_session");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["success"], true);
    // The user in the answer replaces the cached profile, both in the result and in the store,
    // with its missing picture and locale filled in as null.
    const json fresh = {{"id", "9"}, {"email", "b@x"}, {"name", "B"}, {"picture", nullptr}, {"verified_email", false}, {"locale", nullptr}};
    EXPECT_EQ((*r)["user_profile"], fresh);
    EXPECT_EQ(stored()["api_jwt_token"], jwt);
    EXPECT_EQ(stored()["google_user_profile"], fresh);
    // A single request means that the token endpoint was not used; the exchange carried the stored
    // Google token.
    ASSERT_EQ(peer_.requests().size(), 1u);
    EXPECT_EQ(peer_.requests()[0].header("authorization"), "Bearer g-access");

    // No user in the answer: the cached profile; the Google token, due for renewal, is renewed first.
    store = google_set(60s);
    // This store has a profile but no JWT, so the exchange is still needed. With 60 seconds left
    // the Google token is under the renewal limit.
    store["google_user_profile"] = kProfile;
    write_store(store);
    peer_.reply("POST", "/token", 200, R"({"access_token":"g-new","expires_in":3600,"token_type":"Bearer","scope":"s"})");
    peer_.reply("POST", "/auth/google/refresh", 200, R"({"access_token":")" + jwt + R"("})");
    r = call("restore_session");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["user_profile"], kProfile);
    // The last request is the exchange, and it must carry the renewed token. That works only if
    // the renewal came first.
    EXPECT_EQ(peer_.requests().back().header("authorization"), "Bearer g-new");
    // The renewed token is also saved, so later commands do not start again from the one about to
    // expire.
    EXPECT_EQ(stored()["google_access_token"], "g-new");
}

}  // namespace
}  // namespace tarnwick
