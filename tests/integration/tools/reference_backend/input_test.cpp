// Input the reference backend must not keep: JSON nested deeper than any request needs, and text that is
// not UTF-8. It is refused with the route's usual 400 and never ends the backend; and once something was
// written, the answer always goes out, so that a client never sends the same write twice.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "https_call.hpp"
#include "support/reference_backend.hpp"

namespace tarnwick::test {
namespace {

// Sends the reference backend input it has to refuse, then checks that the answer is a proper
// refusal and that the backend still works. The Inputs fixture starts a backend, signs the demo
// user in and holds the two credentials the requests need. Three tables run on it: bodies nested
// too deep, names posted to the sign-in form, and bytes that are not UTF-8 sent by different
// routes. The last fixture goes round the input checks by writing a bad name straight into the
// database, after the user's row exists, and then reads it back through the API. Answers from
// call, call_text and answer_of have the same shape, so text_at can look into each of them.
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// `depth` arrays, one inside the other.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The string at `at` in an answer, or "" when there is none (also when the answer is not JSON).
std::string text_at(const Answer& a, const std::string& at) {
    // The pointer walks members and array positions: "/names/0/displayName" means names, its first
    // element, then displayName. The order of the tests matters. is_object rules out a null or
    // discarded body, and contains rules out a missing path, which [] on a const value does not
    // tolerate.
    json::json_pointer pointer(at);
    return a.body.is_object() && a.body.contains(pointer) && a.body[pointer].is_string() ? a.body[pointer].get<std::string>()
                                                                                         : "";
}

// Gives requests made directly on the client, such as forms and queries, the same shape as
// call_text does. A request without a response becomes status 0, and a body that is not JSON
// becomes a discarded value instead of an exception.
Answer answer_of(const httplib::Result& r) {
    if (!r) return {};
    return {r->status, r->body, json::parse(r->body, nullptr, false), r->headers};
}

std::map<std::string, std::string> query_of(const std::string& url) {
    std::map<std::string, std::string> out;
    httplib::Params params;
    // Without a '?' the map stays empty, and a caller that looks up "code" gets an empty string.
    // The parser comes from httplib's internal detail namespace, so an httplib upgrade may change
    // it. A key that occurs twice keeps its last value, because the loop overwrites.
    if (auto q = url.find('?'); q != std::string::npos) httplib::detail::parse_query_text(url.substr(q + 1), params);
    for (const auto& [k, v] : params) out[k] = v;
    return out;
}

// A signed-in demo user with both of its credentials.
class Inputs : public testing::Test {
public:
    Inputs() : user(backend.sign_in()), google(backend.google_access_token(user.google_refresh_token)) {}

    std::string user_id() const { return user.user["id"].get<std::string>(); }

    // A sign-in request waiting on its page: start's answer, with its state and code_verifier.
    json start_sign_in() {
        // EXPECT is used because ASSERT cannot return from a function that has a result. After a
        // failed start the caller still gets the body, and reading "state" as a string from it
        // then throws, which also fails the test.
        auto started = call(backend, "POST", ReferenceBackend::auth_path("auth/google/start"),
                            json{{"redirect_uri", ReferenceBackend::kRedirectUri}});
        EXPECT_EQ(started.status, 200) << started.text;
        return started.body;
    }
    // Params are sent percent-encoded, so bytes that are not UTF-8 reach the backend unchanged.
    // The tests look at the 302 and its Location themselves, so the client has to hand back the
    // redirect rather than follow it.
    httplib::Result post_sign_in_form(const std::string& state, const std::string& name, const std::string& email) {
        return backend.client()->Post(
            "/google/signin", httplib::Params{{"state", state}, {"name", name}, {"email", email}, {"decision", "continue"}});
    }

