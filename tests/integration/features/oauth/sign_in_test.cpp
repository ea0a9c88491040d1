// Sign-in in process, through the registry: the loopback server as a browser reaches it, each failure of
// the flow with its exact text or event (a TLS peer plays the backend), the configuration commands with the
// backend up and down, and the Google token manager against a token endpoint peer.
#include <gtest/gtest.h>

#include <sstream>

#include <sys/socket.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "app/commands.hpp"
#include "bridge/task_runner.hpp"
#include "features/oauth/commands.hpp"
#include "features/oauth/server.hpp"
#include "services/tokens/google_tokens.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
namespace oauth = features::oauth;

// Drives the sign-in, configuration and Google token code inside the test process, with local
// sockets in place of the browser, backend and token endpoint. The SignIn fixture supplies a
// context whose events land in RecordedEvents, under a lock because the sign-in is completed on
// background_ while the test waits in next. Flow tests call start for the redirect URI, play the
// browser with visit, wait for the event, and let background_ go idle before reading the store.
// The CallbackServer tests leave the fixture out and talk to the server directly. Tokens extends
// the fixture for the refresh rules.
struct RecordedEvents final : platform::EventSink {
    void emit(std::string_view event, const json& payload) override {
        std::lock_guard lock(mutex);
        events.push_back({std::string(event), payload});
        changed.notify_all();
    }
    // The first event, waiting for it at most 20 s.
    std::optional<std::pair<std::string, json>> next() {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so an event emitted before this call is not
        // missed.
        changed.wait_for(lock, 20s, [&] { return !events.empty(); });
        if (events.empty()) return std::nullopt;
        // The event is copied and stays in the list, so a test can still count the events
        // afterwards.
        return events.front();
    }
    std::mutex mutex;
    std::condition_variable changed;
    // Tests read this directly, without the lock, so they do it after wait_idle or when no sign-in
    // got under way.
    std::vector<std::pair<std::string, json>> events;
};

// A TCP port of 127.0.0.1 held (bound, not listening: connections are refused) for the test's life.
struct BusyPort {
    BusyPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port stays 0, so bind picks a free port and getsockname reads back which one it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // Closing gives the port up, so the object must stay in scope as long as a test counts on the
    // port being busy.
    ~BusyPort() { ::close(fd); }
    int fd = -1;
    std::uint16_t port = 0;
};

// A client socket of 127.0.0.1:port, closed at scope end.
struct RawClient {
    explicit RawClient(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor cannot return the outcome, so it is kept for the tests that need to know
        // the connection stands.
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd); }
    // MSG_NOSIGNAL turns a write to a connection the server has closed into a failed send. Without
    // it SIGPIPE would end the whole test program, and the slow-client test does write to closed
    // connections.
    bool send(std::string_view bytes) const { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
    // Everything the server sends until it closes the connection, at most `limit` of waiting for it.
    std::optional<std::string> read_to_end(std::chrono::milliseconds limit = 10s) const {
        std::string out;
        // The deadline is fixed once, so a peer that sends a little at a time cannot extend it.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // Running out of time gives nullopt even if bytes have arrived. A connection closed
            // without a word gives an empty string instead, and the tests on cut-off clients rely
            // on that difference.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return out;  // closed (or reset) by the server
            out.append(buf, static_cast<size_t>(n));
        }
    }
    int fd = -1;
    bool connected = false;
};

// One request with the given Host line ("" : none) and what the server answers before it closes.
std::string raw_get(std::uint16_t port, const std::string& target, const std::string& host_lines) {
    RawClient c(port);
    // host_lines brings its own line ends, so it can hold no Host header, one or several.
    // Connection: close asks for the end of stream that read_to_end waits for.
    c.send("GET " + target + " HTTP/1.1\r\n" + host_lines + "Connection: close\r\n\r\n");
    return c.read_to_end().value_or("<no answer>");
}

// Without a line end, find returns npos and the whole text is kept, so "<no answer>" shows up in
// the failure message.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

