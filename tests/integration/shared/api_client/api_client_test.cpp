// The API client against real HTTPS peers on 127.0.0.1 with a test CA made for the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "shared/api_client/api_client.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick::api {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Exercises the API client over real TLS and checks three things: the result the caller gets, the
// requests the peer recorded, and the captured log lines. The fixture gives a test its own peer,
// settings and log capture. A test first registers routes on the peer, then makes a call through a
// client, then compares what came back with what the peer and the log saw. The parameterised
// suites extend the same fixture and keep their route setup or their call as a function in the
// case, so one test body serves many situations.
class ApiClientTest : public testing::Test {
protected:
    test::TlsPeer peer;
    // Must stay below peer: members are initialised in declaration order, and the CA path is read
    // from the peer. Cases that need a timeout pass shorter settings of their own.
    platform::HttpSettings http{peer.ca_file(), 10s};
    test::LogCapture logs;

    // Taking value() presumes that creation succeeds, so tests about refused URLs or CA files call
    // ApiClient::create themselves and look at the error.
    ApiClient client(const std::string& base) { return ApiClient::create(base, http).value(); }
    // Makes a new client on each call, so a test that calls it twice does not reuse one client
    // object.
    ApiClient client() { return client(peer.base_url()); }

    // Entries have the form "LEVEL message", which is why the expectations start with DEBUG, INFO,
    // WARN or ERROR.
    std::vector<std::string> log_texts() const { return logs.texts(); }
};

// ---- statuses -------------------------------------------------------------------------------------------

struct StatusCase {
    // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
    // and underscores and needs each name to be unique.
    const char* name;
    std::function<void(test::TlsPeer&)> setup;  // routes for GET /desktop/record/status
    std::optional<std::string> answer;          // the answer body (dumped), or
    std::string error;                          // the error text (a prefix when it ends with "…")
    std::vector<std::string> log_lines;         // lines that must be among the client's log lines
    // GoogleTest finds this by argument-dependent lookup and prints the name instead of a dump of
    // the struct's bytes.
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

// Captures status and body by copy, because the cases are built when the suite is instantiated and
// the function runs later, inside the test body.
std::function<void(test::TlsPeer&)> answers(int status, std::string body) {
    return [=](test::TlsPeer& p) { p.reply("GET", "/desktop/record/status", status, body); };
}

// Adds WithParamInterface rather than deriving from TestWithParam, which would bring in a second
// testing::Test base beside the fixture's.
class StatusTest : public ApiClientTest, public testing::WithParamInterface<StatusCase> {};

// The routes are set up first, then one GET is made. A case with an answer is compared by its
// dumped JSON, a failing one by its error sentence; the request count and the log are checked for
// both.
TEST_P(StatusTest, GivesTheAnswerOrOneErrorTextAfterExactlyOneRequest) {
    const auto& c = GetParam();
    c.setup(peer);
    auto result = client().get("desktop/record/status", "tok");
    if (c.answer) {
        // Stops the test here on a failure, since the next line reads through the result and needs
        // a value in it.
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->body.dump(), *c.answer);
    } else if (c.error.ends_with("…")) {
        ASSERT_FALSE(result);
        EXPECT_THAT(result.error().text, StartsWith(c.error.substr(0, c.error.size() - std::string("…").size())));
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.error);
    }
    // Holds for 500 and 503 too, although their log line speaks of a retry. In the followed
    // redirect the second request goes to /moved, so this path still counts one.
    EXPECT_EQ(peer.count("GET", "/desktop/record/status"), 1u);
    auto lines = log_texts();
    // The peer's count shows what arrived; this shows that the client itself made a single
    // attempt, numbered 1 of 1.
    EXPECT_EQ(std::ranges::count(lines, "DEBUG HTTPリクエスト試行 1/1"), 1);
    // Each expected line has to be present, but other lines may stand between them and their order
    // is not checked.
    for (const auto& line : c.log_lines) EXPECT_THAT(lines, Contains(line));
}

