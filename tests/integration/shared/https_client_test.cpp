// The HTTPS client against a real TLS peer on 127.0.0.1: the bound on an answer's size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/http/https_client.hpp"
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
    // A later client still gets its answer (with a pool: on the handle the refused transfer ran on).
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

}  // namespace
}  // namespace tarnwick::http
