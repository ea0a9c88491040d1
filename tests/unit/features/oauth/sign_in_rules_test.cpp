// The pure rules of sign-in: which redirects are accepted (single-use states that expire at 660 s), how a
// redirect's query is decoded, which configurations pass validation, and what counts as a JWT.
#include <gtest/gtest.h>

#include "features/oauth/callback_validator.hpp"
#include "features/oauth/commands.hpp"
#include "services/oauth_config/config.hpp"
#include "services/tokens/jwt.hpp"
#include "features/oauth/server.hpp"

namespace tarnwick::features::oauth {
namespace {

using namespace std::chrono_literals;
using services::oauth_config::OAuthConfig;
using services::oauth_config::validate;
using services::tokens::is_jwt_form;

// The error and its description default to absent, which is the form of a successful redirect. An
// absent field and an empty one are different inputs to the validator.
CallbackParams redirect(std::optional<std::string> code, std::optional<std::string> state,
                        std::optional<std::string> error = std::nullopt,
                        std::optional<std::string> description = std::nullopt) {
    return {std::move(code), std::move(state), std::move(error), std::move(description)};
}

class Validator : public testing::Test {
protected:
    Validator() { validator.register_state("S1"); }
    // Must stay ahead of the validator, which is constructed with it. Starting 1000 hours after
    // the epoch leaves room to move the clock back.
    platform::ManualClock clock{std::chrono::system_clock::time_point{} + 1000h};
    CallbackValidator validator{clock};
};

TEST_F(Validator, StateLivesFewerThan660Seconds) {
    // Registered at the same moment as S1, since the clock has not moved. The two can therefore
    // probe both sides of the limit: S1 is accepted at 659 s, S2 refused at 660 s.
    validator.register_state("S2");
    clock.advance(659s);
    EXPECT_TRUE(validator.validate(redirect("c", "S1")).is_valid);
    clock.advance(1s);
    auto expired = validator.validate(redirect("c", "S2"));
    EXPECT_FALSE(expired.is_valid);
    EXPECT_EQ(expired.error_type, CallbackErrorKind::ExpiredState);
    EXPECT_EQ(expired.error_message, "stateパラメータが期限切れです");
    // A refusal for expiry still hands back the code and state that came in, unlike an error
    // redirect.
    EXPECT_EQ(expired.code, "c");
    EXPECT_EQ(expired.state, "S2");
    // Used up by the refusal too.
    EXPECT_EQ(validator.validate(redirect("c", "S2")).error_message, "無効なstateパラメータです");
}

TEST_F(Validator, ClockMovedBackwardsCountsAsFresh) {
    clock.advance(-5min);
    // The state's age is now minus five minutes; a negative age must not be taken for an expired
    // one.
    EXPECT_TRUE(validator.validate(redirect("c", "S1")).is_valid);
}

TEST_F(Validator, SameCallbackTwiceIsAcceptedOnce) {
    auto first = validator.validate(redirect("code-1", "S1"));
    EXPECT_TRUE(first.is_valid);
    EXPECT_EQ(first.code, "code-1");
    EXPECT_EQ(first.state, "S1");
    EXPECT_FALSE(first.error_message);
    // The first acceptance removed the state, so a repeat looks just like a state that was never
    // registered.
    auto second = validator.validate(redirect("code-1", "S1"));
    EXPECT_FALSE(second.is_valid);
    EXPECT_EQ(second.error_type, CallbackErrorKind::InvalidState);
    EXPECT_EQ(second.error_message, "無効なstateパラメータです");
}

TEST_F(Validator, ErrorAnswerLeavesTheStateRegistered) {
    // An error field is judged before the code and state, although both are present and valid
    // here. Neither is handed back, and S1 can still be used afterwards.
    auto denied = validator.validate(redirect("c", "S1", "access_denied"));
    EXPECT_EQ(denied.error_type, CallbackErrorKind::AccessDenied);
    EXPECT_EQ(denied.error_message, "ユーザーによって認証がキャンセルされました");
    EXPECT_FALSE(denied.code);
    EXPECT_FALSE(denied.state);
    EXPECT_TRUE(validator.validate(redirect("c", "S1")).is_valid);
}

struct Outcome {
    std::string name;
    CallbackParams params;
    CallbackErrorKind kind;
    std::string message;
    // What the result must hand back; an absent value and an empty string are told apart.
    std::optional<std::string> code, state;
};

TEST_F(Validator, RefusalsTable) {
    // The rows show the order of the checks: error, then code, then state. An empty error still
    // counts as an error, and a missing description is replaced by a fixed text. With code and
    // state both empty the code is reported, absent in the result, while the state comes back as
    // an empty string. The lookup is case-sensitive, so s1 does not match S1.
    const std::vector<Outcome> cases = {
        {"invalid_request", redirect(std::nullopt, std::nullopt, "invalid_request"), CallbackErrorKind::InvalidRequest,
         "認証リクエストが無効です", std::nullopt, std::nullopt},
        {"other_error", redirect("c", "S1", "server_error", "boom"), CallbackErrorKind::Unknown,
         "OAuth認証エラー: server_error - boom", std::nullopt, std::nullopt},
        {"empty_error", redirect("c", "S1", ""), CallbackErrorKind::Unknown, "OAuth認証エラー:  - 詳細不明",
         std::nullopt, std::nullopt},
        {"code_and_state_empty", redirect("", ""), CallbackErrorKind::MissingCode, "認証コードが含まれていません",
         std::nullopt, ""},
        {"no_code", redirect(std::nullopt, "S1"), CallbackErrorKind::MissingCode, "認証コードが含まれていません",
         std::nullopt, "S1"},
        {"no_state", redirect("c", std::nullopt), CallbackErrorKind::InvalidState, "stateパラメータが含まれていません",
         "c", std::nullopt},
        {"other_case", redirect("c", "s1"), CallbackErrorKind::InvalidState, "無効なstateパラメータです", "c", "s1"},
    };
    // All rows share one validator, so a row that wrongly consumed S1 would make the acceptance
    // after the loop fail.
    for (const auto& c : cases) {
        auto r = validator.validate(c.params);
        EXPECT_FALSE(r.is_valid) << c.name;
        EXPECT_EQ(r.error_type, c.kind) << c.name;
        EXPECT_EQ(r.error_message, c.message) << c.name;
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.state, c.state) << c.name;
    }
    // None of them used up S1.
    EXPECT_TRUE(validator.validate(redirect("c", "S1")).is_valid);
}

TEST(CallbackQuery, DecodesStrictly) {
    // %2F becomes a slash and the plus a space. The unknown scope field is ignored.
    auto p = parse_callback_query("code=4%2Fa+b&state=S&scope=x&error_description=");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->code, "4/a b");
    EXPECT_EQ(p->state, "S");
    EXPECT_FALSE(p->error);
    EXPECT_EQ(p->error_description, "");  // present but empty