// A 204 has an empty body, which is still parsed as JSON and so ends as a parse error despite the
// success status. 401 and 403 have sentences of their own; the other 4xx codes share one that
// carries the number, as 404 and 418 show, and the 5xx codes share another.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTest,
    testing::Values(
        StatusCase{"ok_200", answers(200, R"({"ok":true})"), R"({"ok":true})", "",
                   {"INFO APIレスポンス受信: status=200", R"(DEBUG レスポンスボディ: {"ok":true})"}},
        StatusCase{"no_content_204", answers(204, ""), std::nullopt,
                   "レスポンスの解析に失敗しました: parse error at line 1, column 1: syntax error while parsing value - "
                   "unexpected end of input; expected '[', '{', or a literal",
                   {"INFO APIレスポンス受信: status=204"}},
        StatusCase{"ok_but_not_json", answers(200, "<html>"), std::nullopt,
                   "レスポンスの解析に失敗しました: parse error at line 1, column 1: syntax error while parsing value - "
                   "invalid literal",
                   {}},
        StatusCase{"unauthorized_401", answers(401, R"({"error":"expired"})"), std::nullopt,
                   "認証に失敗しました。トークンが無効です", {"ERROR 認証エラー: 401 Unauthorized"}},
        StatusCase{"forbidden_403", answers(403, ""), std::nullopt, "アクセスが拒否されました",
                   {"ERROR 認可エラー: 403 Forbidden"}},
        StatusCase{"not_found_404", answers(404, ""), std::nullopt, "クライアントエラー: 404",
                   {"ERROR クライアントエラー: 404"}},
        StatusCase{"teapot_418", answers(418, ""), std::nullopt, "クライアントエラー: 418", {}},
        StatusCase{"server_500", answers(500, ""), std::nullopt, "サーバーエラー: 500",
                   {"WARN サーバーエラー: 500 - リトライします", "ERROR 全てのリトライが失敗しました: サーバーエラー: 500"}},
        StatusCase{"unavailable_503", answers(503, ""), std::nullopt, "サーバーエラー: 503",
                   {"WARN サーバーエラー: 503 - リトライします", "ERROR 全てのリトライが失敗しました: サーバーエラー: 503"}},
        StatusCase{"redirect_to_https_is_followed",
                   [](test::TlsPeer& p) {
                       // An absolute https address on the same peer, so the answer the caller gets
                       // is the 200 from /moved and the 302 stays invisible to it.
                       p.redirect("GET", "/desktop/record/status", 302, p.url("/moved"));
                       p.reply("GET", "/moved", 200, R"({"moved":true})");
                   },
                   R"({"moved":true})", "", {"DEBUG HTTPレスポンス受信: status=200"}},
        StatusCase{"redirect_to_http_is_refused",
                   [](test::TlsPeer& p) {
                       // Host and port are the peer's own and only the scheme differs, so the
                       // scheme is the reason for the refusal.
                       p.redirect("GET", "/desktop/record/status", 307,
                                  "http://127.0.0.1:" + std::to_string(p.port()) + "/moved");
                   },
                   // libcurl's own words for a redirect to a scheme it was told not to follow
                   std::nullopt, R"(リクエストエラー: Protocol "http" not supported or disabled in libcurl)", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Callers decide on a failure's kind and status (renew a token on 401, go offline when nothing answers),
// never on its sentence.
TEST_F(ApiClientTest, FailuresKeepTheirKindAndStatus) {
    using K = Failure::Kind;
    // The path also labels each failed expectation, since all cases run in one test.
    struct Case {
        std::string path;
        K kind;
        std::uint16_t status;
    };
    peer.reply("GET", "/401", 401, "");
    peer.reply("GET", "/403", 403, "");
    peer.reply("GET", "/404", 404, "");
    peer.reply("GET", "/503", 503, "");
    // The request itself succeeds and only the body is unusable, so the kind is parse while the
    // status stays 200.
    peer.reply("GET", "/html", 200, "<html>");
    // Balanced brackets are well-formed JSON, so only the depth can be refused: 600 levels against
    // the limit of 512 that the error text names below.
    peer.reply("GET", "/deep", 200, std::string(600, '[') + std::string(600, ']'));
    peer.hang("GET", "/hang");
    // The hanging route is left out of this table because it needs a client with a short timeout;
    // it is checked separately below.
    const std::vector<Case> cases = {{"401", K::status, 401}, {"403", K::status, 403}, {"404", K::status, 404},
                                     {"503", K::status, 503}, {"html", K::parse, 200},  {"deep", K::parse, 200}};
    for (const auto& c : cases) {
        auto result = client().get(c.path, "tok");
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().kind, c.kind) << c.path;
        EXPECT_EQ(result.error().status, c.status) << c.path;
    }
    EXPECT_EQ(client().get("deep", "tok").error().text, "レスポンスの解析に失敗しました: nesting deeper than 512 levels");

    // With no answer there is no status to go by, so the cause tells a refused connection from a
    // name that does not resolve, while both share the kind transport. The 2 seconds bound the
    // wait.
    auto refused = ApiClient::create("https://127.0.0.1:" + std::to_string(test::unused_port()),
                                     {peer.ca_file(), 2s}).value().get("x", "tok");
    EXPECT_EQ(refused.error().kind, K::transport);
    EXPECT_EQ(refused.error().cause, http::FailureKind::connect);
    auto unresolvable = ApiClient::create(test::unresolvable_url(), {peer.ca_file(), 2s}).value().get("x", "tok");
    EXPECT_EQ(unresolvable.error().kind, K::transport);
    EXPECT_EQ(unresolvable.error().cause, http::FailureKind::resolve);
    EXPECT_THAT(unresolvable.error().text, StartsWith("リクエストエラー: "));
    // 200 ms against a route that never answers. A timeout has a kind of its own and is not
    // reported as transport, though its cause names it as well.
    auto slow = ApiClient::create(peer.base_url(), {peer.ca_file(), 200ms}).value().get("hang", "tok");
    EXPECT_EQ(slow.error().kind, K::timeout);
    EXPECT_EQ(slow.error().cause, http::FailureKind::timeout);
    // An HTTP status means that an answer arrived, so there is no transport cause to record and
    // the field stays empty.
    EXPECT_EQ(client().get("404", "tok").error().cause, std::nullopt);
    // The URL is refused while the client is being created, so this failure comes before any
    // request exists.
    EXPECT_EQ(ApiClient::create("http://x", {}).error().kind, K::config);
}

// A refusal keeps what the service said of it beside the client's own text; other failures have nothing.
TEST_F(ApiClientTest, ARefusalKeepsTheServicesMessage) {
    struct Case {
        std::string path;
        int status;
        std::string body;
        std::optional<std::string> message;
    };
    // A non-empty "message" wins over "error", and an empty one falls back to "error", so the 422
    // case gives "E". Nothing is kept from a body that is not a JSON object: the array holds the
    // word "message" as an element, not as a member. 401 and 503 give nothing even though their
    // bodies carry a message.
    const std::vector<Case> cases = {
        {"message", 400, R"({"success":false,"message":"カテゴリーが見つかりません","error":"CATEGORY_NOT_FOUND"})",
         "カテゴリーが見つかりません"},
        {"error_only", 404, R"({"error":"RECORD_NOT_FOUND"})", "RECORD_NOT_FOUND"},
        {"empty_message", 422, R"({"message":"","error":"E"})", "E"},
        {"not_json", 400, "<html>bad</html>", std::nullopt},
        {"array", 409, R"(["message"])", std::nullopt},
        {"server", 503, R"({"message":"down"})", std::nullopt},
        {"signed_out", 401, R"({"message":"expired"})", std::nullopt},
    };
    for (const auto& c : cases) peer.reply("GET", "/" + c.path, c.status, c.body);
    for (const auto& c : cases) {
        auto result = client().get(c.path, "tok");
        ASSERT_FALSE(result) << c.path;
        // Compares optionals, so "no message" and an empty message would count as different
        // results.
        EXPECT_EQ(result.error().service_message, c.message) << c.path;
    }
    // The service's sentence does not replace the client's own, which stays the general one with
    // the status number.
    EXPECT_EQ(client().get("message", "tok").error().text, "クライアントエラー: 400");
}

// A body naming a member twice is parsed once: the last value is kept and the name is noted for strict readers.
TEST_F(ApiClientTest, ARepeatedMemberIsNotedNotRefused) {
    // The repeated name sits in a nested object, which shows that repeats are noticed below the
    // top level as well.
    peer.reply("GET", "/dup", 200, R"({"a":1,"b":{"c":1,"c":2}})");
    auto answer = client().get("dup", "tok");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->body.dump(), R"({"a":1,"b":{"c":2}})");
    // The bare member name is noted, not a path such as "b.c".
    EXPECT_EQ(answer->duplicate_member, "c");
}

