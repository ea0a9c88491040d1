// The reference backend's authentication API and Google stand-ins, over real HTTPS.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "https_call.hpp"
#include "support/reference_backend.hpp"

namespace tarnwick::test {
namespace {

constexpr const char* kRedirect = "http://127.0.0.1:8123/callback";

std::map<std::string, std::string> query_of(const std::string& url) {
    std::map<std::string, std::string> out;
    auto q = url.find('?');
    if (q == std::string::npos) return out;
    httplib::Params params;
    httplib::detail::parse_query_text(url.substr(q + 1), params);
    for (const auto& [k, v] : params) out[k] = v;
    return out;
}

json jwt_payload(const std::string& jwt) {
    auto first = jwt.find('.');
    auto second = jwt.find('.', first + 1);
    std::string part = jwt.substr(first + 1, second - first - 1);
    for (auto& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (part.size() % 4) part += '=';
    std::string decoded;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : part) {
        if (c == '=') break;
        buffer = (buffer << 6) | static_cast<unsigned>(std::string_view(
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return json::parse(decoded);
}

// A sign-in that the user confirmed on the page: the code is waiting to be exchanged.
struct Confirmed {
    std::string code;
    std::string state;
    std::string verifier;
    std::string redirect_uri;
    json exchange() const {
        return {{"code", code}, {"state", state}, {"code_verifier", verifier}, {"redirect_uri", redirect_uri}};
    }
};

Answer start(ReferenceBackend& b, const std::string& redirect_uri) {
    return call(b, "POST", ReferenceBackend::auth_path("auth/google/start"), json{{"redirect_uri", redirect_uri}});
}

httplib::Result decide(ReferenceBackend& b, const std::string& state, const std::string& decision) {
    return b.client()->Post("/google/signin", httplib::Params{{"state", state},
                                                              {"name", "Demo User"},
                                                              {"email", "demo@example.com"},
                                                              {"decision", decision}});
}

Confirmed confirm(ReferenceBackend& b, const std::string& redirect_uri = kRedirect) {
    auto started = start(b, redirect_uri);
    EXPECT_EQ(started.status, 200);
    auto state = started.body["state"].get<std::string>();
    auto r = decide(b, state, "continue");
    EXPECT_TRUE(r && r->status == 302);
    auto location = r ? r->get_header_value("Location") : "";
    return {query_of(location)["code"], state, started.body["code_verifier"].get<std::string>(), redirect_uri};
}

Answer redeem(ReferenceBackend& b, const json& body) {
    return call(b, "POST", ReferenceBackend::auth_path("auth/google/callback"), body);
}

class AuthApi : public testing::Test {
protected:
    ReferenceBackend backend;
};

TEST_F(AuthApi, WholeSignInGivesAJwtThatExpiresInTheFuture) {
    auto started = start(backend, kRedirect);
    ASSERT_EQ(started.status, 200) << started.text;
    auto auth_url = started.body["auth_url"].get<std::string>();
    auto state = started.body["state"].get<std::string>();
    auto verifier = started.body["code_verifier"].get<std::string>();
    // A browser that does not trust the test CA opens the page on plain http of the loopback address.
    ASSERT_TRUE(auth_url.starts_with("http://127.0.0.1:")) << auth_url;
    EXPECT_EQ(query_of(auth_url)["state"], state);
    EXPECT_GE(verifier.size(), 43u);
    const auto path_at = auth_url.find("/google/signin");
    ASSERT_NE(path_at, std::string::npos) << auth_url;
    httplib::Client plain(auth_url.substr(0, path_at));
    // Only the sign-in page is there.
    auto api_on_plain = plain.Get("/auth/health");
    ASSERT_TRUE(api_on_plain);
    EXPECT_EQ(api_on_plain->status, 404);

    // The page the browser opens offers the demo user in both languages.
    auto page = plain.Get(auth_url.substr(path_at));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    for (const char* text : {"サインイン", "Sign in", "続行", "Continue", "キャンセル", "Cancel", "demo@example.com"})
        EXPECT_NE(page->body.find(text), std::string::npos) << text;

    auto continued = decide(backend, state, "continue");
    ASSERT_TRUE(continued);
    ASSERT_EQ(continued->status, 302);
    auto location = continued->get_header_value("Location");
    EXPECT_TRUE(location.starts_with(std::string(kRedirect) + "?")) << location;
    auto redirect = query_of(location);
    EXPECT_EQ(redirect["state"], state);
    ASSERT_FALSE(redirect["code"].empty());

    auto tokens = redeem(backend, {{"code", redirect["code"]},
                                     {"state", state},
                                     {"code_verifier", verifier},
                                     {"redirect_uri", kRedirect}});
    ASSERT_EQ(tokens.status, 200) << tokens.text;
    EXPECT_EQ(tokens.body["token_type"], "Bearer");
    EXPECT_EQ(tokens.body["expires_in"], 3600);
    EXPECT_TRUE(tokens.body["refresh_token"].is_string());
    const auto& user = tokens.body["user"];
    EXPECT_EQ(user["email"], "demo@example.com");
    EXPECT_EQ(user["name"], "Demo User");
    EXPECT_EQ(user["verified_email"], true);
    EXPECT_TRUE(user["id"].is_string());

    auto payload = jwt_payload(tokens.body["access_token"].get<std::string>());
    auto now = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_EQ(payload["sub"], user["id"]);
    EXPECT_EQ(payload["email"], "demo@example.com");
    EXPECT_EQ(payload["name"], "Demo User");
    EXPECT_LE(payload["iat"].get<std::int64_t>(), now + 5);
    EXPECT_GT(payload["exp"].get<std::int64_t>(), now);
    EXPECT_EQ(payload["exp"].get<std::int64_t>() - payload["iat"].get<std::int64_t>(), 3600);
}

struct RefusedExchange {
    std::string name;
    // Prepares whatever the case needs and returns the exchange body to send.
    std::function<json(ReferenceBackend&, const Confirmed&)> body;
    std::string error = "invalid_grant";
    friend void PrintTo(const RefusedExchange& c, std::ostream* os) { *os << c.name; }
};

class RefusedExchanges : public testing::TestWithParam<RefusedExchange> {
protected:
    ReferenceBackend backend;
};

TEST_P(RefusedExchanges, AnswerAnOAuthError) {
    auto confirmed = confirm(backend);
    auto answer = redeem(backend, GetParam().body(backend, confirmed));
    EXPECT_EQ(answer.status, 400) << answer.text;
    EXPECT_EQ(answer.body["error"], GetParam().error);
    EXPECT_FALSE(answer.body.contains("access_token"));
}

json with(json body, const char* key, json value) {
    body[key] = std::move(value);
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedExchanges,
    testing::Values(
        RefusedExchange{"reused_code",
                        [](ReferenceBackend& b, const Confirmed& c) {
                            EXPECT_EQ(redeem(b, c.exchange()).status, 200);
                            return c.exchange();
                        }},
        RefusedExchange{"wrong_verifier",
                        [](ReferenceBackend&, const Confirmed& c) {
                            return with(c.exchange(), "code_verifier", std::string(43, 'A'));
                        }},
        RefusedExchange{"verifier_of_another_sign_in",
                        [](ReferenceBackend& b, const Confirmed& c) {
                            return with(c.exchange(), "code_verifier", confirm(b).verifier);
                        }},
        // A code presented with a wrong verifier may have been stolen: it is burnt, the right one fails too.
        RefusedExchange{"code_burnt_by_a_wrong_verifier",
                        [](ReferenceBackend& b, const Confirmed& c) {
                            EXPECT_EQ(redeem(b, with(c.exchange(), "code_verifier", std::string(43, 'A'))).status, 400);
                            return c.exchange();
                        }},
        RefusedExchange{"wrong_state",
                        [](ReferenceBackend& b, const Confirmed& c) {
                            return with(c.exchange(), "state", confirm(b).state);
                        }},
        RefusedExchange{"other_redirect_uri",
                        [](ReferenceBackend&, const Confirmed& c) {
                            return with(c.exchange(), "redirect_uri", "http://127.0.0.1:8124/callback");
                        }},
        RefusedExchange{"unknown_code",
                        [](ReferenceBackend&, const Confirmed& c) { return with(c.exchange(), "code", "4/unknown"); }},
        RefusedExchange{"code_older_than_ten_minutes",
                        [](ReferenceBackend& b, const Confirmed& c) {
                            b.advance_clock(std::chrono::seconds(601));
                            return c.exchange();
                        }},
        RefusedExchange{"missing_verifier",
                        [](ReferenceBackend&, const Confirmed& c) {
                            auto body = c.exchange();
                            body.erase("code_verifier");
                            return body;
                        },
                        "invalid_request"}),
    [](const auto& p) { return p.param.name; });

TEST_F(AuthApi, CancelRedirectsWithAccessDeniedAndEndsTheRequest) {
    auto started = start(backend, kRedirect);
    auto state = started.body["state"].get<std::string>();
    auto cancelled = decide(backend, state, "cancel");
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 302);
    auto location = cancelled->get_header_value("Location");
    EXPECT_TRUE(location.starts_with(std::string(kRedirect) + "?")) << location;
    auto q = query_of(location);
    EXPECT_EQ(q["error"], "access_denied");
    EXPECT_EQ(q["state"], state);
    EXPECT_FALSE(q.contains("code"));

    auto again = decide(backend, state, "continue");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 400);
    EXPECT_FALSE(again->has_header("Location"));
}

// Whoever reaches the page is signed in as the address typed, so it grants only the demo user and the
// accounts the backend was started with (--account); any other address gets the form again, with the
// request still open.
TEST(SignInAccounts, OnlyTheAccountsTheBackendWasStartedWith) {
    ReferenceBackend bare({.accounts = {}});
    ReferenceBackend told({.accounts = {"Tester@Example.com"}});
    struct Case {
        std::string name;
        ReferenceBackend* backend;
        std::string email;
        int status;
    };
    const std::vector<Case> cases = {
        {"demo_always", &bare, "demo@example.com", 302},
        {"demo_in_capitals", &bare, "DEMO@example.COM", 302},
        {"not_told", &bare, "tester@example.com", 403},
        {"told", &told, "tester@example.com", 302},
        {"told_other_case", &told, "TESTER@example.com", 302},
        {"stranger", &told, "stranger@example.com", 403},
        {"told_as_a_prefix", &told, "tester@example.com.evil", 403},
    };
    for (const auto& c : cases) {
        auto state = start(*c.backend, kRedirect).body["state"].get<std::string>();
        auto form = c.backend->client()->Post(
            "/google/signin", httplib::Params{{"state", state}, {"name", "N"}, {"email", c.email}, {"decision", "continue"}});
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(form->status, c.status) << c.name;
        if (c.status != 403) continue;
        EXPECT_FALSE(form->has_header("Location")) << c.name;
        EXPECT_NE(form->body.find("This account is not enabled on this backend"), std::string::npos) << c.name;
        EXPECT_NE(form->body.find("<form"), std::string::npos) << c.name;
        // Cancelling needs no account, and the request was left open for it.
        auto cancelled = decide(*c.backend, state, "cancel");
        ASSERT_TRUE(cancelled) << c.name;
        EXPECT_EQ(cancelled->status, 302) << c.name;
    }
}

// Anyone who reaches the port may start a sign-in: at most 100 are open at once, and expired ones make room.
TEST_F(AuthApi, OpenSignInsAreCappedAndExpiredOnesRemoved) {
    // The longest redirect URI accepted, as a flood would send.
    const std::string long_uri = "http://127.0.0.1:8123/" + std::string(2048 - 22, 'x');
    auto fill = [&] {
        for (int i = 0; i < 100; ++i) ASSERT_EQ(start(backend, long_uri).status, 200) << i;
        auto refused = start(backend, kRedirect);
        EXPECT_EQ(refused.status, 429) << refused.text;
        EXPECT_EQ(refused.body["error"], "temporarily_unavailable");
        auto retry = refused.headers.find("Retry-After");
        ASSERT_NE(retry, refused.headers.end());
        EXPECT_GE(std::stoi(retry->second), 1);
        EXPECT_LE(std::stoi(retry->second), 600);
    };
    fill();
    backend.advance_clock(std::chrono::seconds(601));
    fill();
}

struct RedirectCase {
    std::string name;
    std::string uri;
    bool accepted;
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

class RedirectUris : public testing::TestWithParam<RedirectCase> {
protected:
    ReferenceBackend backend;
};

// The browser is only ever sent back to a loopback callback of the desktop app.
TEST_P(RedirectUris, OnlyLoopbackAddressesAreAccepted) {
    auto started = start(backend, GetParam().uri);
    if (!GetParam().accepted) {
        EXPECT_EQ(started.status, 400);
        EXPECT_EQ(started.body["error"], "invalid_request");
        return;
    }
    ASSERT_EQ(started.status, 200) << started.text;
    auto r = decide(backend, started.body["state"].get<std::string>(), "continue");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->get_header_value("Location").starts_with(GetParam().uri)) << r->get_header_value("Location");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedirectUris,
    testing::Values(RedirectCase{"ipv4_loopback", "http://127.0.0.1:8000/callback", true},
                    RedirectCase{"localhost_with_query", "http://localhost:65535/cb?x=1", true},
                    RedirectCase{"https_scheme", "https://127.0.0.1:8000/callback", false},
                    RedirectCase{"other_host", "http://example.com:8000/callback", false},
                    RedirectCase{"loopback_lookalike", "http://127.0.0.1.example.com:8000/callback", false},
                    RedirectCase{"userinfo_trick", "http://127.0.0.1:8000@example.com/callback", false},
                    RedirectCase{"no_port", "http://127.0.0.1/callback", false},
                    RedirectCase{"port_zero", "http://127.0.0.1:0/callback", false},
                    RedirectCase{"no_path", "http://127.0.0.1:8000", false},
                    RedirectCase{"fragment", "http://127.0.0.1:8000/callback#x", false},
                    RedirectCase{"script", "javascript:alert(1)", false}),
    [](const auto& p) { return p.param.name; });

TEST_F(AuthApi, SignInPageRefusesUnknownStatesAndAlteredRedirects) {
    auto started = start(backend, kRedirect);
    auto auth_url = started.body["auth_url"].get<std::string>();
    auto state = started.body["state"].get<std::string>();
    auto c = backend.client();
    for (const std::string& path :
         {std::string("/google/signin?state=unknown"),
          "/google/signin?state=" + state + "&redirect_uri=http%3A%2F%2F127.0.0.1%3A9999%2Fcallback"}) {
        auto page = c->Get(path);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 400) << path;
        EXPECT_FALSE(page->has_header("Location"));
    }
    // An invalid e-mail address shows the form again instead of redirecting.
    auto bad = c->Post("/google/signin", httplib::Params{{"state", state}, {"name", "A"}, {"email", "not-an-address"},
                                                         {"decision", "continue"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_FALSE(bad->has_header("Location"));
    EXPECT_EQ(decide(backend, state, "continue")->status, 302);
}

TEST_F(AuthApi, GoogleTokenEndpointAndPeopleApi) {
    auto signed_in = backend.sign_in("Demo User", "demo@example.com");
    auto access_token = backend.google_access_token(signed_in.google_refresh_token);
    EXPECT_TRUE(access_token.starts_with("ya29."));

    auto c = backend.client();
    httplib::Headers auth{{"Authorization", "Bearer " + access_token}};
    auto me = c->Get("/google/v1/people/me?personFields=names,emailAddresses,photos,locales", auth);
    ASSERT_TRUE(me);
    ASSERT_EQ(me->status, 200) << me->body;
    auto person = json::parse(me->body);
    EXPECT_EQ(person["resourceName"], "people/" + signed_in.user["id"].get<std::string>());
    EXPECT_EQ(person["names"][0]["displayName"], "Demo User");
    EXPECT_EQ(person["emailAddresses"][0]["value"], "demo@example.com");
    EXPECT_EQ(person["emailAddresses"][0]["metadata"]["verified"], true);
    EXPECT_TRUE(person["photos"][0]["url"].is_string());
    EXPECT_EQ(person["locales"][0]["value"], "ja");

    // The backend JWT is not a Google access token.
    auto with_jwt = c->Get("/google/v1/people/me?personFields=names",
                           httplib::Headers{{"Authorization", "Bearer " + signed_in.jwt}});
    EXPECT_EQ(with_jwt->status, 401);

    // Google access tokens expire after an hour.
    backend.advance_clock(std::chrono::seconds(3601));
    EXPECT_EQ(c->Get("/google/v1/people/me?personFields=names", auth)->status, 401);
}

struct TokenGrantCase {
    std::string name;
    std::function<httplib::Params(ReferenceBackend&, const std::string& refresh_token)> form;
    int status;
    std::string error;
    friend void PrintTo(const TokenGrantCase& c, std::ostream* os) { *os << c.name; }
};

class TokenGrants : public testing::TestWithParam<TokenGrantCase> {
protected:
    ReferenceBackend backend;
};

TEST_P(TokenGrants, Answer) {
    auto refresh_token = backend.sign_in().google_refresh_token;
    auto r = backend.client()->Post("/google/token", GetParam().form(backend, refresh_token));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, GetParam().status) << r->body;
    auto body = json::parse(r->body);
    if (GetParam().error.empty()) {
        EXPECT_TRUE(body["access_token"].is_string());
        EXPECT_TRUE(body["expires_in"].is_number_integer());
        EXPECT_EQ(body["token_type"], "Bearer");
    } else {
        EXPECT_EQ(body["error"], GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TokenGrants,
    testing::Values(
        TokenGrantCase{"refresh_with_empty_client_id",
                       [](ReferenceBackend&, const std::string& token) {
                           return httplib::Params{{"client_id", ""}, {"refresh_token", token}, {"grant_type", "refresh_token"}};
                       },
                       200, ""},
        TokenGrantCase{"unknown_refresh_token",
                       [](ReferenceBackend&, const std::string&) {
                           return httplib::Params{{"refresh_token", "1//unknown"}, {"grant_type", "refresh_token"}};
                       },
                       400, "invalid_grant"},
        TokenGrantCase{"revoked_refresh_token",
                       [](ReferenceBackend& b, const std::string& token) {
                           EXPECT_EQ(b.client()->Post("/google/revoke", httplib::Params{{"token", token}})->status, 200);
                           return httplib::Params{{"refresh_token", token}, {"grant_type", "refresh_token"}};
                       },
                       400, "invalid_grant"},
        TokenGrantCase{"other_grant_type",
                       [](ReferenceBackend&, const std::string& token) {
                           return httplib::Params{{"refresh_token", token}, {"grant_type", "authorization_code"}};
                       },
                       400, "unsupported_grant_type"},
        TokenGrantCase{"no_refresh_token",
                       [](ReferenceBackend&, const std::string&) {
                           return httplib::Params{{"grant_type", "refresh_token"}};
                       },
                       400, "invalid_request"}),
    [](const auto& p) { return p.param.name; });

TEST_F(AuthApi, GoogleAccessTokenBuysANewJwtAndReachesTheAccountRoutes) {
    auto signed_in = backend.sign_in();
    auto google = backend.google_access_token(signed_in.google_refresh_token);
    auto id = signed_in.user["id"].get<std::string>();

    auto refreshed = call(backend, "POST", ReferenceBackend::auth_path("auth/google/refresh"), json::object(), google);
    ASSERT_EQ(refreshed.status, 200) << refreshed.text;
    EXPECT_EQ(jwt_payload(refreshed.body["access_token"].get<std::string>())["sub"], id);
    EXPECT_EQ(refreshed.body["user"]["id"], id);

    EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path("api/v1/auth/verify"), json::object(), google).status, 200);

    json profile = {{"id", id},          {"email", "demo@example.com"}, {"name", "新しい名前"},
                    {"picture", nullptr}, {"verified_email", true},     {"locale", nullptr},
                    {"updated_at", "2025-03-01T00:00:00+00:00"}};
    EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path("api/v1/users"), profile, google).status, 200);
    auto read = call(backend, "GET", ReferenceBackend::auth_path("api/v1/users/" + id), std::nullopt, google);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body["name"], "新しい名前");
    EXPECT_TRUE(read.body["picture"].is_null());