    // The first three are broken escapes: non-hex digits, a lone percent sign and a single digit.
    // The last is well-formed escaping, but the bytes FF FE are not valid UTF-8.
    for (const char* bad : {"code=%zz", "code=abc%", "state=%4", "code=%ff%fe"})
        EXPECT_FALSE(parse_callback_query(bad)) << bad;
    EXPECT_EQ(parse_callback_query("code=abc%").error(), "invalid percent-encoding");
    // A repeated field is refused instead of letting the first or last value win.
    EXPECT_EQ(parse_callback_query("state=a&state=b").error(), "duplicate field `state`");
}

// A configuration that passes each rule, with a scope beyond the required ones; the cases below
// break copies of it.
OAuthConfig good_config() {
    return {"123-abc.apps.googleusercontent.com", "https://accounts.example/auth", "https://oauth.example/token",
            "https://api.example", {"openid", "email", "profile", "extra"}, true};
}

TEST(ConfigValidation, RulesInOrder) {
    struct Case {
        std::string name;
        std::function<void(OAuthConfig&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no_client_id", [](auto& c) { c.client_id = ""; c.auth_url = ""; }, "Client IDが設定されていません"},
        {"suffix_other_case", [](auto& c) { c.client_id = "x.APPS.googleusercontent.com"; }, "無効なGoogle OAuth Client ID形式です"},
        {"no_auth_url", [](auto& c) { c.auth_url = ""; c.token_url = ""; }, "認証URLが設定されていません"},
        {"empty_before_https", [](auto& c) { c.token_url = ""; c.auth_url = "http://accounts.example"; }, "トークンURLが設定されていません"},
        {"no_api_base", [](auto& c) { c.api_base_url = ""; c.scopes = {}; }, "API サーバーURLが設定されていません"},
        {"no_scopes", [](auto& c) { c.scopes = {}; c.auth_url = "http://x"; }, "スコープが設定されていません"},
        {"auth_plain", [](auto& c) { c.auth_url = "http://x"; c.token_url = "http://y"; }, "認証URLはHTTPSである必要があります"},
        {"token_plain", [](auto& c) { c.token_url = "HTTPS://y"; }, "トークンURLはHTTPSである必要があります"},
        {"api_plain", [](auto& c) { c.api_base_url = "http://api"; c.scopes = {"openid"}; }, "API サーバーURLはHTTPSである必要があります"},
        {"email_missing", [](auto& c) { c.scopes = {"openid", "profile", "x"}; }, "必須スコープ 'email' が設定されていません"},
        {"openid_first", [](auto& c) { c.scopes = {"email"}; }, "必須スコープ 'openid' が設定されていません"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps one row's damage out of the next.
        auto config = good_config();
        c.change(config);
        auto r = validate(config);
        // Stops the test here on an unexpected pass, because the next line reads an error that
        // would not exist.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.message) << c.name;
    }
    auto any_prefix = good_config();
    // Just the suffix is checked, so an id with nothing in front of it passes.
    any_prefix.client_id = ".apps.googleusercontent.com";
    EXPECT_TRUE(validate(any_prefix));
    EXPECT_TRUE(validate(good_config()));  // test_mode true is fine
}

TEST(JwtForm, ThreeNonEmptyParts) {
    EXPECT_TRUE(is_jwt_form("a.b.c"));
    // The form is all that counts: three parts split by two dots, none of them empty. The parts
    // are not decoded, which is why a.b.c passes above.
    for (const char* not_jwt : {"", "a.b", "a..c", ".b.c", "a.b.", "a.b.c.d", "opaque"}) EXPECT_FALSE(is_jwt_form(not_jwt)) << not_jwt;
}

}  // namespace
}  // namespace tarnwick::features::oauth