size_t open_descriptors() {
    // Counts for the whole process, so both the test's client sockets and the server's side of
    // them are included. The iterator's own descriptor is counted too, which cancels out when two
    // counts are compared.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Three non-empty parts joined by two dots, the form the sign-in accepts as a bearer token.
// Compare "a..c" in the failure table.
constexpr const char* kJwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln";

class SignIn : public testing::Test {
protected:
    // HOME points into the temporary directory, so the store and the configuration file are
    // written there rather than in the real home.
    SignIn() {
        env_.set("HOME", home_.path().string());
        env_.set("TARNWICK_GOOGLE_TOKEN_URL", peer_.url("/token"));
        auth_url_ = peer_.base_url();
    }

    platform::Context ctx() {
        // The context holds a lambda over this fixture and a pointer to background_, so it must
        // not outlive the fixture. The lambda reads auth_url_ when called, which lets a test
        // change the backend address between two commands.
        return platform::Context{env_, clock_, events_,
                                 platform::HttpSettings{peer_.ca_file(), std::chrono::milliseconds(10000)},
                                 [this] { return platform::ServiceUrls{auth_url_, ""}; }, &background_};
    }

    // "ok:<compact result>" or "err:<error text>".
    std::string call(const std::string& name, const json& args = json::object()) {
        auto c = ctx();
        auto result = registry_.call(name, args, c);
        // The prefix lets one string comparison check both the outcome and the exact text.
        return result ? "ok:" + result->dump() : "err:" + result.error();
    }

    // Starts a sign-in whose backend answers `start` (no auth_url: no browser opens); the redirect URI sent.
    std::string start(const json& start_answer, std::chrono::milliseconds wait = 10s) {
        // The answer has to be in place before the command runs, since the command contacts the
        // backend at once.
        peer_.reply("POST", "/auth/google/start", 200, start_answer.dump());
        oauth::SignInSettings settings;
        settings.wait = wait;
        // Both c and the registry below are gone when start returns, while the completion is still
        // waiting for its redirect. The completion must therefore not hold references to either.
        auto c = ctx();
        bridge::Registry r;
        for (auto& command : oauth::commands_with(settings)) r.add(std::move(command));
        auto started = r.call("start_google_login_via_api", json::object(), c);
        EXPECT_TRUE(started) << started.error();
        // The empty string marks a failed start. ASSERT cannot be used in a function that returns
        // a value, so callers check the URI themselves.
        if (!started) return "";
        // ordered_json keeps insertion order, so comparing the dumped text also fixes the order of
        // the keys.
        EXPECT_EQ(started->dump(), json({{"success", true},
                                         {"message", "APIサーバー経由で認証URLが開かれました。ブラウザで認証を完了してください。"},
                                         {"auth_url", nullptr}})
                                       .dump());
        // Taken from the peer's latest request, which is still the start request here. Once the
        // browser has come back, the code exchange may have taken its place.
        return json::parse(peer_.requests().back().body)["redirect_uri"].get<std::string>();
    }

    // The browser arriving at the loopback server.
    httplib::Result visit(const std::string& redirect_uri, const std::string& query) {
        auto origin = redirect_uri.substr(0, redirect_uri.find("/callback"));
        // A new client for each visit has to connect afresh, so a visit after the server has
        // stopped fails instead of reusing an open connection.
        httplib::Client c(origin);
        return c.Get("/callback" + query);
    }

    json stored() {
        // The path comes from the code under test, whereas the end-to-end test spells it out.
        std::ifstream in(secure_storage::store_file_path(env_));
        return in ? json::parse(in) : json::object();
    }

    test::TempDir home_;
    test::TlsPeer peer_;
    platform::MapEnv env_;
    // Starts at the real time. Expiry times in the tests are computed from this clock, not from
    // the system's.
    platform::ManualClock clock_{std::chrono::system_clock::now()};
    RecordedEvents events_;
    std::string auth_url_;
    const bridge::Registry registry_ = app::build_registry();
    bridge::TaskRunner background_;  // last: waits for the completion tasks before the rest goes
};

TEST_F(SignIn, CompletesWithTheBackendsTokensAndProfile) {
    auto uri = start({{"auth_url", nullptr}, {"state", "S-1"}, {"code_verifier", "V-1"}});
    ASSERT_TRUE(uri.starts_with("http://127.0.0.1:")) << uri;
    // These values are already in the store when start returns, before a browser has arrived.
    EXPECT_EQ(stored()["oauth_state"], "S-1");
    EXPECT_EQ(stored()["oauth_code_verifier"], "V-1");
    EXPECT_EQ(stored()["oauth_redirect_uri"], uri);
    EXPECT_EQ(stored()["oauth_server_port"], uri.substr(17, uri.find("/callback") - 17));

    // Set before the visit, because the redirect sets off the exchange. The user object leaves out
    // picture and locale and gives verified_email as "yes"; the event below must carry null, null
    // and true for them.
    peer_.reply("POST", "/auth/google/callback", 200,
                json({{"access_token", kJwt}, {"refresh_token", "1//r"}, {"expires_in", 3600},
                      {"user", {{"id", "u1"}, {"email", "a@example.com"}, {"name", "A"}, {"verified_email", "yes"}}}})
                    .dump());
    auto page = visit(uri, "?code=4%2Fc&state=S-1&scope=openid");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("認証完了"), std::string::npos);
    auto event = events_.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, "auth-success");
    EXPECT_EQ(event->second.dump(),
              R"({"user":{"id":"u1","email":"a@example.com","name":"A","picture":null,"verified_email":true,"locale":null},)"
              R"("message":"APIサーバー経由でログインが完了しました"})");
    // The event has arrived, so the latest request is now the exchange. The code was sent by the
    // browser as 4%2Fc and must reach the backend decoded, as 4/c.
    EXPECT_EQ(json::parse(peer_.requests().back().body).dump(),
              json({{"code", "4/c"}, {"state", "S-1"}, {"code_verifier", "V-1"}, {"redirect_uri", uri}}).dump());
    // The event can be seen while the completion task is still running. The store and the stopped
    // server are checked after the task has ended.
    background_.wait_idle();
    EXPECT_EQ(stored()["api_jwt_token"], kJwt);
    EXPECT_EQ(stored()["google_refresh_token"], "1//r");
    EXPECT_EQ(stored()["google_user_profile"]["email"], "a@example.com");
    EXPECT_FALSE(visit(uri, "?code=x&state=S-1")) << "the server is stopped";
}

