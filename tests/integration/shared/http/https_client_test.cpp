// The HTTPS client against a real TLS peer on 127.0.0.1: connections outliving one client (and never crossing
// from one configuration to another), and the bound on an answer's size.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "shared/http/https_client.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick::http {
namespace {

using namespace std::chrono_literals;

class HttpsClientTest : public testing::Test {
protected:
    test::TlsPeer peer;

    ClientOptions options() const { return {"tarnwick-desktop/1.0", 10s, peer.ca_file()}; }
    Request get(std::string_view path) const { return {Method::get, peer.url(path), {}, std::nullopt}; }

    // One request from a client of its own, gone when this returns.
    std::expected<Response, Failure> send_once(const ClientOptions& o, const Request& r) {
        auto client = Client::create(o);
        if (!client) return std::unexpected(Failure{FailureKind::builder, client.error()});
        return client->send(r);
    }
};

// ---- one pool of connections ----------------------------------------------------------------------------

TEST_F(HttpsClientTest, SuccessiveClientsOfOneConfigurationUseOneConnection) {
    peer.reply("GET", "/desktop/categories", 200, "[]");
    for (int i = 0; i < 20; ++i) {
        auto answer = send_once(options(), get("/desktop/categories"));
        ASSERT_TRUE(answer) << i << ": " << answer.error().message;
        EXPECT_EQ(answer->status, 200);
    }
    EXPECT_EQ(peer.count("GET", "/desktop/categories"), 20u);
    EXPECT_EQ(peer.handshakes(), 1u);
}

TEST_F(HttpsClientTest, ANewConnectionResumesTheTlsSessionOfAnEarlierClient) {
    // The peer closes each connection after its answer, so every request needs a new one.
    peer.on("GET", "/bye", [](const test::PeerRequest&) { return test::PeerReply{200, "{}", "application/json", {{"Connection", "close"}}}; });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(send_once(options(), get("/bye")));
    EXPECT_EQ(peer.handshakes(), 3u);
    EXPECT_EQ(peer.resumed_handshakes(), 2u);
}

TEST_F(HttpsClientTest, ClientsOnManyThreadsAtOnceAllGetTheirAnswersOverFewConnections) {
    peer.on("GET", "/echo", [](const test::PeerRequest& r) {
        return test::PeerReply{200, r.header("X-Caller").value_or("none"), "text/plain", {}};
    });
    constexpr int kThreads = 6, kRequests = 30;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                const std::string me = std::to_string(t) + "/" + std::to_string(i);
                auto answer = send_once(options(), {Method::get, peer.url("/echo"), {{"X-Caller", me}}, std::nullopt});
                if (!answer || answer->body != me) ++wrong[static_cast<std::size_t>(t)];
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_THAT(wrong, testing::Each(0));
    EXPECT_EQ(peer.count("GET", "/echo"), std::size_t{kThreads * kRequests});
    // No more connections than clients that ever existed at one time.
    EXPECT_LE(peer.handshakes(), std::size_t{kThreads});
}

TEST_F(HttpsClientTest, AnIdleConnectionIsNotInheritedByProcessesStartedMeanwhile) {
    peer.reply("GET", "/c", 200, "{}");
    ASSERT_TRUE(send_once(options(), get("/c")));
    // The client is gone; its connection to the peer is still open in this process.
    std::vector<int> to_peer;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
            ntohs(addr.sin_port) == peer.port())
            to_peer.push_back(fd);
    }
    ASSERT_EQ(to_peer.size(), 1u);
    EXPECT_TRUE(::fcntl(to_peer[0], F_GETFD) & FD_CLOEXEC);
}

// A connection made under one configuration never serves a client of another: a first client makes a
// connection and is gone, then a second client with one setting changed sends its request.
struct OtherConfiguration {
    const char* name;
    std::function<void(ClientOptions&, const std::filesystem::path& copy_of_peer_ca)> change;
    bool answered;  // whether the second client, on a connection of its own, gets an answer
    friend void PrintTo(const OtherConfiguration& c, std::ostream* os) { *os << c.name; }
};

class OtherConfigurationTest : public HttpsClientTest, public testing::WithParamInterface<OtherConfiguration> {};