    json event = {{"user_id", id},
                  {"event_type", "login_success"},
                  {"timestamp", "2025-03-01T00:00:00.5+00:00"},
                  {"client_info", {{"platform", "macos"}, {"version", "1.0.0"}}}};
    EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path("api/v1/events"), event, google).status, 201);

    auto synced = call(backend, "POST", ReferenceBackend::auth_path("api/v1/sync"), json::object(), google);
    ASSERT_EQ(synced.status, 200);
    EXPECT_EQ(synced.body["success"], true);
    EXPECT_EQ(synced.body["synced_records"], 0);
    EXPECT_EQ(synced.body["failed_records"], 0);
    EXPECT_TRUE(synced.body["message"].is_string());
}

TEST_F(AuthApi, AccountRoutesKeepUsersApart) {
    auto me = backend.sign_in("Me", "me@example.com");
    auto other = backend.sign_in("Other", "other@example.com");
    auto google = backend.google_access_token(me.google_refresh_token);
    auto other_id = other.user["id"].get<std::string>();

    EXPECT_EQ(call(backend, "GET", ReferenceBackend::auth_path("api/v1/users/" + other_id), std::nullopt, google).status,
              404);
    json profile = {{"id", other_id}, {"email", "x@example.com"}, {"name", "X"}};
    EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path("api/v1/users"), profile, google).status, 403);
    json event = {{"user_id", other_id}, {"event_type", "logout"}, {"timestamp", "2025-03-01T00:00:00+00:00"}};
    EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path("api/v1/events"), event, google).status, 403);
}

TEST_F(AuthApi, BearerRoutesRefuseMissingAndForeignTokens) {
    auto jwt = backend.jwt();  // a backend JWT is not what these routes take
    for (const std::string path : {"auth/google/refresh", "api/v1/auth/verify", "api/v1/users", "api/v1/events",
                                   "api/v1/sync"}) {
        EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path(path), json::object()).status, 401) << path;
        EXPECT_EQ(call(backend, "POST", ReferenceBackend::auth_path(path), json::object(), jwt).status, 401) << path;
    }
}

TEST_F(AuthApi, HealthAnswersWithOrWithoutATrailingSlashOnTheBase) {
    auto c = backend.client();
    EXPECT_EQ(c->Get("/auth/health")->status, 200);
    EXPECT_EQ(c->Get("/auth//health")->status, 200);
}

}  // namespace
}  // namespace tarnwick::test