// One row of the failure table: what the backend and the browser send, and the payload the single
// auth-error event must carry. The name becomes part of the gtest name, so it may hold only
// letters, digits and underscores.
struct FlowFailure {
    std::string name;
    json start_answer;
    std::string query;         // the browser's redirect
    std::string token_answer;  // the backend's answer to the exchange ("" : not reached)
    std::string error, details;
};

class SignInFails : public SignIn, public testing::WithParamInterface<FlowFailure> {};

TEST_P(SignInFails, WithOneEventAndTheServerStopped) {
    const auto& c = GetParam();
    // Rows with an empty token_answer must fail before the exchange, so the peer gets no answer to
    // give.
    if (!c.token_answer.empty()) peer_.reply("POST", "/auth/google/callback", 200, c.token_answer);
    auto uri = start(c.start_answer);
    auto page = visit(uri, c.query);
    ASSERT_TRUE(page);
    auto event = events_.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, "auth-error");
    EXPECT_EQ(event->second.dump(), json({{"error", c.error}, {"details", c.details}}).dump());
    // Waiting for the task to end first means that a late second event would be counted below.
    background_.wait_idle();
    EXPECT_EQ(events_.events.size(), 1u);
    EXPECT_FALSE(stored().contains("api_jwt_token"));
    EXPECT_FALSE(visit(uri, c.query));
}

// Without an auth_url no browser is opened, so the test plays the browser itself.
const json kStarted = {{"state", "S-1"}, {"code_verifier", "V-1"}};

// In backend_sent_no_state the start answer has no state, and the redirect ends the attempt with
// an error. When a state was issued, a redirect without it leaves the attempt waiting. In
// bearer_not_a_jwt, "a..c" has the two dots of a JWT but an empty middle part, so counting dots
// would not be enough.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInFails,
    testing::Values(
        FlowFailure{"cancelled", kStarted, "?error=access_denied&state=S-1", "", "認証エラー",
                    "ユーザーによって認証がキャンセルされました"},
        FlowFailure{"missing_code", kStarted, "?state=S-1", "", "認証エラー", "認証コードが含まれていません"},
        FlowFailure{"backend_sent_no_state", {{"code_verifier", "V"}}, "?code=c&state=", "", "認証エラー",
                    "stateパラメータが含まれていません"},
        FlowFailure{"bearer_not_a_jwt", kStarted, "?code=c&state=S-1",
                    R"({"access_token":"a..c","refresh_token":"r"})", "トークン形式が無効です",
                    "受信したトークンがJWT形式ではありません"}),
    [](const auto& p) { return p.param.name; });

// Anyone on the machine can reach the loopback port. A redirect without the attempt's state, or one not
// addressed to the server, is shown the error page (or refused) but the attempt goes on: the real redirect
// that follows still signs in.
TEST_F(SignIn, CallbacksWithoutTheIssuedStateLeaveTheAttemptWaiting) {
    peer_.reply("POST", "/auth/google/callback", 200, json({{"access_token", kJwt}}).dump());
    auto uri = start(kStarted);
    ASSERT_FALSE(uri.empty());
    // The list includes a cancellation without the state, which must not end the attempt, and
    // "s-1", which differs from the issued "S-1" in case alone. The error page is served with
    // status 200, so the body tells it apart.
    for (const char* forged : {"?code=c&state=S-2", "?error=access_denied&state=forged", "?error=access_denied",
                               "?code=c", "", "?code=c&state=s-1"}) {
        auto page = visit(uri, forged);
        ASSERT_TRUE(page) << forged;
        EXPECT_EQ(page->status, 200) << forged;
        EXPECT_NE(page->body.find("認証エラー"), std::string::npos) << forged;
    }
    const auto port = static_cast<std::uint16_t>(std::stoi(uri.substr(17, uri.find("/callback") - 17)));
    // The state is the right one, but the Host line names another server. The request must be
    // refused without using the state up, because the visit below still needs it.
    EXPECT_EQ(status_line(raw_get(port, "/callback?code=c&state=S-1", "Host: evil.example:" + std::to_string(port) + "\r\n")),
              "HTTP/1.1 400 Bad Request");

    auto page = visit(uri, "?code=c&state=S-1");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("認証完了"), std::string::npos);
    auto event = events_.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, "auth-success");
    background_.wait_idle();
    // One event in total shows that the forged redirects raised none of their own.
    EXPECT_EQ(events_.events.size(), 1u);
    EXPECT_EQ(stored()["api_jwt_token"], kJwt);
}

TEST_F(SignIn, BackendRefusingTheExchangeIsATokenExchangeError) {
    peer_.reply("POST", "/auth/google/callback", 400, R"({"error":"invalid_grant"})");
    auto uri = start(kStarted);
    ASSERT_TRUE(visit(uri, "?code=c&state=S-1"));
    auto event = events_.next();
    ASSERT_TRUE(event);
    // The details are built from the status; the backend's "invalid_grant" does not appear in
    // them.
    EXPECT_EQ(event->second.dump(), json({{"error", "トークン交換エラー"}, {"details", "クライアントエラー: 400"}}).dump());
}

