// Reading a JWT's expiry (both readers), and the commands that decide without a network: the Google token
// set's expiry, turning a renewal failure into a re-authentication request, the stored JWT's form, and a
// token set without a refresh token. All on a clock the test sets.
#include <gtest/gtest.h>
#include <sodium.h>

#include "features/token_refresh/commands.hpp"
#include "services/tokens/jwt.hpp"
#include "platform/clock.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::features::token_refresh {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;
using namespace services::tokens;

// Fixed at 09:00:00 UTC because the expiry test below spells out its timestamps against it: 301 s
// later is 09:05:01Z, 90 s earlier is 08:58:30Z. Moving this instant means rewriting those
// strings.
const system_clock::time_point kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + 9h;
const std::int64_t kNowUnix = std::chrono::duration_cast<std::chrono::seconds>(kNow.time_since_epoch()).count();

// Encodes in the unpadded URL-safe alphabet that JWT segments use. The length macro counts the
// terminating NUL that sodium writes, so the buffer has to start one byte longer than the text.
std::string b64url(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Drops sodium's NUL. Two input bytes give three characters plus the NUL, so the size goes
    // from 4 to 3; left in, the NUL would end up inside the token.
    out.resize(out.size() - 1);
    return out;
}
// A token whose payload is exactly `payload`, with a signature nobody can check.
std::string token_with_payload(std::string_view payload) {
    // The payload is encoded as it stands, so a test can pass text that is not JSON or leave out a
    // claim. The last segment is a constant and does not depend on the header or the payload.
    return b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(payload) + ".c2lnbmF0dXJl";
}
// Only the expiry varies. The subject and issue time are filled in because the claims reader
// refuses a token without them, as the malformed cases below show.
std::string jwt_exp(std::int64_t exp) {
    return test::ReferenceBackend::mint_jwt({{"sub", "u1"}, {"email", "a@example.com"}, {"iat", kNowUnix - 10}, {"exp", exp}});
}

TEST(JwtExpiry, BothReadersAgreeOnTheEdgesAndDifferOnlyAtZero) {
    struct Case {
        std::int64_t offset;
        std::int64_t remaining;
        bool claims_expired, payload_expired, soon;
    };
    // The rows sit on both sides of each limit. 301 s is still neither soon nor expired, 300 s is
    // the first value that counts as soon, and 0 s is expired. An expired token is not also
    // reported as expiring soon, and the remaining seconds go negative instead of stopping at 0.
    for (const auto& c : std::vector<Case>{{3600, 3600, false, false, false},
                                           {301, 301, false, false, false},
                                           {300, 300, false, false, true},
                                           {1, 1, false, false, true},
                                           {0, 0, true, true, false},
                                           {-5, -5, true, true, false}}) {
        SCOPED_TRACE(c.offset);
        const auto token = jwt_exp(kNowUnix + c.offset);
        auto lib = jwt_expiry_from_claims(token, kNow);
        // Stops the test before the result is dereferenced. The streamed message is evaluated only
        // when the assertion fails, so error() is not asked of a result that holds a value.
        ASSERT_TRUE(lib) << lib.error();
        EXPECT_EQ(lib->remaining_seconds, c.remaining);
        EXPECT_EQ(lib->expired, c.claims_expired);
        EXPECT_EQ(lib->expiring_soon, c.soon);
        EXPECT_EQ(lib->expires_at, kNow + std::chrono::seconds(c.offset));
        auto manual = jwt_expiry_from_payload(token, kNow);
        ASSERT_TRUE(manual) << manual.error();
        EXPECT_EQ(manual->remaining_seconds, c.remaining);
        EXPECT_EQ(manual->expired, c.payload_expired);
        EXPECT_EQ(manual->expiring_soon, c.soon);
        // The payload reader reports seconds and flags but leaves the expiry instant empty; only
        // the claims reader fills it in.
        EXPECT_FALSE(manual->expires_at);
    }
    // Part of a second already gone: 300.5 s left is 300 whole seconds (renewal due); 0.5 s is expired for
    // the library form.
    EXPECT_EQ(jwt_expiry_from_claims(jwt_exp(kNowUnix + 301), kNow + 500ms)->remaining_seconds, 300);
    EXPECT_TRUE(jwt_expiry_from_claims(jwt_exp(kNowUnix + 1), kNow + 500ms)->expired);
}

