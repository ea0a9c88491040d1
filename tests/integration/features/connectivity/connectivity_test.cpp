// The connectivity check against local probe servers, and offline mode switched on and off.
#include <gtest/gtest.h>

#include <fstream>

#include "app/commands.hpp"
#include "features/connectivity/probe.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// Runs the connectivity and offline-mode commands through the real registry and checks both their
// answers and what they leave in storage. A test first scripts its peers with probes(), which
// writes their URLs into env_; call() then builds a context over env_, the fixed clock and the
// discarded events and runs a command by name. store() opens the storage from the same env_, so a
// test can seed a command's input or read back its record. Commands that probe need probes() to
// have run first. The classification table needs none of this and calls the function directly.
struct NoEvents : platform::EventSink {
    void emit(std::string_view, const Json&) override {}
};

// Three probe origins; each test says how each one behaves.
class Connectivity : public testing::Test {
protected:
    // HOME must be set before a command or store() reads env_, so that stored records land in this
    // test's own directory.
    Connectivity() { env_.set("HOME", home_.path().string()); }

    // "reply:<status>", "hang", "down" or "unresolvable" for each of the three probes.
    void probes(const std::vector<std::string>& behaviour) {
        std::string urls;
        for (std::size_t i = 0; i < behaviour.size(); ++i) {
            const auto& b = behaviour[i];
            std::string url;
            if (b == "down") {
                url = "https://127.0.0.1:" + std::to_string(test::unused_port());
            } else if (b == "unresolvable") {
                url = test::unresolvable_url();
            } else {
                // Peers are taken by position, so at most three behaviours fit; a "down" or
                // "unresolvable" entry leaves the peer at its index out of the URL list.
                auto& peer = peers_[i];
                // "reply:" is six characters, so substr(6) of "reply:405" gives "405". A misspelt
                // behaviour also ends up here, and std::stoi throws unless digits follow.
                if (b == "hang") peer.hang("HEAD", "/");
                else peer.reply("HEAD", "/", std::stoi(b.substr(6)), "");
                url = peer.base_url();
            }
            urls += (urls.empty() ? "" : ",") + url;
            // Kept in probe order so that errors can be matched by index. Nothing clears the list,
            // so a second probes() call in one test would leave the old URLs in front.
            urls_.push_back(url);
        }
        env_.set("TARNWICK_PROBE_URLS", urls);
    }

    std::expected<Json, std::string> call(const std::string& name, const Json& args = Json::object()) {
        // One CA for the three peers; a short limit stands in for the probes' 10 seconds.
        platform::Context ctx{env_, clock_, events_, platform::HttpSettings{peers_[0].ca_file(), 1500ms}};
        return registry_.call(name, args, ctx);
    }

    secure_storage::Store store() { return secure_storage::Store::open(env_); }