    // The order of these three members matters: C++ initialises them as declared, user is made
    // from backend, and google from user's refresh token. They are public because the lambdas in
    // the Undecodable table use them from outside the class.
    ReferenceBackend backend;
    SignedInUser user;
    std::string google;
};

struct DeepBody {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    std::string name;
    std::string method;
    std::string path;
    bool google_bearer;  // else the record API's JWT (sign-in start takes neither)
    std::string body;    // "{user}": the caller's id; "{deep}": the nested arrays
    // Counts the arrays alone; the objects around them add to the depth. In an event that is two,
    // so 62 arrays make 64 levels and are accepted, while 63 make 65 and are refused. In the other
    // bodies an array in a top-level member has one object around it, so 100 arrays make 101
    // levels.
    std::size_t depth;
    int status;
    // Empty for a body that is accepted, and then the member is not checked. The spelling differs
    // by API: lower case on the auth routes, capitals on the record routes.
    std::string error;  // the "error" member of a refusal
    // Without this GoogleTest would print the parameter as a dump of its bytes.
    friend void PrintTo(const DeepBody& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// beside the one from Inputs.
class DeepBodies : public Inputs, public testing::WithParamInterface<DeepBody> {};

// The parser itself copes with any depth, but copying or writing out a value recurses once per level:
// a value that deep would overflow the stack of the thread serving it, and that ends the whole process.
TEST_P(DeepBodies, AreRefusedAndTheBackendServesOn) {
    const auto& c = GetParam();
    auto body = c.body;
    // Each placeholder is replaced once, at its first occurrence, and a body without it stays as
    // it is.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{user}", user_id()}, {"{deep}", nested(c.depth)}})
        if (auto at = body.find(key); at != std::string::npos) body.replace(at, key.size(), value);
    auto a = call_text(backend, c.method, c.path, body, c.google_bearer ? google : user.jwt);
    EXPECT_EQ(a.status, c.status) << a.text;
    if (!c.error.empty()) {
        EXPECT_EQ(text_at(a, "/error"), c.error) << a.text;
    }
    // A second request shows that the backend outlived the first. Had it ended, this status would
    // be 0, and the log is printed to help find out why.
    EXPECT_EQ(call(backend, "GET", "/auth/health").status, 200) << backend.log();
}

const std::string kEvent = ReferenceBackend::auth_path("api/v1/events");
// {user} stands inside quotes and becomes a string, while {deep} has none, so the arrays become
// the JSON value of platform itself.
const std::string kEventBody =
    R"({"user_id":"{user}","event_type":"login_success","timestamp":"2025-03-01T00:00:00+00:00",)"
    R"("client_info":{"platform":{deep}}})";

INSTANTIATE_TEST_SUITE_P(
    Table, DeepBodies,
    testing::Values(
        DeepBody{"event_client_info_200000_deep", "POST", kEvent, true, kEventBody, 200'000, 400, "invalid_request"},
        // The body and client_info are two of the 64 levels a request may have.
        DeepBody{"event_of_64_levels", "POST", kEvent, true, kEventBody, 62, 201, ""},
        DeepBody{"event_of_65_levels", "POST", kEvent, true, kEventBody, 63, 400, "invalid_request"},
        DeepBody{"user_record_with_a_deep_extra_member", "POST", ReferenceBackend::auth_path("api/v1/users"), true,
                 R"({"id":"{user}","email":"demo@example.com","name":"Demo","extra":{deep}})", 100, 400,
                 "invalid_request"},
        DeepBody{"sign_in_start_with_a_deep_extra_member", "POST", ReferenceBackend::auth_path("auth/google/start"), true,
                 R"({"redirect_uri":"http://127.0.0.1:8123/callback","extra":{deep}})", 100, 400, "invalid_request"},
        DeepBody{"record_with_a_deep_extra_member", "POST", ReferenceBackend::record_path("desktop/record"), false,
                 R"({"action":"in","extra":{deep}})", 100, 400, "INVALID_REQUEST"},
        DeepBody{"category_200000_deep", "POST", ReferenceBackend::record_path("desktop/categories"), false,
                 R"({"name":"a","category_type":"duration","unit":{deep}})", 200'000, 400, "INVALID_REQUEST"}),
    [](const auto& p) { return p.param.name; });

struct SignInName {
    std::string name;
    std::string field;  // "name" or "email"
    // The raw bytes as posted. The Japanese row relies on this source being compiled as UTF-8.
    std::string text;
    bool accepted;
    friend void PrintTo(const SignInName& c, std::ostream* os) { *os << c.name; }
};

class SignInNames : public Inputs, public testing::WithParamInterface<SignInName> {};

// What the sign-in page takes is kept and later sent back in JSON answers and tokens, so it must be UTF-8.
TEST_P(SignInNames, OnlyUtf8IsKept) {
    const auto& c = GetParam();
    auto state = start_sign_in()["state"].get<std::string>();
    auto form = c.field == "name" ? post_sign_in_form(state, c.text, "someone@example.com")
                                  : post_sign_in_form(state, "Someone", c.text);
    // Stops here when there was no response, since the lines below dereference the result.
    ASSERT_TRUE(form);
    if (c.accepted) {
        // The redirect is the sign of acceptance. The checks after this block are for refused
        // names.
        EXPECT_EQ(form->status, 302) << form->body;
        return;
    }
    EXPECT_EQ(form->status, 400);
    EXPECT_FALSE(form->has_header("Location"));
    EXPECT_NE(form->body.find("<form"), std::string::npos) << "the form is shown again";
    // The request stays open for a corrected form.
    auto corrected = post_sign_in_form(state, "Someone", "someone@example.com");
    ASSERT_TRUE(corrected);
    EXPECT_EQ(corrected->status, 302);
}

// The refused rows each break a different UTF-8 rule. C0 AF and E0 80 AF both carry the bits of
// 0x2F, a slash, in more bytes than it needs. ED A0 80 decodes to U+D800, a surrogate, and F4 90
// 80 80 to 0x110000, one past the last code point. E5 90 is the start of a three-byte character
// whose third byte is absent. A check that looks just at lead and continuation bits would let the
// overlong, surrogate and out-of-range rows through.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInNames,
    testing::Values(SignInName{"japanese", "name", "名前", true},
                    SignInName{"four_byte_sequence", "name", "\xF0\x9F\x98\x80", true},
                    SignInName{"latin1", "name", "Jos\xE9", false},
                    SignInName{"lone_continuation_byte", "name", "\x80", false},
                    SignInName{"truncated_sequence", "name", "\xE5\x90", false},
                    SignInName{"overlong_slash", "name", "\xC0\xAF", false},
                    SignInName{"overlong_three_bytes", "name", "\xE0\x80\xAF", false},
                    SignInName{"surrogate", "name", "\xED\xA0\x80", false},
                    SignInName{"past_u10ffff", "name", "\xF4\x90\x80\x80", false},
                    SignInName{"latin1_email", "email", "j\xF6rg@example.com", false}),
    [](const auto& p) { return p.param.name; });

struct Undecodable {
    std::string name;
    // A function rather than a stored request, because the requests need the running backend and
    // its fresh credentials, which do not exist yet when the table is built.
    std::function<Answer(Inputs&)> send;
    int status;
    // Empty when the refusal is a page rather than JSON.
    std::string error_pointer;  // where the refusal names its error
    std::string error;
    friend void PrintTo(const Undecodable& c, std::ostream* os) { *os << c.name; }
};

class UndecodableInput : public Inputs, public testing::WithParamInterface<Undecodable> {};

TEST_P(UndecodableInput, IsRefusedWithTheRoutesUsualAnswer) {
    auto a = GetParam().send(*this);
    EXPECT_EQ(a.status, GetParam().status) << a.text;
    // A body that is not JSON is fine just for the row that expects a page. When no response came
    // at all the body is null, not discarded, so the other branch runs, but the status check has
    // already failed.
    if (a.body.is_discarded()) {
        EXPECT_TRUE(GetParam().error_pointer.empty()) << a.text;
    } else {
        EXPECT_EQ(text_at(a, GetParam().error_pointer), GetParam().error) << a.text;
    }
    // A refused request must not send the browser on, which matters most for the sign-in page,
    // whose redirect_uri is the bad value.
    EXPECT_EQ(a.headers.count("Location"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UndecodableInput,
    testing::Values(
        Undecodable{"record_memo_byte",
                    [](Inputs& i) {
                        // FF occurs nowhere in valid UTF-8. The body is written by hand and sent
                        // with call_text because dump() throws on such a string.
                        return call_text(i.backend, "POST", ReferenceBackend::record_path("desktop/record"),
                                         "{\"action\":\"in\",\"memo\":\"\xFF\"}", i.user.jwt);
                    },
                    400, "/error", "INVALID_REQUEST"},
        Undecodable{"record_memo_escaped_lone_surrogate",
                    [](Inputs& i) {
                        // The raw string keeps the escape as six ASCII characters, so the body
                        // itself is valid UTF-8. The fault shows when the JSON is decoded: dc00 is
                        // the second half of a surrogate pair, with no first half before it.
                        return call_text(i.backend, "POST", ReferenceBackend::record_path("desktop/record"),
                                         R"({"action":"in","memo":"\udc00"})", i.user.jwt);
                    },
                    400, "/error", "INVALID_REQUEST"},
        Undecodable{"user_record_name",
                    [](Inputs& i) {
                        return call_text(i.backend, "POST", ReferenceBackend::auth_path("api/v1/users"),
                                         "{\"id\":\"" + i.user.user["id"].get<std::string>() +
                                             "\",\"email\":\"demo@example.com\",\"name\":\"Jos\xE9\"}",
                                         i.google);
                    },
                    400, "/error", "invalid_request"},
        Undecodable{"sign_in_page_query",
                    [](Inputs& i) {
                        // The state comes from a real sign-in request, which leaves redirect_uri
                        // as the bad part.
                        auto state = i.start_sign_in()["state"].get<std::string>();
                        return answer_of(i.backend.client()->Get("/google/signin?state=" + state + "&redirect_uri=%FF"));
                    },
                    400, "", ""},
        Undecodable{"token_form_field",
                    [](Inputs& i) {
                        return answer_of(i.backend.client()->Post(
                            "/google/token", httplib::Params{{"grant_type", "refresh_token"},
                                                             {"refresh_token", i.user.google_refresh_token},
                                                             {"client_id", "\xFF"}}));
                    },
                    400, "/error", "invalid_request"},
        Undecodable{"revoke_form_field",
                    [](Inputs& i) {
                        return answer_of(i.backend.client()->Post("/google/revoke", httplib::Params{{"token", "\xFF"}}));
                    },
                    400, "/error", "invalid_token"},
        Undecodable{"people_query",
                    [](Inputs& i) {
                        // This route nests its error in an object, hence the pointer /error/status
                        // instead of /error.
                        return answer_of(i.backend.client()->Get("/google/v1/people/me?personFields=names,%FF",
                                                                 httplib::Headers{{"Authorization", "Bearer " + i.google}}));
                    },
                    400, "/error/status", "INVALID_ARGUMENT"},
        Undecodable{"history_query",
                    [](Inputs& i) {
                        return call(i.backend, "GET", ReferenceBackend::record_path("desktop/record/history?year=2025&month=%FF"),
                                    std::nullopt, i.user.jwt);
                    },
                    400, "/error", "INVALID_MONTH"}),
    [](const auto& p) { return p.param.name; });

// A name that is not UTF-8, as data kept from before input was checked may hold. Answers carry it as U+FFFD;
// above all, a write that succeeded is answered as such, so that the client does not send it again.
class StoredNameNotUtf8 : public Inputs {
protected:
    // Writes the name "Jos" + byte E9 (Latin-1 for "José") beside the running backend.
    void plant_name(const std::string& email) {
        // sqlite3_open can set the handle even when it fails, so the pointer takes ownership
        // before the result is checked. The timeout makes the update wait up to five seconds for a
        // lock held by the backend, instead of failing at once.
        sqlite3* raw = nullptr;
        int opened = sqlite3_open((backend.data_dir() / "backend.sqlite3").c_str(), &raw);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
        ASSERT_EQ(opened, SQLITE_OK);
        sqlite3_busy_timeout(db.get(), 5000);
        // The cast takes the blob's byte as text without checking it, so the statement stays plain
        // ASCII and the stored name still ends in a bare E9.
        auto sql = "UPDATE users SET name = 'Jos' || CAST(X'E9' AS TEXT) WHERE email = '" + email + "'";
        ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db.get());
        // Exactly one row must match. With none, the name would still be valid and the test would
        // prove nothing.
        ASSERT_EQ(sqlite3_changes(db.get()), 1);
    }
};

TEST_F(StoredNameNotUtf8, ARecordIsAnsweredAsStoredExactlyOnce) {
    plant_name("demo@example.com");
    auto created = call(backend, "POST", ReferenceBackend::record_path("desktop/record"),
                        json{{"action", "in"}, {"memo", "once"}}, user.jwt);
    ASSERT_EQ(created.status, 201) << created.text;
    EXPECT_EQ(created.body["record"]["user_name"], "Jos" + kReplacement);
    auto id = created.body["record"]["id"];
    auto date = created.body["record"]["date"].get<std::string>();
    // Year and month are cut from the record's own date, "2025-03-05" giving "2025" and "03", so
    // the query still finds it if the month turns during the test.
    auto history = call(backend, "GET",
                        ReferenceBackend::record_path("desktop/record/history?year=" + date.substr(0, 4) +
                                                      "&month=" + date.substr(5, 2)),
                        std::nullopt, user.jwt);
    // One record, not two: the bad name neither lost the write nor led to a second one.
    ASSERT_EQ(history.body["records"].size(), 1u) << history.text;
    EXPECT_EQ(history.body["records"][0]["id"], id);

    auto changed = call(backend, "PUT", ReferenceBackend::record_path("desktop/record/" + id.dump()),
                        json{{"action", "out"}, {"datetime", "2025-03-05T18:00:00+09:00"}, {"memo", "once"}}, user.jwt);
    EXPECT_EQ(changed.status, 200) << changed.text;
    EXPECT_EQ(changed.body["record"]["user_name"], "Jos" + kReplacement);
}

TEST_F(StoredNameNotUtf8, CodeExchangeGivesItsTokens) {
    auto started = start_sign_in();
    auto form = post_sign_in_form(started["state"].get<std::string>(), "José", "jose@example.com");
    ASSERT_TRUE(form);
    ASSERT_EQ(form->status, 302);
    // Falls between form and exchange on purpose. The form has made the user's row by now, and the
    // exchange still has to read the name from it.
    plant_name("jose@example.com");
    auto tokens = call(backend, "POST", ReferenceBackend::auth_path("auth/google/callback"),
                       json{{"code", query_of(form->get_header_value("Location"))["code"]},
                            {"state", started["state"]},
                            {"code_verifier", started["code_verifier"]},
                            {"redirect_uri", ReferenceBackend::kRedirectUri}});
    ASSERT_EQ(tokens.status, 200) << tokens.text;
    EXPECT_EQ(tokens.body["user"]["name"], "Jos" + kReplacement);
    // The token it gave works.
    EXPECT_EQ(call(backend, "GET", ReferenceBackend::record_path("desktop/record/status"), std::nullopt,
                   tokens.body["access_token"].get<std::string>())
                  .status,
              200);
}

TEST_F(StoredNameNotUtf8, AccountAnswersCarryIt) {
    plant_name("demo@example.com");
    // The list is built before the loop starts, so all three requests have been sent by the first
    // check. EXPECT lets the remaining routes be checked after one fails.
    for (const auto& [route, a, name] :
         {std::tuple{"refresh",
                     call(backend, "POST", ReferenceBackend::auth_path("auth/google/refresh"), json::object(), google),
                     "/user/name"},
          std::tuple{"user record",
                     call(backend, "GET", ReferenceBackend::auth_path("api/v1/users/" + user_id()), std::nullopt, google),
                     "/name"},
          std::tuple{"people/me",
                     answer_of(backend.client()->Get("/google/v1/people/me?personFields=names",
                                                     httplib::Headers{{"Authorization", "Bearer " + google}})),
                     "/names/0/displayName"}}) {
        EXPECT_EQ(a.status, 200) << route << ": " << a.text;
        EXPECT_EQ(text_at(a, name), "Jos" + kReplacement) << route;
    }
}

}  // namespace
}  // namespace tarnwick::test
