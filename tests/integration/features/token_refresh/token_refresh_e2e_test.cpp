// Renewing the backend's bearer token end to end: tarnwick-bridge (one process per call) against the
// reference backend, which plays both the authentication API and Google's token endpoint, with a signed-in
// user's Google refresh token and a bearer token in the token store.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The "exp" of a JWT, read the way a test may: without any of the code under test.
std::int64_t exp_of(const std::string& jwt) {
    auto first = jwt.find('.'), second = jwt.find('.', first + 1);
    const std::string part = jwt.substr(first + 1, second - first - 1);
    std::string decoded(part.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), part.data(), part.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return 0;
    decoded.resize(length);
    return json::parse(decoded)["exp"].get<std::int64_t>();
}

class TokenRefresh : public testing::Test {
protected:
    TokenRefresh() : user_(backend_.sign_in("テスト太郎", "taro@example.com")) {}

    // A bearer token of the signed-in user that expires `seconds` from now.
    std::string jwt_expiring_in(std::int64_t seconds) {
        const auto now = unix_now();
        return test::ReferenceBackend::mint_jwt(
            {{"sub", user_.user["id"]}, {"email", "taro@example.com"}, {"name", "テスト太郎"}, {"iat", now - 3000}, {"exp", now + seconds}});
    }

    void store(const json& keys) {
        auto dir = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "tarnwick-secure.json") << keys.dump(2);
    }
    json stored() {
        std::ifstream in(home_.path() / "Library/Application Support/com.brovane.tarnwick/tarnwick-secure.json");
        return json::parse(in);
    }

    // {"ok": …} or {"error": …} as the bridge answered.
    json call(const std::string& cmd) {
        auto env = backend_.client_env();
        env["HOME"] = home_.path().string();
        env["TARNWICK_LOG"] = "debug";
        auto r = test::run_process(test::build_path("tarnwick-bridge"),
                                   {.args = {}, .env = env,
                                    .input = json({{"id", 1}, {"cmd", cmd}, {"args", json::object()}}).dump() + "\n",
                                    .cwd = home_.path()});
        logs_ += r.err;
        auto answer = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(answer.is_object()) << cmd << ": " << r.out;
        return answer;
    }

    // No credential of any kind, nor Google's access tokens ("ya29."), in what the bridge logged.
    void expect_no_token_logged(const std::vector<std::string>& tokens) {
        EXPECT_FALSE(logs_.empty());
        for (const auto& t : tokens) EXPECT_EQ(logs_.find(t), std::string::npos) << "token in the log";
        EXPECT_EQ(logs_.find("ya29."), std::string::npos) << "Google access token in the log";
    }

    test::TempDir home_;
    test::ReferenceBackend backend_;
    test::SignedInUser user_;
    std::string logs_;
};

TEST_F(TokenRefresh, RenewsTheJwtThroughGoogleAndStoresItAndTheProfile) {
    const auto old_jwt = jwt_expiring_in(3000);
    store({{"api_jwt_token", old_jwt}, {"google_refresh_token", user_.google_refresh_token}});

    auto answer = call("refresh_jwt_with_google_token");
    ASSERT_TRUE(answer.contains("ok")) << answer;
    const auto& r = answer["ok"];
    std::vector<std::string> members;
    for (const auto& [k, v] : r.items()) members.push_back(k);
    EXPECT_EQ(members, (std::vector<std::string>{"access_token", "refresh_token", "expires_in", "token_type", "scope"}));
    EXPECT_EQ(r["refresh_token"], nullptr);  // the backend's refresh answer carries none
    EXPECT_EQ(r["expires_in"], 3599);        // Google's lifetime, not the JWT's
    EXPECT_EQ(r["token_type"], "Bearer");
    EXPECT_EQ(r["scope"], "openid email profile");

    const auto keys = stored();
    const std::string new_jwt = r["access_token"];
    EXPECT_NE(new_jwt, old_jwt);
    EXPECT_EQ(keys["api_jwt_token"], new_jwt);
    EXPECT_NEAR(static_cast<double>(exp_of(new_jwt) - unix_now()), 3600.0, 60.0);
    EXPECT_EQ(keys["google_refresh_token"], user_.google_refresh_token);
    EXPECT_EQ(keys["google_user_profile"]["email"], "taro@example.com");
    EXPECT_EQ(keys["google_user_profile"]["name"], "テスト太郎");

    // The renewed JWT is one the record API takes.
    EXPECT_TRUE(call("get_work_status").contains("ok"));
    expect_no_token_logged({old_jwt, new_jwt, user_.google_refresh_token});
}