TEST_F(ApiClientTest, ARedirectToHttpSendsNothingToTheHttpAddress) {
    peer.redirect("GET", "/a", 301, "http://127.0.0.1:" + std::to_string(peer.port()) + "/moved");
    ASSERT_FALSE(client().get("a", "tok"));
    EXPECT_EQ(peer.count("GET", "/moved"), 0u);
    // This is the total over all paths: the single request is the one that was answered with the
    // redirect, so nothing followed it under another path either.
    EXPECT_EQ(peer.requests().size(), 1u);
}

// ---- transport failures ---------------------------------------------------------------------------------

struct TransportCase {
    const char* name;
    // Prepares the peer and returns the base URL and the settings to use.
    std::function<std::pair<std::string, platform::HttpSettings>(test::TlsPeer&)> setup;
    // The message without its level; the test puts "ERROR " in front before looking for it.
    std::string kind_line;
    friend void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }
};

class TransportTest : public ApiClientTest, public testing::WithParamInterface<TransportCase> {};

// A transport failure must leave three ERROR lines: the error text itself, the line naming its
// kind, and the closing line that all attempts failed, which repeats the text.
TEST_P(TransportTest, EndsInARequestErrorNamingTheKind) {
    // Runs before the client is created, because the case decides the base URL and the settings
    // and may also register a route.
    auto [base, settings] = GetParam().setup(peer);
    auto api = ApiClient::create(base, settings).value();
    auto result = api.get("desktop/record/status", "tok");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().text, StartsWith("リクエストエラー: "));
    // Some detail must follow the fixed prefix. Its wording is not compared, as it varies with the
    // cause.
    EXPECT_GT(result.error().text.size(), std::string("リクエストエラー: ").size());
    auto lines = log_texts();
    EXPECT_THAT(lines, Contains("ERROR " + result.error().text));
    EXPECT_THAT(lines, Contains("ERROR " + GetParam().kind_line));
    EXPECT_THAT(lines, Contains("ERROR 全てのリトライが失敗しました: " + result.error().text));
    // At most one rather than exactly one: a refused connection or a failed certificate check
    // never gets as far as a request, while a hanging or cut answer does.
    EXPECT_LE(peer.count("GET", "/desktop/record/status"), 1u);
}