TEST_F(SignIn, NoRedirectWithinTheWaitIsACallbackError) {
    // The test does not move clock_, so these 100 ms pass in real time.
    auto uri = start(kStarted, 100ms);
    ASSERT_FALSE(uri.empty());
    auto event = events_.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->second.dump(), json({{"error", "コールバックエラー"}, {"details", "コールバック待機がタイムアウトしました"}}).dump());
}

TEST_F(SignIn, StartFailures) {
    // The backend refuses the start.
    peer_.reply("POST", "/auth/google/start", 503, "{}");
    // The steps of this test share one peer, and each new reply for the same path takes the place
    // of the one before.
    EXPECT_EQ(call("start_google_login_via_api"), "err:APIサーバー経由の認証開始に失敗しました: サーバーエラー: 503");

    // An authorisation URL that is not a web page is never handed to the opener.
    env_.set("BROWSER", "/bin/false");
    // The URL is refused for its scheme, before BROWSER matters. The expected text names the
    // scheme rule rather than a failed program.
    peer_.reply("POST", "/auth/google/start", 200, R"({"auth_url":"file:///etc/passwd","state":"S","code_verifier":"V"})");
    EXPECT_EQ(call("start_google_login_via_api"),
              "err:ブラウザで認証URLを開けませんでした: http または https の URL ではありません");

    // Every port busy.
    BusyPort busy;
    bridge::Registry r;
    // The range runs from busy.port to busy.port, so there is a single candidate port and all 10
    // attempts meet it.
    for (auto& command : oauth::commands_with({{busy.port, busy.port, 10, 5000ms}, 1s})) r.add(std::move(command));
    auto c = ctx();
    auto busy_start = r.call("start_google_login_via_api", json::object(), c);
    ASSERT_FALSE(busy_start);
    EXPECT_EQ(busy_start.error(), "10回の試行後もサーバーの起動に失敗しました");

    // The backend down.
    auth_url_ = "https://127.0.0.1:" + std::to_string(busy.port);
    // The port is bound but not listening, so the connection is refused. Only the beginning is
    // compared, because the transport error's own text follows it.
    EXPECT_TRUE(call("start_google_login_via_api").starts_with("err:APIサーバー経由の認証開始に失敗しました: リクエストエラー: "));
    // A failed start is told in the command's answer alone. No event may be emitted as well.
    EXPECT_TRUE(events_.events.empty());
}

TEST_F(SignIn, CallbackCommandWithoutAStartedSignIn) {
    // The verifier is put in the store by a start, and this test's fresh home has none.
    EXPECT_EQ(call("handle_google_callback_via_api", {{"code", "c"}, {"state", "s"}}),
              "err:code_verifierが見つかりません。先にstart_google_login_via_apiを呼び出してください。");
}

// --- the loopback server ---------------------------------------------------------------------------------

TEST(CallbackServer, DeliversOnlyTheFirstCallbackWithAnIssuedState) {
    platform::ManualClock clock;
    auto started = oauth::CallbackServer::start(clock);
    ASSERT_TRUE(started) << started.error();
    // started owns the server and this is a reference into it, so started must stay in scope to
    // the end of the test.
    auto& server = **started;
    EXPECT_GE(server.port(), 8000);
    EXPECT_LE(server.port(), 9000);
    // Callbacks are matched against registered states, so this has to come before the first
    // browser request that should count.
    server.validator().register_state("S");
    httplib::Client browser("127.0.0.1", server.port());

    auto root = browser.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->body, "<html><body><h1>OAuth callback server is running</h1><p>このサーバーはOAuth認証のコールバックを待機しています。</p></body></html>");
    // %zz is not valid percent-encoding. The request fails while the query is read and leaves S
    // unused, although it names it.
    auto bad = browser.Get("/callback?code=%zz&state=S");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(bad->body, "Failed to deserialize query string: invalid percent-encoding");
    auto forged = browser.Get("/callback?code=c&state=forged");
    ASSERT_TRUE(forged);
    EXPECT_NE(forged->body.find("認証エラー"), std::string::npos);

    // This is the first callback with the issued state, so it becomes the result even though it
    // has no code.
    auto first = browser.Get("/callback?state=S");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(first->body.find("認証エラー"), std::string::npos);
    // The page follows the request's own query and reports success, yet the result below is still
    // the first callback's MissingCode.
    auto second = browser.Get("/callback?code=c&state=S&x=<script>");
    ASSERT_TRUE(second);
    EXPECT_NE(second->body.find("認証完了"), std::string::npos);
    // The page may contain one script element of its own; a second would be the x parameter echoed
    // back. If there is none, npos + 1 wraps to 0 and the search from the start finds nothing
    // again.
    EXPECT_EQ(second->body.find("<script>", second->body.find("<script>") + 1), std::string::npos);

    auto result = server.wait_for_result(1s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error_type, oauth::CallbackErrorKind::MissingCode);
    // The result can be taken once. A second wait gets this error at once or later, but not the
    // old result.
    EXPECT_EQ(server.wait_for_result(1s).error(), "結果受信チャンネルが既に使用されています");
    EXPECT_TRUE(server.stop());
    // Stopping a stopped server succeeds too, so callers need not keep track.
    EXPECT_TRUE(server.stop());
    EXPECT_FALSE(browser.Get("/"));
}

