#pragma once
// A real HTTPS peer on 127.0.0.1 with an ephemeral port and a certificate from a throw-away CA made for it.
// Clients trust it through ca_file() (TARNWICK_EXTRA_CA_CERTS / HttpSettings::extra_ca_file).
//
// Routes are (method, path) pairs, path without the query. Each route either answers through a handler or
// misbehaves on purpose: never answers, cuts its body short, sends it a byte at a time, redirects, sends a
// body of any size. Its connections can be made to close under the next request they carry, as a server's
// keep-alive running out does (expire_idle_connections). Every request that arrives is recorded, routed or
// not; a request without a route gets 404 {"error":"no route"}.
// The peer also counts the TLS handshakes it completed, so tests can tell how many connections clients made.
//
//   TlsPeer peer;
//   peer.reply("POST", "/desktop/record", 200, R"({"success":true})");
//   peer.hang("GET", "/slow");
//   ... client against peer.base_url() trusting peer.ca_file() ...
//   EXPECT_EQ(peer.count("POST", "/desktop/record"), 1u);
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "pki.hpp"
#include "support/temp_dir.hpp"

namespace httplib {
class SSLServer;
class DataSink;
}

namespace tarnwick::test {

struct PeerRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as sent: path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

struct PeerReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

using PeerHandler = std::function<PeerReply(const PeerRequest&)>;

// How a large body is framed: announced up front, or sent in chunks of which the client learns the end only
// when it arrives.
enum class Framing { content_length, chunked };

class TlsPeer {
public:
    // A new CA and server certificate for this peer.
    TlsPeer();
    // A certificate made elsewhere (several peers under one CA, or one the client does not trust).
    explicit TlsPeer(const pki::ServerIdentity& identity);
    ~TlsPeer();
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    int port() const { return port_; }
    std::string base_url() const;                  // "https://127.0.0.1:<port>"
    std::string url(std::string_view path) const;  // base_url() + path
    const std::filesystem::path& ca_file() const { return identity_.ca_cert; }

    // Routes; a later call for the same method and path replaces the earlier one.
    void on(std::string method, std::string path, PeerHandler handler);
    void reply(std::string method, std::string path, int status, std::string body,
               std::string content_type = "application/json");
    // Accepts the request and never answers (until the peer is destroyed).
    void hang(std::string method, std::string path);
    // Announces body.size() bytes with the status, sends the first `sent` of them, then closes the connection.
    void cut_body(std::string method, std::string path, int status, std::string body, std::size_t sent);
    // Announces the whole body with the status, then writes it one byte per `pause` (ended when the peer is
    // destroyed).
    void trickle(std::string method, std::string path, int status, std::string body, std::chrono::milliseconds pause);
    // Answers the status with a Location header.
    void redirect(std::string method, std::string path, int status, std::string location);
    // Answers 200 with a JSON text of exactly `size` bytes ("aaa...a" in quotes, size >= 2), made while it is
    // sent, so gigabytes cost the peer nothing. With `stall_after`, sends only that many bytes, then neither
    // sends nor closes until the peer is destroyed.
    void large_body(std::string method, std::string path, std::uint64_t size, Framing framing,
                    std::optional<std::uint64_t> stall_after = std::nullopt);

    // The keep-alive of every connection open now runs out just as its next request arrives: that request is
    // taken (and recorded) but the connection is closed without an answer, as a server closes an idle
    // connection at the moment a client sends on it. The client cannot tell whether the request was read.
    // Connections opened afterwards are served as usual.
    void expire_idle_connections();
    // Requests that arrived on an expired connection and were dropped unanswered.
    std::size_t dropped() const;

    std::vector<PeerRequest> requests() const;
    std::size_t count(std::string_view method, std::string_view path) const;
    // TLS handshakes completed so far (one per connection), and how many of them resumed an earlier session.
    std::size_t handshakes() const;
    std::size_t resumed_handshakes() const;

private:
    struct LargeBody {
        std::uint64_t size = 0;
        Framing framing = Framing::content_length;
        std::optional<std::uint64_t> stall_after;
    };
    struct Route {
        PeerHandler handler;
        bool hang = false;
        std::optional<std::pair<std::string, std::size_t>> cut;  // body, bytes sent
        std::optional<std::pair<std::string, std::chrono::milliseconds>> trickle;  // body, pause before each byte
        std::optional<LargeBody> large;
        int status = 200;
    };
    void start(const pki::ServerIdentity& identity);
    // Writes the large body's bytes from `offset` on (one piece), or waits for the end once it should stall.
    bool send_large(const LargeBody& large, std::uint64_t offset, httplib::DataSink& sink);
    void set_route(std::string method, std::string path, Route route);

    std::unique_ptr<TempDir> dir_;
    pki::ServerIdentity identity_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::atomic<bool> listen_returned_{false};
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Route> routes_;
    std::vector<PeerRequest> requests_;
    // Open TLS connections and their sockets, so that the peer can end them when it is destroyed: the server
    // would otherwise wait out each idle keep-alive connection a client still holds (5 s).
    std::map<const void*, int> connections_;
    // Client ports of the connections expire_idle_connections() marked, and what was dropped on them.
    std::set<int> expired_ports_;
    std::size_t dropped_ = 0;
    friend struct ConnectionTracking;
};

// A 127.0.0.1 port on which nothing listens (connections to it are refused).
int unused_port();

// An https URL whose host no resolver can find: its first label is longer than the 63 bytes a DNS label may
// hold, so the system's resolver refuses it at once, without asking a name server (the same with or without
// a network).
std::string unresolvable_url();

// A CA and server certificate in a fresh directory, for peers that share one or for a CA nobody trusts.
struct Identity {
    TempDir dir;
    pki::ServerIdentity files;
    Identity();
};

}  // namespace tarnwick::test