// Seven situations fall under three kind lines. Refused connections, unresolved names and both
// certificate cases are all reported as being unable to connect; a late answer is a timeout; a
// body that breaks off or grows too large is a body error.
INSTANTIATE_TEST_SUITE_P(
    Transport, TransportTest,
    testing::Values(
        TransportCase{"connection_refused",
                      [](test::TlsPeer& p) {
                          return std::pair{"https://127.0.0.1:" + std::to_string(test::unused_port()),
                                           platform::HttpSettings{p.ca_file(), 10s}};
                      },
                      "接続エラー - サーバーに接続できません"},
        TransportCase{"name_does_not_resolve",
                      [](test::TlsPeer& p) {
                          return std::pair{test::unresolvable_url(), platform::HttpSettings{p.ca_file(), 10s}};
                      },
                      "接続エラー - サーバーに接続できません"},
        TransportCase{"peer_never_answers",
                      [](test::TlsPeer& p) {
                          p.hang("GET", "/desktop/record/status");
                          // Only this case waits for its limit, so it is short; the other cases
                          // keep 10 seconds so that they fail for their own reason and not by
                          // timeout.
                          return std::pair{p.base_url(), platform::HttpSettings{p.ca_file(), 300ms}};
                      },
                      "タイムアウトエラー"},
        TransportCase{"body_cut_in_the_middle",
                      [](test::TlsPeer& p) {
                          p.cut_body("GET", "/desktop/record/status", 200, R"({"status":"working","since":"x"})", 10);
                          return std::pair{p.base_url(), platform::HttpSettings{p.ca_file(), 10s}};
                      },
                      "レスポンスボディエラー"},
        TransportCase{"body_larger_than_the_limit",
                      [](test::TlsPeer& p) {
                          // Chunked framing announces no total length, so the client can notice
                          // the size only while it is reading the body.
                          p.large_body("GET", "/desktop/record/status", 3'000'000'000, test::Framing::chunked);
                          return std::pair{p.base_url(), platform::HttpSettings{p.ca_file(), 10s}};
                      },
                      "レスポンスボディエラー"},
        TransportCase{"certificate_from_an_unknown_ca",
                      [](test::TlsPeer& p) {
                          // Static so that the identity outlives this function: the returned
                          // settings hold only the path of its CA file, which the client reads
                          // afterwards.
                          static test::Identity stranger;  // a CA the peer's certificate does not come from
                          // A valid answer is ready, so the certificate check is the only thing
                          // that can make the request fail.
                          p.reply("GET", "/desktop/record/status", 200, "{}");
                          return std::pair{p.base_url(), platform::HttpSettings{stranger.files.ca_cert, 10s}};
                      },
                      "接続エラー - サーバーに接続できません"},
        TransportCase{"no_extra_roots_at_all",
                      [](test::TlsPeer& p) {
                          p.reply("GET", "/desktop/record/status", 200, "{}");
                          // Without an extra CA file the client has no reason to accept the test
                          // CA, and the peer's certificate is refused.
                          return std::pair{p.base_url(), platform::HttpSettings{std::nullopt, 10s}};
                      },
                      "接続エラー - サーバーに接続できません"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- client creation and URL joining ---------------------------------------------------------------------

TEST_F(ApiClientTest, OnlyHttpsBaseUrlsMakeAClient) {
    // The check is on the literal start of the text: upper case, a leading space and the empty
    // string are all refused, and each with the same sentence as plain http.
    for (const char* base : {"http://127.0.0.1:1", "", "HTTPS://127.0.0.1:1", " https://127.0.0.1:1"}) {
        auto made = ApiClient::create(base, http);
        ASSERT_FALSE(made) << base;
        EXPECT_EQ(made.error().text, "APIサーバーのURLはHTTPS必須です") << base;
    }
    // The URL is acceptable here, so the CA file is what fails. It is needed at creation, and a
    // missing file shows up before any request, in a text that names the variable and the path.
    EXPECT_EQ(ApiClient::create("https://127.0.0.1:1", {"/nonexistent/ca.pem", 1s}).error().text,
              "HTTPクライアントの作成に失敗しました: TARNWICK_EXTRA_CA_CERTS /nonexistent/ca.pem: No such file or directory");
}

// Preparing does the slow part of a first client ahead of time: its failure is left to that client, and the
// handle it readies serves the first request.
TEST_F(ApiClientTest, PreparingLeavesFailuresToTheClientAndReadiesAWorkingHandle) {
    const platform::HttpSettings unusable{"/nonexistent/ca.pem", 1s};
    // Nothing is reported at this point; the same settings must produce the full error when a
    // client is created from them below.
    ApiClient::prepare(unusable);
    EXPECT_EQ(ApiClient::create("https://127.0.0.1:1", unusable).error().text,
              "HTTPクライアントの作成に失敗しました: TARNWICK_EXTRA_CA_CERTS /nonexistent/ca.pem: No such file or directory");

    // Follows the failed preparation on purpose: the earlier failure must not spoil a later one
    // with usable settings.
    ApiClient::prepare(http);
    peer.reply("GET", "/desktop/record/status", 200, R"({"ok":true})");
    auto answer = client().get("desktop/record/status", "token");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->body, Json::parse(R"({"ok":true})"));
}

struct JoinCase {
    // Appended to the peer's base URL, so it stands for whatever slashes or path a configured URL
    // ends with.
    const char* base_suffix;
    const char* path;
    const char* target;  // what the peer sees
    friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << "'" << c.base_suffix << "' + " << c.path; }
};

class JoinTest : public ApiClientTest, public testing::WithParamInterface<JoinCase> {};

TEST_P(JoinTest, TheRequestReachesThePathWithOneSlash) {
    const auto& c = GetParam();
    // No route is registered, so the result is not checked; only the target the peer recorded
    // matters.
    auto result = client(peer.base_url() + c.base_suffix).get(c.path, "tok");
    auto seen = peer.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, c.target);
    // The log must show the same joined URL that went out, query included.
    EXPECT_THAT(log_texts(), Contains("INFO APIリクエスト開始: GET " + peer.base_url() + c.target));
}

// Slashes at the end of the base and at the start of the path are dropped and a single one is put
// between them: "/v1//" with "//desktop/record/history" becomes "/v1/desktop/record/history". The
// query is passed on unchanged.
INSTANTIATE_TEST_SUITE_P(Joining, JoinTest,
                         testing::Values(JoinCase{"/", "/desktop/categories", "/desktop/categories"},
                                         JoinCase{"", "desktop/record", "/desktop/record"},
                                         JoinCase{"/v1//", "//desktop/record/history?year=2025&month=3",
                                                  "/v1/desktop/record/history?year=2025&month=3"}));

// ---- what goes over the wire ----------------------------------------------------------------------------

struct WireCase {
    const char* name;
    // Held as a function because the operations take different arguments, while the checks on the
    // recorded request are the same.
    std::function<Result(ApiClient&)> call;
    const char* method;
    const char* path;
    // An empty optional demands that the header is absent, which is not the same as an empty
    // header.
    std::optional<std::string> authorization;
    std::string body;
    friend void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }
};