// Only requests that name the server itself are answered (a page elsewhere can make the browser send others
// under a name it controls); the rest get 400 and cannot deliver anything, not even with the issued state.
TEST(CallbackServer, AnswersOnlyRequestsAddressedToIt) {
    platform::ManualClock clock;
    auto started = oauth::CallbackServer::start(clock);
    ASSERT_TRUE(started) << started.error();
    auto& server = **started;
    server.validator().register_state("S");
    const auto port = std::to_string(server.port());
    // body is compared for refused requests only, so the accepted cases leave it empty.
    struct Case {
        std::string name, host_lines, status, body;
    };
    const std::string ok = "HTTP/1.1 200 OK", refused = "HTTP/1.1 400 Bad Request", why = "Invalid Host header";
    // other_port puts a 1 in front of the real port, so 8123 becomes 18123, and
    // name_ending_in_loopback ends in the right address and port. Both would pass a check that
    // looks for a matching part instead of the whole value.
    const std::vector<Case> cases = {
        {"loopback_address", "Host: 127.0.0.1:" + port + "\r\n", ok, ""},
        {"localhost", "Host: localhost:" + port + "\r\n", ok, ""},
        {"localhost_capitals", "host: LocalHost:" + port + "\r\n", ok, ""},
        {"no_host", "", refused, why},
        {"other_name", "Host: attacker.example:" + port + "\r\n", refused, why},
        {"name_ending_in_loopback", "Host: evil127.0.0.1:" + port + "\r\n", refused, why},
        {"no_port", "Host: 127.0.0.1\r\n", refused, why},
        {"other_port", "Host: 127.0.0.1:1" + port + "\r\n", refused, why},
        {"two_hosts", "Host: 127.0.0.1:" + port + "\r\nHost: attacker.example\r\n", refused, ""},  // malformed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_line(raw_get(server.port(), "/", c.host_lines)), c.status) << c.name;
        // Refused hosts are tried again on /callback with the issued state. Accepted hosts ask for
        // "/" only, so S is still unused after the loop.
        if (c.status == refused) {
            auto answer = raw_get(server.port(), "/callback?code=c&state=S", c.host_lines);
            EXPECT_EQ(status_line(answer), c.status) << c.name;
            // Including the blank line that ends the headers means the body is compared as a
            // whole, so an empty expected body must really be empty.
            EXPECT_TRUE(answer.ends_with("\r\n\r\n" + c.body)) << c.name << ": " << answer;
        }
    }
    // None of them used the state up or reached the waiting flow.
    httplib::Client browser("127.0.0.1", server.port());
    auto page = browser.Get("/callback?code=c&state=S");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("認証完了"), std::string::npos);
    auto result = server.wait_for_result(1s);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_valid);
}

// Clients that trickle a request head in, however steadily, are cut off at the head deadline, and never
// stand between the browser and its answer.
TEST(CallbackServer, SlowClientsAreCutOffAndDoNotHoldTheBrowser) {
    platform::ManualClock clock;
    oauth::CallbackServerSettings settings;
    settings.head_deadline = 500ms;
    auto started = oauth::CallbackServer::start(clock, settings);
    ASSERT_TRUE(started) << started.error();
    auto& server = **started;
    server.validator().register_state("S");

    std::vector<std::unique_ptr<RawClient>> slow;
    // The 40 connections stand before the browser arrives, so a server that handled clients one
    // after another would keep it waiting.
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(slow.back()->connected);
    }
    // A byte every 50 ms, far more often than any per-read timeout; the whole head would take minutes.
    std::atomic<bool> done{false};
    std::atomic<int> cut_off{0};
    // Declared after slow and done, so the thread is joined before either is destroyed, also when
    // an ASSERT leaves the test early. The lambda does not watch the stop token; it ends through
    // done, the end of the head, or a round in which no send succeeds.
    std::jthread drip([&] {
        // 16 + 11 + 4000 = 4027 bytes, one every 50 ms, come to about 201 seconds. The blank line
        // that would complete the head is left out.
        const std::string head = "GET / HTTP/1.1\r\nX-Padding: " + std::string(4000, 'a');
        for (size_t i = 0; i < head.size() && !done; ++i) {
            int open = 0;
            for (auto& c : slow)
                if (c->fd >= 0 && c->send(head.substr(i, 1))) ++open;
            if (open == 0) break;
            std::this_thread::sleep_for(50ms);
        }
    });
    httplib::Client browser("127.0.0.1", server.port());
    browser.set_read_timeout(3s);
    auto page = browser.Get("/callback?code=c&state=S");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_NE(page->body.find("認証完了"), std::string::npos);

    // The clients go on sending while this waits, since done is set afterwards. The server
    // therefore cannot have closed them merely for falling silent.
    for (auto& c : slow)
        if (c->read_to_end(10s)) ++cut_off;  // closed by the server, with nothing to say
    done = true;
    EXPECT_EQ(cut_off, 40);
    EXPECT_TRUE(server.wait_for_result(1s));
}