TEST_P(OtherConfigurationTest, GetsAConnectionOfItsOwn) {
    const auto& c = GetParam();
    peer.on("GET", "/who", [](const test::PeerRequest& r) {
        return test::PeerReply{200, r.header("User-Agent").value_or(""), "text/plain", {}};
    });
    test::TempDir dir;
    const auto copy = dir.path() / "same-roots.pem";
    std::filesystem::copy_file(peer.ca_file(), copy);

    auto first = send_once(options(), get("/who"));
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->body, "tarnwick-desktop/1.0");
    ClientOptions second = options();
    c.change(second, copy);
    auto answer = send_once(second, get("/who"));
    if (c.answered) {
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->body, second.user_agent);
        EXPECT_EQ(peer.handshakes(), 2u);
    } else {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, FailureKind::connect) << answer.error().message;
        EXPECT_EQ(peer.count("GET", "/who"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pool, OtherConfigurationTest,
    testing::Values(
        OtherConfiguration{"roots_that_do_not_cover_the_peer",
                           [](ClientOptions& o, const auto&) {
                               static test::Identity stranger;
                               o.extra_ca_file = stranger.files.ca_cert;
                           },
                           false},
        OtherConfiguration{"built_in_roots_only", [](ClientOptions& o, const auto&) { o.extra_ca_file.reset(); }, false},
        OtherConfiguration{"same_roots_from_another_file",
                           [](ClientOptions& o, const auto& copy) { o.extra_ca_file = copy; }, true},
        OtherConfiguration{"another_user_agent", [](ClientOptions& o, const auto&) { o.user_agent = "probe/2.0"; }, true},
        OtherConfiguration{"another_time_limit", [](ClientOptions& o, const auto&) { o.timeout = 20s; }, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(HttpsClientTest, NothingOfOneCallerReachesTheNextOnTheSameConnection) {
    peer.on("POST", "/first", [](const test::PeerRequest&) {
        return test::PeerReply{200, "{}", "application/json", {{"Set-Cookie", "session=SECRET; Path=/"}}};
    });
    peer.reply("DELETE", "/second", 200, "{}");
    peer.reply("GET", "/third", 200, "{}");
    ASSERT_TRUE(send_once(options(), {Method::post, peer.url("/first"),
                                      {{"Authorization", "Bearer SECRET"}, {"Content-Type", "application/json"}},
                                      R"({"token":"SECRET"})"}));
    ASSERT_TRUE(send_once(options(), {Method::del, peer.url("/second"), {}, std::nullopt}));
    ASSERT_TRUE(send_once(options(), get("/third")));

    auto seen = peer.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body, R"({"token":"SECRET"})");
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].header("Authorization"), std::nullopt) << seen[i].path;
        EXPECT_EQ(seen[i].header("Cookie"), std::nullopt) << seen[i].path;
        EXPECT_EQ(seen[i].header("Content-Type"), std::nullopt) << seen[i].path;
        EXPECT_EQ(seen[i].body, "") << seen[i].path;
    }
    EXPECT_EQ(seen[1].method, "DELETE");
    EXPECT_EQ(seen[2].method, "GET");
    EXPECT_EQ(peer.handshakes(), 1u);  // it was the same connection
}

// ---- connections the server closes while they wait in the pool ------------------------------------------

// A server closes a keep-alive connection that stayed idle past its limit; when that happens just as the
// client sends on it, the request meets a closed connection. A request that changes nothing goes again on a
// fresh connection, every time this happens, for the life of the process.
TEST_F(HttpsClientTest, ARequestThatChangesNothingGoesAgainOnAFreshConnection) {
    peer.reply("GET", "/c", 200, "{}");
    peer.reply("HEAD", "/c", 200, "");
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(send_once(options(), get("/c"))) << round;
        peer.expire_idle_connections();
        const Method m = round % 2 ? Method::head : Method::get;
        auto again = send_once(options(), {m, peer.url("/c"), {}, std::nullopt});
        ASSERT_TRUE(again) << round << ": " << again.error().message;
        EXPECT_EQ(again->status, 200);
    }
    EXPECT_EQ(peer.dropped(), std::size_t{kRounds});
}