class WireTest : public ApiClientTest, public testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, SendsTheMethodHeadersAndBody) {
    const auto& c = GetParam();
    peer.reply(c.method, c.path, 200, R"({"success":true})");
    // Needs a name because the case's function takes the client by non-const reference, to which a
    // temporary cannot bind.
    auto api = client();
    auto result = c.call(api);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body.dump(), R"({"success":true})");
    auto seen = peer.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].path, c.path);
    EXPECT_EQ(seen[0].header("Authorization"), c.authorization);
    // Expected for GET and DELETE as well, although they send no body.
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("User-Agent"), "tarnwick-desktop/1.0");
    EXPECT_EQ(seen[0].body, c.body);
}

using namespace std::chrono;

// The two sign-in calls go out without an Authorization header, as there is no token yet; the
// others send "Bearer " and the token they were given. Bodies are compared as text, so the order
// of their members is fixed too.
INSTANTIATE_TEST_SUITE_P(
    Requests, WireTest,
    testing::Values(
        WireCase{"get", [](ApiClient& a) { return a.get("desktop/record/status", "jwt"); }, "GET",
                 "/desktop/record/status", "Bearer jwt", ""},
        WireCase{"post", [](ApiClient& a) { return a.post("desktop/record", Json{{"action", "in"}, {"memo", "朝"}}, "jwt"); },
                 "POST", "/desktop/record", "Bearer jwt", R"({"action":"in","memo":"朝"})"},
        WireCase{"put", [](ApiClient& a) { return a.put("desktop/record/7", Json{{"memo", ""}}, "jwt"); }, "PUT",
                 "/desktop/record/7", "Bearer jwt", R"({"memo":""})"},
        WireCase{"delete", [](ApiClient& a) { return a.del("desktop/categories/3", "jwt"); }, "DELETE",
                 "/desktop/categories/3", "Bearer jwt", ""},
        WireCase{"sign_in_start", [](ApiClient& a) { return a.start_sign_in("http://127.0.0.1:8123/callback"); }, "POST",
                 "/auth/google/start", std::nullopt, R"({"redirect_uri":"http://127.0.0.1:8123/callback"})"},
        WireCase{"sign_in_completion",
                 [](ApiClient& a) { return a.complete_sign_in("c", "s", "v", "http://127.0.0.1:8123/callback"); }, "POST",
                 "/auth/google/callback", std::nullopt,
                 R"({"code":"c","state":"s","code_verifier":"v","redirect_uri":"http://127.0.0.1:8123/callback"})"},
        WireCase{"event_log",
                 [](ApiClient& a) {
                     // Noon plus 5 ms must appear as "12:00:00.005+00:00": milliseconds are padded
                     // to three digits and the UTC offset is written out.
                     return a.log_event("gat", "u1", "login_success", sys_days{2025y / 3 / 1} + 12h + 5ms);
                 },
                 "POST", "/api/v1/events", "Bearer gat",
                 R"({"user_id":"u1","event_type":"login_success","timestamp":"2025-03-01T12:00:00.005+00:00",)"
                 R"("client_info":{"platform":"macos","version":"1.0.0"}})"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- named operations ------------------------------------------------------------------------------------

TEST_F(ApiClientTest, TokenVerificationIsTrueOnlyForAnAnswer) {
    peer.reply("POST", "/api/v1/auth/verify", 200, "{}");
    EXPECT_TRUE(client().verify_token("good"));
    EXPECT_EQ(peer.requests().at(0).body, "{}");
    EXPECT_EQ(peer.requests().at(0).header("Authorization"), "Bearer good");
    // Registering the same route again takes the place of the earlier answer, so the second call
    // sees the 401.
    peer.reply("POST", "/api/v1/auth/verify", 401, "");
    EXPECT_FALSE(client().verify_token("bad"));
    // An unreachable service also gives false, so a caller cannot tell it from a rejected token by
    // this result.
    EXPECT_FALSE(ApiClient::create("https://127.0.0.1:" + std::to_string(test::unused_port()), http)->verify_token("x"));
}

TEST_F(ApiClientTest, BearerTokenRefreshReadsTheAnswerOrPassesTheErrorOn) {
    peer.reply("POST", "/auth/google/refresh", 200,
               R"({"access_token":"new.jwt.here","user":{"id":"u1","email":"a@b","name":"A"}})");
    auto answer = client().refresh_bearer_token("google-at");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->access_token, "new.jwt.here");
    // The answer above has no expires_in, token_type or verified_email, so this and the checks on
    // those fields pin the defaults: 3600, "Bearer" and true.
    EXPECT_EQ(answer->expires_in, 3600u);
    EXPECT_EQ(answer->token_type, "Bearer");
    ASSERT_TRUE(answer->user);
    EXPECT_EQ(answer->user->email, "a@b");
    EXPECT_TRUE(answer->user->verified_email);
    EXPECT_EQ(peer.requests().at(0).header("Authorization"), "Bearer google-at");
    EXPECT_EQ(peer.requests().at(0).body, "{}");

    peer.reply("POST", "/auth/google/refresh", 401, "");
    EXPECT_EQ(client().refresh_bearer_token("old").error().text, "認証に失敗しました。トークンが無効です");
}

TEST_F(ApiClientTest, HealthCheckAsksTheBaseUrlPlusHealth) {
    // The body is plain text, not JSON, so the health check must go by the status alone.
    peer.reply("GET", "/health", 200, "ok", "text/plain");
    EXPECT_EQ(client().health_check(), true);
    EXPECT_EQ(peer.requests().at(0).header("Authorization"), std::nullopt);
    EXPECT_EQ(peer.requests().at(0).header("User-Agent"), "tarnwick-desktop/1.0");
    peer.reply("GET", "/health", 503, "");
    // A 503 is still an answer and gives the value false; only a service that cannot be reached,
    // as below, gives an error.
    EXPECT_EQ(client().health_check(), false);
    auto down = ApiClient::create("https://127.0.0.1:" + std::to_string(test::unused_port()), http)->health_check();
    ASSERT_FALSE(down);
    EXPECT_THAT(down.error(), StartsWith("ヘルスチェックに失敗しました: "));
}

// ---- credentials never reach the log --------------------------------------------------------------------

TEST_F(ApiClientTest, NoCredentialAppearsInAnyLogLineAtDebugLevel) {
    // Each planted value contains the word SECRET and a number of its own, so one search covers
    // them all and a hit tells which one got through.
    peer.reply("POST", "/auth/google/callback", 200,
               R"({"access_token":"JWT-SECRET-1","refresh_token":"RT-SECRET-2","expires_in":3600,)"
               R"("user":{"id":"u","email":"e","name":"n"}})");
    peer.reply("POST", "/auth/google/refresh", 200, R"({"access_token":"JWT-SECRET-3","refresh_token":"RT-SECRET-4"})");
    peer.reply("GET", "/desktop/record/status", 401, R"({"state":"STATE-SECRET-5"})");
    // Breaks off inside the string, so it cannot be parsed. Masking by member name needs parsed
    // JSON, and this checks that the raw text is not logged instead.
    peer.reply("POST", "/desktop/record", 200, R"({"access_token":"JWT-SECRET-6)");
    auto api = client();
    ASSERT_TRUE(api.complete_sign_in("CODE-SECRET-7", "STATE-SECRET-8", "VERIFIER-SECRET-9", "http://127.0.0.1:8000/callback"));
    ASSERT_TRUE(api.refresh_bearer_token("GOOGLE-SECRET-10"));
    ASSERT_FALSE(api.get("desktop/record/status", "BEARER-SECRET-11"));
    ASSERT_FALSE(api.post("desktop/record", Json{{"nested", {{"code", "CODE-SECRET-12"}}}}, "BEARER-SECRET-13"));

    auto lines = log_texts();
    // Looks at every captured line, errors included, since a credential could also slip out
    // through a failure message.
    for (const auto& line : lines) EXPECT_THAT(line, Not(HasSubstr("SECRET"))) << line;
    // The lines that would carry them are there, masked.
    EXPECT_THAT(lines, Contains(R"(DEBUG リクエストヘッダー: [("Authorization", "***"), ("Content-Type", "application/json")])"));
    // Masking goes by member name: code, state and code_verifier are hidden, while redirect_uri
    // stays readable.
    EXPECT_THAT(lines, Contains(R"(DEBUG リクエストボディ: {"code":"***","state":"***","code_verifier":"***",)"
                                R"("redirect_uri":"http://127.0.0.1:8000/callback"})"));
    EXPECT_THAT(lines, Contains(R"(DEBUG レスポンスボディ: {"access_token":"***","refresh_token":"***","expires_in":3600,)"
                                R"("user":{"id":"u","email":"e","name":"n"}})"));
    // The masked member lies one object down, so masking has to descend into nested values.
    EXPECT_THAT(lines, Contains(R"(DEBUG リクエストボディ: {"nested":{"code":"***"}})"));
}

}  // namespace
}  // namespace tarnwick::api