// A crowd of idle connections is held to the cap, the longest idle closed first, and the browser that
// arrives after them is answered.
TEST(CallbackServer, IdleConnectionsAreCappedOldestFirst) {
    platform::ManualClock clock;
    oauth::CallbackServerSettings settings;
    settings.max_connections = 8;
    settings.head_deadline = 60s;  // only the cap may close them here
    auto started = oauth::CallbackServer::start(clock, settings);
    ASSERT_TRUE(started) << started.error();
    auto& server = **started;
    server.validator().register_state("S");
    // Taken after the server has started, so its own sockets belong to the baseline.
    const size_t before = open_descriptors();

    // With 200 connections and a cap of 8, the loop below checks 0 to 191. The newest 8 are left
    // out, as the server may still hold some of them.
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawClient>(server.port()));
        ASSERT_TRUE(idle.back()->connected);
    }
    httplib::Client browser("127.0.0.1", server.port());
    browser.set_read_timeout(3s);
    // The browser is connection 201 and finds the server at its cap, so room has to be made for
    // it.
    auto page = browser.Get("/callback?code=c&state=S");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_NE(page->body.find("認証完了"), std::string::npos);

    // Every connection but the newest few was closed by the server, the oldest first.
    for (size_t i = 0; i + 8 < idle.size(); ++i) EXPECT_TRUE(idle[i]->read_to_end(10s)) << "connection " << i;
    // The test's own 200 sockets, and at most the cap on the server's side.
    EXPECT_LE(open_descriptors(), before + idle.size() + settings.max_connections);
    EXPECT_TRUE(server.wait_for_result(1s));
}

TEST(CallbackServer, RequestHeadsAreReadStrictly) {
    auto head = oauth::parse_request_head("GET /callback?code=a HTTP/1.1\r\nhOsT:  127.0.0.1:8080 \r\nAccept: */*\r\n\r\n");
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/callback?code=a");
    EXPECT_EQ(head->host, "127.0.0.1:8080");
    // Bare line feeds and a missing Host are accepted by the parser. Refusing a request without a
    // Host is left to the later host check.
    auto bare = oauth::parse_request_head("HEAD / HTTP/1.0\n\n");
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_FALSE(bare->host);

    // In order: an empty head, no version, a double space, an unsupported version, a bad character
    // in the method, a non-ASCII byte in the target, a header without a colon, an empty header
    // name, a folded line, a control character and a repeated Host. The literal is split after
    // \x01 because a following c would be read as part of the hex escape.
    for (const char* malformed : {"", "GET /\r\n\r\n", "GET  / HTTP/1.1\r\n\r\n", "GET / HTTP/2\r\n\r\n",
                                  "G(T / HTTP/1.1\r\n\r\n", "GET /a\x80 HTTP/1.1\r\n\r\n",
                                  "GET / HTTP/1.1\r\nNoColon\r\n\r\n", "GET / HTTP/1.1\r\n: v\r\n\r\n",
                                  "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n",
                                  "GET / HTTP/1.1\r\nA: b\x01" "c\r\n\r\n",
                                  "GET / HTTP/1.1\r\nHost: a\r\nHOST: b\r\n\r\n"})
        EXPECT_FALSE(oauth::parse_request_head(malformed)) << malformed;

    EXPECT_TRUE(oauth::is_own_host("127.0.0.1:8123", 8123));
    EXPECT_TRUE(oauth::is_own_host("LOCALHOST:8123", 8123));
    for (const char* other : {"127.0.0.1:81234", "127.0.0.1", "127.0.0.2:8123", "[::1]:8123", "localhost.:8123",
                              "x.localhost:8123", ":8123"})
        EXPECT_FALSE(oauth::is_own_host(other, 8123)) << other;
}

TEST(CallbackServer, WaitEndsWhenNothingArrives) {
    platform::ManualClock clock;
    auto server = oauth::CallbackServer::start(clock);
    ASSERT_TRUE(server);
    // The manual clock stands still here, so the 50 ms are real time.
    EXPECT_EQ((*server)->wait_for_result(50ms).error(), "コールバック待機がタイムアウトしました");
}

// --- configuration commands --------------------------------------------------------------------------------