// A request that may change something is never sent twice: the server may have acted on the first one
// before it closed the connection.
TEST_F(HttpsClientTest, ARequestThatMayChangeSomethingIsNeverSentTwice) {
    peer.reply("GET", "/c", 200, "{}");
    for (Method m : {Method::post, Method::put, Method::del}) {
        const std::string path = std::string("/") + std::string(method_name(m));
        peer.reply(std::string(method_name(m)), path, 200, "{}");
        ASSERT_TRUE(send_once(options(), get("/c")));
        peer.expire_idle_connections();
        auto sent = send_once(options(), {m, peer.url(path), {{"Content-Type", "application/json"}},
                                          m == Method::del ? std::nullopt : std::optional<std::string>(R"({"a":1})")});
        EXPECT_EQ(peer.count(method_name(m), path), 1u) << method_name(m);
        ASSERT_FALSE(sent) << method_name(m);
        EXPECT_EQ(sent.error().kind, FailureKind::other);
        EXPECT_EQ(sent.error().message,
                  "the connection closed before any answer; the request is not sent again, since the server may have "
                  "received it");
    }
    // The pool carries on with fresh connections.
    auto next = send_once(options(), {Method::post, peer.url("/POST"), {}, R"({"b":2})"});
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(peer.count("POST", "/POST"), 2u);
    EXPECT_EQ(peer.dropped(), 3u);
}

// ---- redirects -------------------------------------------------------------------------------------------

// A request to peer "here" answered with a redirect, to "here" or to "there" (another port: another origin).
// Within the origin it goes on as HTTP says; to another origin only with nothing of the caller's on it.
struct RedirectCase {
    const char* name;
    int status;
    Method method;
    bool credential;         // "Authorization: Bearer SECRET"
    bool body;               // a JSON body
    bool elsewhere;          // the Location is on the other peer
    Redirects redirects;
    std::optional<std::string> arrives;  // the method that reaches /moved (with body and credential as noted); none: refused
    bool arrives_with_body;
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

class RedirectTest : public testing::TestWithParam<RedirectCase> {
protected:
    test::Identity identity;
    test::TlsPeer here{identity.files}, there{identity.files};
    ClientOptions options() const { return {"tarnwick-desktop/1.0", 10s, identity.files.ca_cert}; }
};

TEST_P(RedirectTest, IsFollowedOnlyWithNothingOfTheCallersToAnotherOrigin) {
    const auto& c = GetParam();
    test::TlsPeer& target = c.elsewhere ? there : here;
    const std::string method(method_name(c.method));
    here.redirect(method, "/start", c.status, target.url("/moved"));
    for (const char* m : {"GET", "HEAD", "POST", "PUT", "DELETE"}) target.reply(m, "/moved", 200, R"({"moved":true})");
    Request request{c.method, here.url("/start"), {}, std::nullopt};
    if (c.credential) request.headers.emplace_back("Authorization", "Bearer SECRET");
    if (c.body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = R"({"refresh_token":"SECRET"})";
    }
    request.redirects = c.redirects;
    auto client = Client::create(options());
    ASSERT_TRUE(client) << client.error();
    auto answer = client->send(request);

    std::vector<test::PeerRequest> moved;
    for (const auto& r : target.requests())
        if (r.path == "/moved") moved.push_back(r);
    if (!c.arrives) {
        ASSERT_FALSE(answer) << "followed";
        EXPECT_EQ(answer.error().kind, FailureKind::other);
        EXPECT_EQ(answer.error().message, "the " + std::to_string(c.status) + " redirect to another origin (https://127.0.0.1:" +
                                              std::to_string(there.port()) + ") is not followed");
        EXPECT_TRUE(moved.empty());
        return;
    }
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 200);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].method, *c.arrives);
    EXPECT_EQ(moved[0].body, c.arrives_with_body ? *request.body : "");
    EXPECT_EQ(moved[0].header("Content-Type").has_value(), c.arrives_with_body);
    // A credential goes on only within the origin (and there it stays with the request).
    EXPECT_EQ(moved[0].header("Authorization").has_value(), c.credential && !c.elsewhere);
}

constexpr auto G = Redirects::guarded;
constexpr auto A = Redirects::any_https;