TEST_F(TokenRefresh, GoogleRefusingTheRefreshTokenRemovesBothOnlyFor400And401) {
    const std::string token_route = backend_.google_token_url().substr(backend_.origin().size());
    const auto jwt = jwt_expiring_in(3000);
    struct Case {
        int status;
        std::string error;
        bool removed;
    };
    for (const auto& c : std::vector<Case>{
             {400, "リフレッシュトークンが無効または期限切れです。再ログインが必要です。", true},
             {401, "リフレッシュトークンが無効または期限切れです。再ログインが必要です。", true},
             {403, R"(トークン更新に失敗しました (403 Forbidden): {"error":"access_denied"})", false}}) {
        SCOPED_TRACE(c.status);
        store({{"api_jwt_token", jwt}, {"google_refresh_token", user_.google_refresh_token}, {"keep", "x"}});
        backend_.inject_fault(test::BackendFault::status_answer(token_route, c.status, R"({"error":"access_denied"})"));
        auto answer = call("refresh_jwt_with_google_token");
        EXPECT_EQ(answer["error"], c.error) << answer;
        const auto keys = stored();
        EXPECT_EQ(keys.contains("api_jwt_token"), !c.removed) << keys;
        EXPECT_EQ(keys.contains("google_refresh_token"), !c.removed);
        EXPECT_EQ(keys["keep"], "x");
    }
    expect_no_token_logged({jwt, user_.google_refresh_token});
}

TEST_F(TokenRefresh, AutomaticRenewalOnlyWithin300Seconds) {
    // 400 seconds left: left alone, no request made.
    const auto lasting = jwt_expiring_in(400);
    store({{"api_jwt_token", lasting}, {"google_refresh_token", user_.google_refresh_token}});
    const std::string token_route = backend_.google_token_url().substr(backend_.origin().size());
    backend_.inject_fault(test::BackendFault::status_answer(token_route, 500));  // would fail a renewal
    auto answer = call("auto_refresh_jwt_if_needed");
    EXPECT_EQ(answer["ok"], nullptr) << answer;
    EXPECT_EQ(stored()["api_jwt_token"], lasting);
    EXPECT_NE(logs_.find("更新不要"), std::string::npos);  // the debug line
    backend_.clear_faults();

    // 200 seconds left: renewed.
    const auto expiring = jwt_expiring_in(200);
    store({{"api_jwt_token", expiring}, {"google_refresh_token", user_.google_refresh_token}});
    answer = call("auto_refresh_jwt_if_needed");
    ASSERT_TRUE(answer.contains("ok") && answer["ok"].is_object()) << answer;
    const std::string renewed = answer["ok"]["access_token"];
    EXPECT_EQ(stored()["api_jwt_token"], renewed);
    EXPECT_GT(exp_of(renewed) - unix_now(), 3000);

    // No stored JWT: null.
    store({{"google_refresh_token", user_.google_refresh_token}});
    EXPECT_EQ(call("auto_refresh_jwt_if_needed")["ok"], nullptr);

    // A renewal that fails is reported with both texts.
    store({{"api_jwt_token", expiring}, {"google_refresh_token", user_.google_refresh_token}});
    backend_.inject_fault(test::BackendFault::status_answer(token_route, 503));
    EXPECT_EQ(call("auto_refresh_jwt_if_needed")["error"],
              "JWTの自動更新に失敗しました: Googleサーバーでエラーが発生しています。しばらく待ってから再試行してください。");
    expect_no_token_logged({lasting, expiring, renewed, user_.google_refresh_token});
}

}  // namespace
}  // namespace tarnwick