TEST_F(SignIn, ConfigurationWithTheBackendUpAndDown) {
    peer_.reply("GET", "//health", 200, "{}");
    auth_url_ = peer_.base_url() + "/";  // a trailing slash doubles the probe's slash
    EXPECT_EQ(call("get_config_details"),
              "ok:" + json({{"api_server_healthy", true}, {"config_available", true}, {"config_source", "api_server"},
                            {"api_base_url", auth_url_}, {"test_mode", false}})
                          .dump());
    EXPECT_EQ(call("check_api_config_availability"),
              R"(ok:{"api_available":true,"config_source":"api_server","message":"APIサーバーから設定を正常に取得しました。"})");
    // The latest request is the health probe of the command above, which uses this agent name
    // rather than the one sent with other backend calls.
    EXPECT_EQ(peer_.requests().back().header("User-Agent"), "Quorvel-Desktop/1.0");

    BusyPort down;
    // The port is held without listening, so the probe is refused at once. The two commands then
    // name the source differently: get_config_details says "none" and
    // check_api_config_availability says "environment".
    auth_url_ = "https://127.0.0.1:" + std::to_string(down.port);
    EXPECT_EQ(call("get_config_details"),
              "ok:" + json({{"api_server_healthy", false}, {"config_available", true}, {"config_source", "none"},
                            {"api_base_url", auth_url_}, {"test_mode", false}})
                          .dump());
    EXPECT_EQ(call("check_api_config_availability"),
              R"(ok:{"api_available":false,"config_source":"environment","message":"APIサーバーが利用できません。環境変数からの設定を使用します。"})");

    auth_url_ = "";
    // Without a backend address the command fails, instead of reporting an unhealthy server.
    EXPECT_EQ(call("get_config_details"), "err:環境変数AUTH_API_URLまたはDESKTOP_AUTH_API_URLが設定されていません。");
}

TEST_F(SignIn, SetOauthConfigWritesTheFileAndClearsGoogleTokens) {
    json config = {{"client_id", "x.apps.googleusercontent.com"}, {"auth_url", "https://a"}, {"token_url", "https://t"},
                   {"api_base_url", "https://api"}, {"scopes", {"openid", "email", "profile"}}, {"test_mode", true}};
    // Planted so that the check further down can show that set_oauth_config removes it.
    secure_storage::Store::open(env_).set_string("google_access_token", "ya29");
    EXPECT_EQ(call("validate_oauth_config", {{"config", config}}), "ok:true");
    EXPECT_EQ(call("set_oauth_config", {{"config", config}}), "ok:null");
    auto file = home_.path() / "Library/Application Support/tarnwick/oauth_config.json";
    std::stringstream text_stream;
    text_stream << std::ifstream(file).rdbuf();
    const std::string text = text_stream.str();
    // The file keeps the keys in the order given, indented by two spaces, with a line end after
    // the last brace.
    EXPECT_EQ(text, config.dump(2) + "\n");
    // Masking with perms::all leaves the nine read, write and execute bits. They must equal 0600
    // exactly, so access for group or others fails the test.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(stored().contains("google_access_token"));
    // The effective configuration stays what the program runs with.
    EXPECT_EQ(call("get_oauth_config"), "ok:" + json({{"client_id", ""}, {"auth_url", ""}, {"token_url", ""},
                                                      {"api_base_url", auth_url_}, {"scopes", json::array()},
                                                      {"test_mode", false}}).dump());
    // test_mode has no default: leaving it out is an argument error, not false.
    config.erase("test_mode");
    EXPECT_EQ(call("validate_oauth_config", {{"config", config}}),
              "err:invalid args `config` for command `validate_oauth_config`: missing field `test_mode`");
}

// --- the Google token manager ------------------------------------------------------------------------------

class Tokens : public SignIn {
protected:
    // The expiry is counted from the manual clock, so a negative left gives a set that has already
    // expired. The function returns void because it uses ASSERT, which on failure leaves this
    // helper but not the test that called it.
    void store_set(std::chrono::seconds left, std::optional<std::string> refresh = "1//old") {
        secure_storage::TokenSet set{"ya29.old", refresh, clock_.now() + left, "Bearer", "openid email"};
        ASSERT_TRUE(secure_storage::Store::open(env_).save_token_set("google", set));
    }
    // True only when none of the five keys is left, so a set that was cleared in part counts as
    // not cleared.
    bool google_keys_gone() {
        auto s = stored();
        for (const char* k : {"google_access_token", "google_refresh_token", "google_expires_at", "google_token_type", "google_scope"})
            if (s.contains(k)) return false;
        return true;
    }
};

TEST_F(Tokens, RenewsAt300SecondsLeftNotAt301) {
    // The peer could answer a renewal from the beginning, so a request sent too early at 301
    // seconds would show up in the count.
    peer_.reply("POST", "/token", 200, R"({"access_token":"ya29.new","expires_in":3599})");
    store_set(301s);
    auto c = ctx();
    auto untouched = services::tokens::TokenManager(c).refresh_if_needed("cid");
    ASSERT_TRUE(untouched);
    // The outer value says that the call succeeded, the inner one holds the new set. Empty inside
    // means there was nothing to renew, which is not an error.
    EXPECT_FALSE(*untouched);
    EXPECT_EQ(peer_.count("POST", "/token"), 0u);

    store_set(300s);
    auto renewed = services::tokens::TokenManager(c).refresh_if_needed("cid");
    ASSERT_TRUE(renewed && *renewed) << (renewed ? "" : renewed.error());
    EXPECT_EQ((*renewed)->access_token, "ya29.new");
    // The answer held only access_token and expires_in, so the refresh token, type and scope are
    // carried over from the stored set.
    EXPECT_EQ((*renewed)->refresh_token, "1//old");
    EXPECT_EQ((*renewed)->token_type, "Bearer");
    EXPECT_EQ((*renewed)->scope, "openid email");
    // The new expiry is the clock's time plus expires_in. It can be compared exactly because the
    // test does not move the clock.
    EXPECT_EQ((*renewed)->expires_at, clock_.now() + 3599s);
    auto request = peer_.requests().back();
    // The body is form-encoded, so the slashes of "1//old" are sent as %2F.
    EXPECT_EQ(request.body, "client_id=cid&refresh_token=1%2F%2Fold&grant_type=refresh_token");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");

    store_set(-1h);  // already expired: renewed, not refused
    EXPECT_TRUE(services::tokens::TokenManager(c).refresh_if_needed("cid").value());
}