TEST(JwtExpiry, MalformedTokensGiveTheirTexts) {
    struct Case {
        std::string token;
        std::string claims_error_prefix;  // the library's own wording follows
        std::string payload_error;        // exact, or a prefix when it ends in ": "
    };
    // Has the subject, email and issue time, so the absent exp is the one thing left for either
    // reader to complain about.
    const std::string no_exp = R"({"sub":"u1","email":"a@example.com","iat":1})";
    // The part count comes from splitting at the dots, so an empty token is one part and not zero.
    // Padding with "=" and characters outside the alphabet both fail at decoding, while text that
    // decodes but is not JSON fails one step later with its own message. An exp that is a string
    // gets the same answer from the payload reader as a missing one.
    for (const auto& c : std::vector<Case>{
             {"", "JWTのデコードに失敗しました: ", "無効なJWT形式です（パート数: 1）"},
             {"a.b", "JWTのデコードに失敗しました: ", "無効なJWT形式です（パート数: 2）"},
             {"a.b.c.d", "JWTのデコードに失敗しました: ", "無効なJWT形式です（パート数: 4）"},
             {"eyJhbGciOiJIUzI1NiJ9.e30=.c2ln", "JWTのデコードに失敗しました: ", "JWTペイロードのデコードに失敗: "},
             {"eyJhbGciOiJIUzI1NiJ9.@@@.c2ln", "JWTのデコードに失敗しました: ", "JWTペイロードのデコードに失敗: "},
             {token_with_payload("not json"), "JWTのデコードに失敗しました: ", "JWTペイロードの解析に失敗: "},
             {token_with_payload(no_exp), "JWTのデコードに失敗しました: Missing required claim: exp", "JWTにexpクレームがありません"},
             {token_with_payload(R"({"sub":"u1","email":"a@example.com","iat":1,"exp":"soon"})"),
              "JWTのデコードに失敗しました: ", "JWTにexpクレームがありません"},
             {token_with_payload(R"({"email":"a@example.com","iat":1,"exp":99999999999})"),
              "JWTのデコードに失敗しました: JSON error: missing field `sub`", ""},
             {token_with_payload(R"({"sub":"u1","email":"a@example.com","exp":99999999999})"),
              "JWTのデコードに失敗しました: JSON error: missing field `iat`", ""},
             {token_with_payload(R"({"sub":"u1","email":"a@example.com","iat":1,"exp":99999999999})"),
              "無効な有効期限タイムスタンプです", ""},
         }) {
        SCOPED_TRACE(c.token);
        auto lib = jwt_expiry_from_claims(c.token, kNow);
        ASSERT_FALSE(lib);
        EXPECT_TRUE(lib.error().starts_with(c.claims_error_prefix)) << lib.error();
        // Where a row gives only the common prefix, this proves that some detail follows it. Sizes
        // are in bytes: the prefix takes 41 in UTF-8, and the timestamp text of the last row,
        // which begins differently, still passes with 48.
        EXPECT_GT(lib.error().size(), std::string_view("JWTのデコードに失敗しました: ").size()) << lib.error();
        // An empty text leaves the payload reader out of the row. That applies to the last three
        // rows, which turn on sub, iat or the range of exp in the claims reader.
        if (c.payload_error.empty()) continue;
        auto manual = jwt_expiry_from_payload(c.token, kNow);
        ASSERT_FALSE(manual);
        // The unbraced else belongs to this if, because gtest's assertion macros are built to be
        // complete statements that do not capture a following else.
        if (c.payload_error.ends_with(": ")) EXPECT_TRUE(manual.error().starts_with(c.payload_error)) << manual.error();
        else EXPECT_EQ(manual.error(), c.payload_error);
    }
    // The manual form wants only exp, and no signature is ever checked.
    EXPECT_EQ(jwt_expiry_from_payload(token_with_payload(R"({"exp":)" + std::to_string(kNowUnix + 60) + "}"), kNow)->remaining_seconds, 60);
    EXPECT_EQ(jwt_expiry_from_claims(token_with_payload(R"({"sub":"u","email":"e","iat":1,"exp":)" +
                                                         std::to_string(kNowUnix + 60) + "}"), kNow)->remaining_seconds, 60);
}

