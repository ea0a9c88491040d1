// Input the reference backend must not keep: JSON nested deeper than any request needs. It is refused with
// the route's usual 400 and never ends the backend.
#include <gtest/gtest.h>

#include <functional>

#include "https_call.hpp"
#include "support/reference_backend.hpp"

namespace tarnwick::test {
namespace {

// `depth` arrays, one inside the other.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The string at `at` in an answer, or "" when there is none (also when the answer is not JSON).
std::string text_at(const Answer& a, const std::string& at) {
    // A pointer is either empty, meaning the whole document, or starts with a slash; the library
    // throws on anything else.
    json::json_pointer pointer(at);
    // The contains check has to come before the lookup, because reading a missing member through a
    // const JSON value is undefined rather than an error. The type check then keeps get from
    // throwing on a number or an object.
    return a.body.is_object() && a.body.contains(pointer) && a.body[pointer].is_string() ? a.body[pointer].get<std::string>()
                                                                                         : "";
}

// A signed-in demo user with both of its credentials.
class Inputs : public testing::Test {
public:
    // The JWT goes to the record API, while the access token obtained here from the refresh token
    // goes to the account routes and the people route.
    Inputs() : user(backend.sign_in()), google(backend.google_access_token(user.google_refresh_token)) {}

    std::string user_id() const { return user.user["id"].get<std::string>(); }

    // The order of these three members is needed: they are initialised as declared, signing in
    // needs the running backend, and the access token needs the signed-in user's refresh token.
    ReferenceBackend backend;
    SignedInUser user;
    std::string google;
};

struct DeepBody {
    std::string name;
    std::string method;
    std::string path;
    bool google_bearer;  // else the record API's JWT
    std::string body;    // "{user}": the caller's id; "{deep}": the nested arrays
    std::size_t depth;
    int status;
    std::string error;  // the "error" member of a refusal
    friend void PrintTo(const DeepBody& c, std::ostream* os) { *os << c.name; }
};

// Inputs is already a testing::Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class DeepBodies : public Inputs, public testing::WithParamInterface<DeepBody> {};

// The parser itself copes with any depth, but copying or writing out a value recurses once per level:
// a value that deep would overflow the stack of the thread serving it, and that ends the whole process.
TEST_P(DeepBodies, AreRefusedAndTheBackendServesOn) {
    const auto& c = GetParam();
    auto body = c.body;
    // Replaces the first occurrence of each placeholder and leaves a body without it unchanged.
    // With a depth of 2, {"extra":{deep}} becomes {"extra":[[]]}.
    for (auto [key, value] : {std::pair<std::string, std::string>{"{user}", user_id()}, {"{deep}", nested(c.depth)}})
        if (auto at = body.find(key); at != std::string::npos) body.replace(at, key.size(), value);
    // The body goes out as text, since building it as a JSON value and dumping it would recurse in
    // the test process itself.
    auto a = call_text(backend, c.method, c.path, body, c.google_bearer ? google : user.jwt);
    EXPECT_EQ(a.status, c.status) << a.text;
    if (!c.error.empty()) {
        EXPECT_EQ(text_at(a, "/error"), c.error) << a.text;
    }
    // A crash could show up only after the answer, so a second request proves the process is still
    // there; the log is printed when it is not.
    EXPECT_EQ(call(backend, "GET", "/auth/health").status, 200) << backend.log();
}

const std::string kEvent = ReferenceBackend::auth_path("api/v1/events");
// The two literals join into one JSON text. The placeholder sits inside two objects, so a depth of
// 62 makes 64 levels in total and 63 makes 65.
const std::string kEventBody =
    R"({"user_id":"{user}","event_type":"login_success","timestamp":"2025-03-01T00:00:00+00:00",)"
    R"("client_info":{"platform":{deep}}})";

// The rows of depth 100 have one object around them, 101 levels in all, and show that the limit
// also covers a member added beside the usual ones. The 200,000 rows are the ones deep enough to
// threaten the stack. The error is spelled in lower case by the account routes and in upper case
// by the record API.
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

}  // namespace
}  // namespace tarnwick::test