    // The order of these members matters: identity_ is created under home_ and peers_ are built
    // from identity_. Destruction runs the other way, so the peers go before the directory.
    test::TempDir home_;
    pki::ServerIdentity identity_ = pki::create_server_identity(home_.path() / "pki").value();
    test::TlsPeer peers_[3] = {test::TlsPeer(identity_), test::TlsPeer(identity_), test::TlsPeer(identity_)};
    std::vector<std::string> urls_;
    platform::MapEnv env_;
    // No test advances this clock, so timestamps can be compared as exact text.
    platform::ManualClock clock_{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    NoEvents events_;
    const bridge::Registry registry_ = app::build_registry();
};

TEST_F(Connectivity, AllProbesAnsweringIsOnline) {
    probes({"reply:200", "reply:204", "reply:200"});
    // Comparing the dumped text pins the key order and the timestamp's format as well as the
    // values.
    EXPECT_EQ(call("check_network_connectivity")->dump(),
              R"({"is_online":true,"connectivity_status":"Online","successful_connections":3,"total_tests":3,"errors":[],"last_check":"2025-03-01T00:00:00Z"})");
}

TEST_F(Connectivity, ANon2xxAnswerIsNoSuccessButNoErrorEither) {
    probes({"reply:200", "reply:405", "reply:200"});
    auto status = *call("check_network_connectivity");
    // The status follows the count of successes, not the error list: 2 of 3 is partial although no
    // error is reported.
    EXPECT_EQ(status["connectivity_status"], "PartiallyOnline");
    EXPECT_EQ(status["successful_connections"], 2);
    EXPECT_EQ(status["errors"], Json::array());
}

TEST_F(Connectivity, NothingAnsweringIsOfflineWithOneErrorPerProbeInOrder) {
    // The hanging probe sits in the middle because it takes longest to fail; errors listed as they
    // finished would put it last and break the index checks below.
    probes({"down", "hang", "down"});
    auto status = *call("check_network_connectivity");
    EXPECT_EQ(status["is_online"], false);
    EXPECT_EQ(status["connectivity_status"], "Offline");
    ASSERT_EQ(status["errors"].size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ConnectionFailed", "サーバーに接続できません。インターネット接続を確認してください。"},
        {"Timeout", "接続がタイムアウトしました。ネットワーク接続が遅いか、サーバーが応答していません。"},
        {"ConnectionFailed", "サーバーに接続できません。インターネット接続を確認してください。"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(status["errors"][i]["url"], urls_[i]);
        EXPECT_EQ(status["errors"][i]["error_type"], expected[i].first);
        EXPECT_EQ(status["errors"][i]["message"], expected[i].second);
        EXPECT_FALSE(status["errors"][i]["technical_details"].get<std::string>().empty());
    }
}

TEST_F(Connectivity, ANameThatDoesNotResolveIsADnsFailure) {
    probes({"unresolvable", "down", "reply:200"});
    auto status = *call("check_network_connectivity");
    EXPECT_EQ(status["connectivity_status"], "PartiallyOnline");
    ASSERT_EQ(status["errors"].size(), 2u);
    EXPECT_EQ(status["errors"][0]["url"], urls_[0]);
    EXPECT_EQ(status["errors"][0]["error_type"], "DnsResolutionFailed");
    EXPECT_EQ(status["errors"][0]["message"], "DNS解決に失敗しました。インターネット接続またはDNS設定を確認してください。");
    EXPECT_EQ(status["errors"][1]["error_type"], "ConnectionFailed");
}

// The kind the HTTP client reports decides; the wording of its message never does.
TEST(ProbeFailures, AreClassifiedByTheirKindAlone) {
    using K = features::auth_error::NetworkErrorKind;
    using F = http::FailureKind;
    // Two rows pair a kind with a misleading text: "dns error" under connect stays
    // ConnectionFailed, and "Could not resolve host" under other stays Unknown.
    const std::vector<std::pair<http::Failure, K>> cases = {
        {{F::timeout, "Operation timed out"}, K::Timeout},
        {{F::resolve, "Could not resolve host: example.invalid"}, K::DnsResolutionFailed},
        {{F::resolve, "Could not resolve proxy: proxy.invalid"}, K::DnsResolutionFailed},
        {{F::connect, "Failed to connect"}, K::ConnectionFailed},
        {{F::connect, "dns error"}, K::ConnectionFailed},
        {{F::builder, "URL using bad/illegal format"}, K::RequestFailed},
        {{F::body, "transfer closed"}, K::Unknown},
        {{F::other, "Could not resolve host"}, K::Unknown},
    };
    for (const auto& [failure, kind] : cases) EXPECT_EQ(features::connectivity::classify(failure), kind) << failure.message;
}

TEST_F(Connectivity, OfflineModeIsAStoredRecordThatGoingOnlineRemovesEvenWhenTheNetworkIsStillDown) {
    probes({"down", "down", "down"});
    auto offline = call("switch_to_offline_mode", {{"reason", "dns_failure"}});
    ASSERT_TRUE(offline) << offline.error();
    // The next retry is five minutes after the switch, 00:00 to 00:05, and no cached data is
    // reported because no profile was stored.
    EXPECT_EQ(offline->dump(),
              R"({"is_offline":true,"reason":"dns_failure","user_message":"DNS解決に失敗したため、オフラインモードに切り替えました。","switched_at":"2025-03-01T00:00:00Z","cached_data_available":false,"auto_retry_enabled":true,"next_retry_at":"2025-03-01T00:05:00Z"})");
    EXPECT_EQ(store().get_value("offline_mode_info")->value().dump(),
              R"({"enabled":true,"reason":"dns_failure","switched_at":"2025-03-01T00:00:00Z","last_online_check":null})");

    // The command returns an error and still takes effect, so a caller can't read the error as
    // "offline mode is still stored".
    EXPECT_EQ(call("switch_to_online_mode").error(), "ネットワーク接続がまだ利用できません");
    // The arrow passes through the outcome of the read itself; has_value() then asks whether the
    // key holds a record.
    EXPECT_FALSE(store().get_value("offline_mode_info")->has_value());
}

TEST_F(Connectivity, GoingOnlineAnswersOnceAProbeAnswers) {
    // One answer out of three is enough to go online, wherever it stands in the list.
    probes({"down", "reply:200", "down"});
    ASSERT_TRUE(call("switch_to_offline_mode", {{"reason", "x"}}));
    EXPECT_EQ(call("switch_to_online_mode")->dump(),
              R"({"is_online":true,"restored_at":"2025-03-01T00:00:00Z","user_message":"ネットワーク接続が復旧しました。オンラインモードに戻りました。","sync_required":true,"pending_operations":[]})");
    EXPECT_FALSE(store().get_value("offline_mode_info")->has_value());
}

TEST_F(Connectivity, OfflineMessagesByReasonAndTheCachedProfile) {
    ASSERT_TRUE(store().set_json("google_user_profile",
                                 Json{{"id", "1"}, {"email", "a@b"}, {"name", "A"}, {"verified_email", true}}));
    // Reasons match case-sensitively: "DNS_FAILURE" gets the general network message, while
    // "dns_failure" gets the DNS one in the stored-record test.
    const std::vector<std::pair<std::string, std::string>> reasons = {
        {"network_timeout", "ネットワーク接続がタイムアウトしたため、オフラインモードに切り替えました。"},
        {"connection_failed", "サーバーに接続できないため、オフラインモードに切り替えました。"},
        {"DNS_FAILURE", "ネットワークエラーのため、オフラインモードに切り替えました。"}};
    // Each pass switches again without going online in between; the message follows the newest
    // reason.
    for (const auto& [reason, message] : reasons) {
        auto status = *call("switch_to_offline_mode", {{"reason", reason}});
        EXPECT_EQ(status["user_message"], message) << reason;
        EXPECT_EQ(status["cached_data_available"], true);
    }
    // The key is still present but holds only an id, so cached data counts as available only when
    // the stored value reads as a whole profile.
    ASSERT_TRUE(store().set_json("google_user_profile", Json{{"id", "1"}}));  // unreadable as a profile
    EXPECT_EQ((*call("switch_to_offline_mode", {{"reason", "x"}}))["cached_data_available"], false);
}

}  // namespace
}  // namespace tarnwick