// Runs the real command handlers through a registry, against storage under a temporary HOME that
// each test gets afresh. Tests arrange state through store(), run a command with call(), then look
// at the answer and at what is left in storage.
class TokenCommands : public testing::Test {
protected:
    TokenCommands() : env_({{"HOME", home_.path().string()}}) {
        for (auto& command : commands()) registry_.add(std::move(command));
    }
    bridge::Result call(const std::string& name, Json args = Json::object()) {
        platform::Context ctx{env_, clock_, events_, {}};
        // Both services point at a local port where this fixture starts no server. A command that
        // tries the network therefore comes back with an error, which lets a null or a specific
        // text show that no request was attempted.
        ctx.service_urls = [] { return platform::ServiceUrls{"https://127.0.0.1:9/auth", "https://127.0.0.1:9/record"}; };
        return registry_.call(name, args, ctx);
    }
    // Opened anew on each use, so a check after a command reads what was stored and not a copy
    // held by the test.
    secure_storage::Store store() { return secure_storage::Store::open(env_); }
    // The load result has two layers: whether loading worked, and whether a set was there. A
    // failed load also gives false here.
    bool google_set_stored() {
        auto set = store().load_token_set("google");
        return set && set->has_value();
    }

    // Must stay declared before env_: members are initialised in declaration order, and env_ takes
    // its HOME from this directory's path.
    test::TempDir home_;
    platform::MapEnv env_;
    // No test moves this clock; the cases vary the stored expiry around it instead.
    platform::ManualClock clock_{kNow};
    struct : platform::EventSink {
        void emit(std::string_view, const Json&) override {}
    } events_;
    bridge::Registry registry_;
};

TEST_F(TokenCommands, CheckTokenExpiryAtItsEdges) {
    // With nothing stored the command still succeeds. It reports the clock's own time as the
    // expiry and asks for no refresh, since there is nothing to renew.
    auto none = call("check_token_expiry");
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(none->dump(), R"({"status":"no_token","expires_at":"2025-03-01T09:00:00Z","remaining_seconds":0,"needs_refresh":false})");

    struct Case {
        std::chrono::milliseconds left;
        std::string expected;
    };
    // A refresh is wanted from 300 s downwards and stays wanted after expiry. With 500 ms left,
    // the whole seconds come to 0, which already counts as expired, while the timestamp keeps its
    // fraction.
    for (const auto& c : std::vector<Case>{
             {301s, R"({"status":"valid","expires_at":"2025-03-01T09:05:01Z","remaining_seconds":301,"needs_refresh":false})"},
             {300s, R"({"status":"expiring_soon","expires_at":"2025-03-01T09:05:00Z","remaining_seconds":300,"needs_refresh":true})"},
             {500ms, R"({"status":"expired","expires_at":"2025-03-01T09:00:00.500Z","remaining_seconds":0,"needs_refresh":true})"},
             {-90s, R"({"status":"expired","expires_at":"2025-03-01T08:58:30Z","remaining_seconds":-90,"needs_refresh":true})"}}) {
        ASSERT_TRUE(store().save_token_set("google", {"access", "refresh", kNow + c.left, "Bearer", "openid"}));
        auto r = call("check_token_expiry");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->dump(), c.expected);
    }
}