INSTANTIATE_TEST_SUITE_P(
    Redirects, RedirectTest,
    testing::Values(
        // Within the origin.
        RedirectCase{"same_origin_307_post_keeps_method_body_and_credential", 307, Method::post, true, true, false, G, "POST", true},
        RedirectCase{"same_origin_308_put_keeps_method_and_body", 308, Method::put, true, true, false, G, "PUT", true},
        RedirectCase{"same_origin_302_post_becomes_get", 302, Method::post, true, true, false, G, "GET", false},
        RedirectCase{"same_origin_301_put_stays_put", 301, Method::put, true, true, false, G, "PUT", true},
        RedirectCase{"same_origin_303_delete_becomes_get", 303, Method::del, true, false, false, G, "GET", false},
        RedirectCase{"same_origin_303_head_stays_head", 303, Method::head, false, false, false, G, "HEAD", false},
        // To another origin: a new, bare request after 301, 302, 303.
        RedirectCase{"elsewhere_301_bare_get", 301, Method::get, false, false, true, G, "GET", false},
        RedirectCase{"elsewhere_302_bare_head", 302, Method::head, false, false, true, G, "HEAD", false},
        RedirectCase{"elsewhere_303_post_without_credential_becomes_bare_get", 303, Method::post, false, true, true, G, "GET", false},
        RedirectCase{"elsewhere_302_get_with_credential", 302, Method::get, true, false, true, G, std::nullopt, false},
        RedirectCase{"elsewhere_303_post_with_credential", 303, Method::post, true, true, true, G, std::nullopt, false},
        RedirectCase{"elsewhere_301_put_keeps_its_body", 301, Method::put, false, true, true, G, std::nullopt, false},
        // 307 and 308 would repeat the request as it is: never to another origin...
        RedirectCase{"elsewhere_307_post_with_the_token_in_its_body", 307, Method::post, false, true, true, G, std::nullopt, false},
        RedirectCase{"elsewhere_308_post_with_credential", 308, Method::post, true, true, true, G, std::nullopt, false},
        RedirectCase{"elsewhere_307_bare_get", 307, Method::get, false, false, true, G, std::nullopt, false},
        // ...unless a download asks for any https redirect, and still never with the caller's things.
        RedirectCase{"download_elsewhere_307_bare_get", 307, Method::get, false, false, true, A, "GET", false},
        RedirectCase{"download_elsewhere_308_bare_get", 308, Method::get, false, false, true, A, "GET", false},
        RedirectCase{"download_elsewhere_307_with_credential", 307, Method::get, true, false, true, A, std::nullopt, false},
        RedirectCase{"download_elsewhere_307_post_with_body", 307, Method::post, false, true, true, A, std::nullopt, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The origin is decided at every step: a chain that leaves it halfway is refused there.
TEST(RedirectChain, IsJudgedAtEveryStepAndEndsAfterTen) {
    test::Identity identity;
    test::TlsPeer here{identity.files}, there{identity.files};
    here.redirect("POST", "/a", 307, here.url("/b"));
    here.redirect("POST", "/b", 307, there.url("/c"));
    there.reply("POST", "/c", 200, "{}");
    here.redirect("GET", "/loop", 302, here.url("/loop"));
    auto client = Client::create({"", 10s, identity.files.ca_cert});
    ASSERT_TRUE(client);
    auto refused = client->send({Method::post, here.url("/a"), {}, R"({"x":1})"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(here.count("POST", "/b"), 1u);
    EXPECT_EQ(there.count("POST", "/c"), 0u);

    auto looping = client->send({Method::get, here.url("/loop"), {}, std::nullopt});
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().message, "Maximum (10) redirects followed");
    EXPECT_EQ(here.count("GET", "/loop"), 11u);
}

// ---- what kind of failure ended a request ---------------------------------------------------------------

// The kind is what callers decide on (a name that does not resolve is told apart from a refused connection),
// so it comes from libcurl's own result, never from its wording.
struct KindCase {
    const char* name;
    std::function<Request(test::TlsPeer&)> request;
    std::chrono::milliseconds limit;
    FailureKind kind;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class FailureKindTest : public HttpsClientTest, public testing::WithParamInterface<KindCase> {};

TEST_P(FailureKindTest, ComesFromTheTransfer) {
    const auto& c = GetParam();
    ClientOptions o = options();
    o.timeout = c.limit;
    auto answer = send_once(o, c.request(peer));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, c.kind) << answer.error().message;
    EXPECT_FALSE(answer.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureKindTest,
    testing::Values(
        KindCase{"unresolvable_host",
                 [](test::TlsPeer&) { return Request{Method::get, test::unresolvable_url(), {}, std::nullopt}; }, 10s,
                 FailureKind::resolve},
        KindCase{"connection_refused",
                 [](test::TlsPeer&) {
                     return Request{Method::get, "https://127.0.0.1:" + std::to_string(test::unused_port()) + "/", {},
                                    std::nullopt};
                 },
                 10s, FailureKind::connect},
        KindCase{"malformed_url", [](test::TlsPeer&) { return Request{Method::get, "https://[::1/", {}, std::nullopt}; },
                 10s, FailureKind::builder},
        KindCase{"no_answer_in_time",
                 [](test::TlsPeer& p) {
                     p.hang("GET", "/hang");
                     return Request{Method::get, p.url("/hang"), {}, std::nullopt};
                 },
                 300ms, FailureKind::timeout},
        KindCase{"body_cut_off",
                 [](test::TlsPeer& p) {
                     p.cut_body("GET", "/cut", 200, std::string(1000, 'x'), 10);
                     return Request{Method::get, p.url("/cut"), {}, std::nullopt};
                 },
                 10s, FailureKind::body}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the bound on an answer's size ----------------------------------------------------------------------

struct SizeCase {
    const char* name;
    std::uint64_t size;
    test::Framing framing;
    std::optional<std::uint64_t> stall_after;
    bool answered;
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class BodySizeTest : public HttpsClientTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(BodySizeTest, AnAnswerUpToTheLimitArrivesWholeALargerOneEndsTheTransfer) {
    const auto& c = GetParam();
    peer.large_body("GET", "/large", c.size, c.framing, c.stall_after);
    peer.reply("GET", "/small", 200, "{}");
    auto answer = send_once(options(), get("/large"));
    if (c.answered) {
        ASSERT_TRUE(answer) << answer.error().message;
        ASSERT_EQ(answer->body.size(), c.size);
        EXPECT_EQ(answer->body.front(), '"');
        EXPECT_EQ(answer->body.back(), '"');
        EXPECT_EQ(answer->body.find('"', 1), answer->body.size() - 1);
    } else {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().kind, FailureKind::body);
        EXPECT_EQ(answer.error().message, "response body larger than 8388608 bytes");
    }
    // A later client still gets its answer, on the handle the refused transfer ran on.
    auto next = send_once(options(), get("/small"));
    ASSERT_TRUE(next) << next.error().message;
    EXPECT_EQ(next->body, "{}");
}

constexpr std::uint64_t kLimit = 8 * 1024 * 1024;
constexpr std::uint64_t k3GB = 3'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Limit, BodySizeTest,
    testing::Values(
        SizeCase{"announced_at_the_limit", kLimit, test::Framing::content_length, std::nullopt, true},
        SizeCase{"chunked_at_the_limit", kLimit, test::Framing::chunked, std::nullopt, true},
        SizeCase{"announced_one_byte_over", kLimit + 1, test::Framing::content_length, std::nullopt, false},
        SizeCase{"chunked_one_byte_over", kLimit + 1, test::Framing::chunked, std::nullopt, false},
        // Refused on its announcement alone: the peer sends nothing of it, so waiting would run into the time limit.
        SizeCase{"announced_3gb_never_sent", k3GB, test::Framing::content_length, 0, false},
        SizeCase{"chunked_3gb", k3GB, test::Framing::chunked, std::nullopt, false}),
    [](const auto& p) { return std::string(p.param.name); });

// A HEAD answer announces the length of a body it never sends: that length is no reason to refuse it. The
// limit still holds for the next transfer on the same handle.
TEST_F(HttpsClientTest, AHeadAnswerAnnouncingAnyLengthIsAnAnswer) {
    peer.large_body("HEAD", "/large", k3GB, test::Framing::content_length, 0);
    peer.large_body("GET", "/large", kLimit + 1, test::Framing::content_length);
    auto head = send_once(options(), {Method::head, peer.url("/large"), {}, std::nullopt});
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
    auto got = send_once(options(), get("/large"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, FailureKind::body);
}

}  // namespace
}  // namespace tarnwick::http
