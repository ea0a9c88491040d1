/*
 * Checks three helpers of the API client on plain strings and parsed JSON: joining a base URL with
 * a path, reading a token refresh answer with defaults for what is missing, and masking
 * credentials in rendered headers and bodies. The first two run from tables of cases, while
 * masking is one test that compares the exact text.
 */
#include <gtest/gtest.h>

#include "shared/api_client/api_client.hpp"
#include "shared/api_client/masking.hpp"

namespace tarnwick::api {
namespace {

struct JoinCase {
    const char* base;
    const char* path;
    const char* url;
    friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.base << " + " << c.path; }
};

class JoinUrlTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinUrlTest, PutsExactlyOneSlashBetween) {
    EXPECT_EQ(join_url(GetParam().base, GetParam().path), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinUrlTest,
                         testing::Values(JoinCase{"https://r.example/", "/desktop/categories", "https://r.example/desktop/categories"},
                                         JoinCase{"https://r.example", "desktop/record", "https://r.example/desktop/record"},
                                         JoinCase{"https://r.example/api///", "//x?y=1", "https://r.example/api/x?y=1"},
                                         JoinCase{"https://r.example", "", "https://r.example/"}));

struct RefreshCase {
    const char* name;
    const char* body;
    RefreshAnswer expected;
    friend void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }
};

class RefreshAnswerTest : public testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshAnswerTest, FillsWhatIsMissing) {
    auto got = read_refresh_answer(Json::parse(GetParam().body));
    const auto& want = GetParam().expected;
    EXPECT_EQ(got.access_token, want.access_token);
    EXPECT_EQ(got.refresh_token, want.refresh_token);
    EXPECT_EQ(got.expires_in, want.expires_in);
    EXPECT_EQ(got.token_type, want.token_type);
    // ASSERT, so that the block below, which looks only at got.user, can dereference want.user
    // too.
    ASSERT_EQ(got.user.has_value(), want.user.has_value());
    if (got.user) {
        EXPECT_EQ(got.user->id, want.user->id);
        EXPECT_EQ(got.user->email, want.user->email);
        EXPECT_EQ(got.user->name, want.user->name);
        EXPECT_EQ(got.user->picture, want.user->picture);
        EXPECT_EQ(got.user->verified_email, want.user->verified_email);
        EXPECT_EQ(got.user->locale, want.user->locale);
    }
}

// A member of the wrong type is treated like a missing one and does not fail the whole answer. The
// number 1 as access_token gives "", and an expires_in of -5 gives 3600 although it is a number.
// Within a user object, id is kept, email and name fall back to "", picture and locale stay
// absent, and verified_email falls back to true, also for the text "no". A user that is not an
// object counts as no user.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshAnswerTest,
    testing::Values(
        RefreshCase{"empty", "{}", {"", std::nullopt, 3600, "Bearer", std::nullopt}},
        RefreshCase{"full",
                    R"({"access_token":"a.b.c","refresh_token":"r","expires_in":60,"token_type":"bearer",
                        "user":{"id":"1","email":"e@x","name":"N","picture":"p","verified_email":false,"locale":"ja"}})",
                    {"a.b.c", "r", 60, "bearer", UserProfile{"1", "e@x", "N", "p", false, "ja"}}},
        RefreshCase{"wrong_types_count_as_absent",
                    R"({"access_token":1,"refresh_token":null,"expires_in":-5,"token_type":[],
                        "user":{"id":"1","verified_email":"no"}})",
                    {"", std::nullopt, 3600, "Bearer", UserProfile{"1", "", "", std::nullopt, true, std::nullopt}}},
        RefreshCase{"user_not_an_object", R"({"access_token":"t","user":"me"})", {"t", std::nullopt, 3600, "Bearer", std::nullopt}}),
    [](const auto& p) { return std::string(p.param.name); });

// Members are masked by name, at any depth and inside arrays, while their neighbours such as
// redirect_uri and keep stay readable. The comparison is on exact text, so it also pins the order
// of the members and the format of the header list.
TEST(Masking, HidesTheAuthorizationValueAndCredentialMembersAtAnyDepth) {
    EXPECT_EQ(render_masked_headers({{"Authorization", "Bearer secret-jwt"}, {"Content-Type", "application/json"}}),
              R"([("Authorization", "***"), ("Content-Type", "application/json")])");
    auto body = Json::parse(R"({"code":"c1","state":"s1","redirect_uri":"http://127.0.0.1:8000/callback",
        "nested":{"access_token":"a1","list":[{"refresh_token":"r1","code_verifier":"v1","keep":1}]}})");
    // The expected text is two raw literals that the compiler joins into one, with no line break
    // between them.
    EXPECT_EQ(render_masked_body(body),
              R"({"code":"***","state":"***","redirect_uri":"http://127.0.0.1:8000/callback",)"
              R"("nested":{"access_token":"***","list":[{"refresh_token":"***","code_verifier":"***","keep":1}]}})");
}

}  // namespace
}  // namespace tarnwick::api