TEST_F(TokenCommands, RefreshFailureBecomesAReauthenticationRequestAndForgetsTheGoogleSet) {
    struct Case {
        std::string text, type, message;
        Json retry;
    };
    const std::string login_again = "認証に問題が発生しました。再度ログインしてください。";
    // Error type and waiting time are chosen separately, each with its own precedence. The text
    // naming both rate limit and network gets the network type but the rate limit's 300 s, not the
    // network's 30; the one naming expiry and rate limit is token_expired, also with 300 s.
    for (const auto& c : std::vector<Case>{
             {"リフレッシュトークンが無効または期限切れです。", "token_expired", "認証の有効期限が切れました。再度ログインしてください。", nullptr},
             {"期限切れ、レート制限中", "token_expired", "認証の有効期限が切れました。再度ログインしてください。", 300},
             {"ネットワークエラー", "network_error", "ネットワーク接続に問題があります。接続を確認してから再度お試しください。", 30},
             {"レート制限とネットワーク", "network_error", "ネットワーク接続に問題があります。接続を確認してから再度お試しください。", 300},
             {"レート制限", "rate_limit", "一時的にアクセスが制限されています。しばらく待ってから再度お試しください。", 300},
             {"サーバーエラー: 503", "server_error", "サーバーで一時的な問題が発生しています。しばらく待ってから再度お試しください。", 60},
             {"認証に失敗しました。再ログインが必要です。", "auth_failed", login_again, nullptr},
             {"something else", "unknown_error", login_again, nullptr},
         }) {
        SCOPED_TRACE(c.text);
        // Stored again for each row because the call removes it. Without this, the check that the
        // set is gone would pass by itself from the second row on.
        ASSERT_TRUE(store().save_token_set("google", {"access", "refresh", kNow + 1h, "Bearer", "openid"}));
        ASSERT_TRUE(store().set_string("api_jwt_token", "a.b.c"));
        auto r = call("handle_token_refresh_failure", {{"errorMessage", c.text}});
        ASSERT_TRUE(r) << r.error();
        // Filled in the order of the answer's members, because the comparison is between dumped
        // texts.
        Json expected = Json::object();
        expected["requires_reauth"] = true;
        expected["error_type"] = c.type;
        expected["user_message"] = c.message;
        expected["technical_message"] = c.text;
        expected["suggested_action"] = "login";
        expected["retry_after_seconds"] = c.retry;
        EXPECT_EQ(r->dump(), expected.dump());
        // The Google set goes for every kind of failure, passing network trouble included, while
        // the service's own JWT stays.
        EXPECT_FALSE(google_set_stored());
        EXPECT_EQ(*store().get_string("api_jwt_token"), "a.b.c");
    }
}

TEST_F(TokenCommands, GetAccessTokenRemovesOnlyAMalformedToken) {
    EXPECT_EQ(*call("get_access_token"), nullptr);

    ASSERT_TRUE(store().set_string("api_jwt_token", "header.payload"));
    EXPECT_EQ(*call("get_access_token"), nullptr);
    // Null is also the answer when nothing is stored, so only this look into storage shows that
    // the two-part token was removed.
    EXPECT_EQ(*store().get_string("api_jwt_token"), std::nullopt);

    const auto expired = jwt_exp(kNowUnix - 3600);  // its expiry is not this command's business
    ASSERT_TRUE(store().set_string("api_jwt_token", expired));
    EXPECT_EQ(*call("get_access_token"), expired);
    EXPECT_EQ(*store().get_string("api_jwt_token"), expired);
}

TEST_F(TokenCommands, RenewalsWithoutWhatTheyNeedMakeNoRequest) {
    // A Google set without a refresh token is cleared before any request.
    ASSERT_TRUE(store().save_token_set("google", {"access", std::nullopt, kNow + 60s, "Bearer", "openid"}));
    auto r = call("refresh_token");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "リフレッシュトークンが見つかりません。再ログインが必要です。");
    EXPECT_FALSE(google_set_stored());
    // Depends on the call before it: that one cleared the set, so the same command now finds no
    // token at all and gives a different text. The automatic form treats the same empty storage as
    // nothing to do and answers null.
    EXPECT_EQ(call("refresh_token").error(), "更新するトークンが見つかりません");
    EXPECT_EQ(*call("auto_refresh_token"), nullptr);

    EXPECT_EQ(call("refresh_jwt_with_google_token").error(), "リフレッシュトークンが見つかりません。再ログインが必要です。");
    // No stored JWT: nothing to do; one without exp: the check fails with the reader's text.
    EXPECT_EQ(*call("auto_refresh_jwt_if_needed"), nullptr);
    ASSERT_TRUE(store().set_string("api_jwt_token", token_with_payload(R"({"sub":"u","email":"e","iat":1})")));
    // The text is built in layers: the command's own prefix, then the claims reader's, then the
    // library's wording.
    EXPECT_EQ(call("auto_refresh_jwt_if_needed").error(),
              "JWT有効期限チェックに失敗しました: JWTのデコードに失敗しました: Missing required claim: exp");
    // 400 s left: left alone (the unreachable endpoint would fail a renewal).
    ASSERT_TRUE(store().set_string("api_jwt_token", jwt_exp(kNowUnix + 400)));
    EXPECT_EQ(*call("auto_refresh_jwt_if_needed"), nullptr);
}

}  // namespace
}  // namespace tarnwick::features::token_refresh