// Google's endpoint gets the HTTP client's default request, which names no user agent: the backend's
// "tarnwick-desktop/1.0" is for the backend only.
TEST_F(Tokens, TheGrantCarriesNoUserAgent) {
    peer_.reply("POST", "/token", 200, R"({"access_token":"ya29.new","expires_in":3599})");
    store_set(10s);
    auto c = ctx();
    // refresh sends its request whatever time is left, which StatusTable uses with a set still
    // valid for an hour.
    ASSERT_TRUE(services::tokens::TokenManager(c).refresh("cid"));
    ASSERT_EQ(peer_.count("POST", "/token"), 1u);
    EXPECT_EQ(peer_.requests().back().header("User-Agent"), std::nullopt);
}

TEST_F(Tokens, StatusTable) {
    struct Case {
        int status;
        bool cleared;
        std::string error;
    };
    // 400, 401 and 403 clear the stored set, so a new sign-in is needed. 429, 503 and 404 leave it
    // for a later try. 404 has no text of its own and shows the status, the reason and the body
    // "nope".
    const std::vector<Case> cases = {
        {400, true, "リフレッシュトークンが無効または期限切れです。再ログインが必要です。"},
        {401, true, "認証に失敗しました。再ログインが必要です。"},
        {403, true, "アクセスが拒否されました。アプリケーションの権限を確認してください。"},
        {429, false, "リクエストが多すぎます。しばらく待ってから再試行してください。"},
        {503, false, "Googleサーバーでエラーが発生しています。しばらく待ってから再試行してください。"},
        {404, false, "トークン更新に失敗しました (404 Not Found): nope"},
    };
    auto c = ctx();
    for (const auto& tc : cases) {
        // Stored again for each row, because an earlier status may have cleared the set.
        store_set(1h);
        peer_.reply("POST", "/token", tc.status, "nope", "text/plain");
        auto r = services::tokens::TokenManager(c).refresh("cid");
        ASSERT_FALSE(r) << tc.status;
        EXPECT_EQ(r.error(), tc.error);
        EXPECT_EQ(google_keys_gone(), tc.cleared) << tc.status;
    }
    // Inside refresh-if-needed any failure clears the set.
    store_set(10s);
    // In the table above the same 429 left the set in place when refresh was called directly. Here
    // the error also gains a prefix.
    peer_.reply("POST", "/token", 429, "{}");
    EXPECT_EQ(services::tokens::TokenManager(c).refresh_if_needed("cid").error(),
              "自動トークン更新に失敗しました: リクエストが多すぎます。しばらく待ってから再試行してください。");
    EXPECT_TRUE(google_keys_gone());
}

TEST_F(Tokens, AnswersThatCannotBeUsed) {
    auto c = ctx();
    store_set(1h);
    // expires_in is a string here, and "3600" is not converted to a number.
    peer_.reply("POST", "/token", 200, R"({"access_token":"ya29.new","expires_in":"3600"})");
    EXPECT_EQ(services::tokens::TokenManager(c).refresh("cid").error(), "有効期限が見つかりません");
    // An answer that cannot be used leaves the old set as it was, and its new access token is not
    // stored on its own.
    EXPECT_EQ(stored()["google_access_token"], "ya29.old");
    peer_.reply("POST", "/token", 200, R"({"expires_in":3600})");
    EXPECT_EQ(services::tokens::TokenManager(c).refresh("cid").error(), "アクセストークンが見つかりません");
    peer_.reply("POST", "/token", 200, R"({"access_token":"a","expires_in":3600,"refresh_token":"1//new","token_type":"bearer"})");
    auto r = services::tokens::TokenManager(c).refresh("");
    ASSERT_TRUE(r);
    // A refresh token sent in the answer replaces the stored one, and the token type is kept as
    // sent, in lower case.
    EXPECT_EQ(r->refresh_token, "1//new");
    EXPECT_EQ(r->token_type, "bearer");

    // Cleared first, so that the refresh token from the renewal above cannot remain beside the set
    // saved without one.
    ASSERT_TRUE(secure_storage::Store::open(env_).clear_token_set("google"));
    store_set(1h, std::nullopt);
    EXPECT_EQ(services::tokens::TokenManager(c).refresh("cid").error(), "リフレッシュトークンが見つかりません。再ログインが必要です。");
    // A set without a refresh token cannot be renewed and is removed, which is why the same call
    // gets a different error the second time.
    EXPECT_TRUE(google_keys_gone());
    EXPECT_EQ(services::tokens::TokenManager(c).refresh("cid").error(), "更新するトークンが見つかりません");
}

}  // namespace
}  // namespace tarnwick
