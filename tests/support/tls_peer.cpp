/*
 * Runs an HTTPS server on a thread of the test process and answers each request from a table of
 * routes that the test fills in. The route setters only store a Route under mutex_; the dispatch
 * lambda in start() records the request, looks the route up and releases the lock before it runs a
 * handler or has a body written. Answers that hang, stall or trickle wait on released_ until the
 * destructor sets stopping_. ConnectionTracking keeps connections_ in step with OpenSSL, which
 * lets the peer shut sockets from outside the server's own threads.
 */
#include "support/tls_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include <httplib.h>
#include <openssl/ssl.h>

namespace tarnwick::test {
namespace {

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, so the bytes pass through unsigned char.
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Connections to the peer must not go through a proxy the environment may name.
void bypass_proxy_for_loopback() {
    // Both spellings are set because HTTP clients differ in which one they read.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        std::string value = std::getenv(name) ? std::getenv(name) : "";
        if (value.find("127.0.0.1") == std::string::npos)
            setenv(name, (value.empty() ? std::string() : value + ",") .append("127.0.0.1,localhost").c_str(), 1);
    }
}

// The port the client of a server-side socket sends from, or -1.
int client_port(int fd) {
    // The client's port identifies the connection: httplib reports the same number as
    // req.remote_port, which is how dispatch matches a request to a socket.
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) return -1;
    return ntohs(addr.sin_port);
}

}  // namespace

// Learns of each server-side TLS connection when its handshake starts and forgets it when OpenSSL frees it,
// which the server does before it closes the socket: a socket in TlsPeer::connections_ is always still open.
struct ConnectionTracking {
    static int index() {
        // Allocated once per process, at the first call, and shared by all peers. The index
        // carries forget() as its free callback, so storing the peer under it is also what
        // arranges the clean-up.
        static const int i = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &forget);
        return i;
    }
    static void install(TlsPeer& peer, SSL_CTX* ctx) {
        // The callbacks are static, so the context has to carry the peer they belong to.
        SSL_CTX_set_app_data(ctx, &peer);
        SSL_CTX_set_info_callback(ctx, &on_info);
    }
    static void on_info(const SSL* ssl, int where, int) {
        // OpenSSL can report a handshake start more than once on one connection; the stored
        // pointer shows that it is already known.
        if (!(where & SSL_CB_HANDSHAKE_START) || SSL_get_ex_data(ssl, index())) return;
        auto* peer = static_cast<TlsPeer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        std::lock_guard lock(peer->mutex_);
        peer->connections_[ssl] = SSL_get_fd(ssl);
        // The info callback only gets a const SSL. Without this pointer forget() would skip the
        // connection and leave a closed socket in the map.
        SSL_set_ex_data(const_cast<SSL*>(ssl), index(), peer);
    }
    // Called for every SSL object freed in the process; `ptr` is set only for the peer's own connections.
    static void forget(void* ssl, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
        if (!ptr) return;
        auto* peer = static_cast<TlsPeer*>(ptr);
        // Waits for any loop over connections_ that holds mutex_, so its sockets stay open until
        // it is done. For the same reason nothing may free an SSL object of this peer while
        // holding mutex_, which is not recursive.
        std::lock_guard lock(peer->mutex_);
        peer->connections_.erase(ssl);
    }
};

std::optional<std::string> PeerRequest::header(std::string_view name) const {
    // dispatch stores the names in lower case, so lowering the wanted name is enough to ignore
    // case.
    auto it = headers.find(lower(std::string(name)));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

Identity::Identity() {
    auto made = pki::create_server_identity(dir.path());
    if (!made) throw std::runtime_error("test identity: " + made.error());
    files = *made;
}

// The peer owns the directory, so the file behind ca_file() exists as long as the peer does.
TlsPeer::TlsPeer() : dir_(std::make_unique<TempDir>()) {
    auto made = pki::create_server_identity(dir_->path());
    if (!made) throw std::runtime_error("test peer identity: " + made.error());
    start(*made);
}

// dir_ stays null here: the caller has to keep the certificate files on disk while clients still
// read ca_file().
TlsPeer::TlsPeer(const pki::ServerIdentity& identity) { start(identity); }

void TlsPeer::start(const pki::ServerIdentity& identity) {
    bypass_proxy_for_loopback();
    identity_ = identity;
    server_ = std::make_unique<httplib::SSLServer>(identity.server_cert.c_str(), identity.server_key.c_str());
    // Has to come before ssl_context() is used: a certificate or key that does not load leaves no
    // usable context.
    if (!server_->is_valid()) throw std::runtime_error("test peer: TLS server could not be set up");
    // Installed before the port is bound, so the very first connection is tracked too.
    ConnectionTracking::install(*this, server_->ssl_context());

    // Runs on the server's worker threads, several at a time, so shared state is touched only
    // under mutex_.
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        PeerRequest seen;
        seen.method = req.method;
        seen.path = req.path;
        seen.target = req.target;
        // When a header is sent twice, the later value replaces the earlier one.
        for (const auto& [name, value] : req.headers) seen.headers[lower(name)] = value;
        seen.body = req.body;

        std::unique_lock lock(mutex_);
        // Recorded before any decision, so dropped, hanging and unrouted requests show up in
        // requests() and count() too.
        requests_.push_back(seen);
        // erase() returns 1 only for a marked port and removes the mark with it, so one mark drops
        // one request and a later connection from the same port is served.
        if (expired_ports_.erase(req.remote_port)) {
            ++dropped_;
            // Both directions shut: the answer httplib then tries to write goes nowhere, and the client reads
            // the end of the connection where it waits for the status line.
            for (const auto& [ssl, fd] : connections_)
                if (client_port(fd) == req.remote_port) ::shutdown(fd, SHUT_RDWR);
            res.status = 503;
            return;
        }
        auto it = routes_.find({req.method, req.path});
        if (it == routes_.end()) {
            res.status = 404;
            res.set_content(R"({"error":"no route"})", "application/json");
            return;
        }
        // A copy, because set_route() may replace the entry once the lock is released.
        Route route = it->second;
        if (route.hang) {
            // The wait gives up mutex_ while it sleeps, so other requests go on. The predicate
            // covers a stop that came before the wait began.
            released_.wait(lock, [this] { return stopping_; });
            res.status = 503;
            return;
        }
        // From here on the lock must be free: a handler may call on() or count() on this peer, and
        // the body providers below lock mutex_ themselves.
        lock.unlock();
        if (route.large) {
            // The providers run after this lambda has returned, so they capture copies and not
            // references into route.
            const LargeBody large = *route.large;
            res.status = 200;
            if (large.framing == Framing::content_length)
                res.set_content_provider(static_cast<std::size_t>(large.size), "application/json",
                                         [this, large](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             return send_large(large, offset, sink);
                                         });
            else
                res.set_chunked_content_provider("application/json",
                                                 [this, large](std::size_t offset, httplib::DataSink& sink) {
                                                     // A chunked body has no announced length, so done()
                                                     // has to end it. With size 100000 the offsets are 0,
                                                     // 65536 and then 100000, where it ends.
                                                     if (offset >= large.size) {
                                                         sink.done();
                                                         return true;
                                                     }
                                                     return send_large(large, offset, sink);
                                                 });
            return;
        }
        if (route.trickle) {
            auto body = std::make_shared<std::string>(route.trickle->first);
            const auto pause = route.trickle->second;
            res.status = route.status;
            res.set_content_provider(body->size(), "application/json",
                                     [this, body, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The pause comes before each byte and doubles as the
                                         // check for the end of the peer: 20 bytes at 50 ms take
                                         // about a second, but a stop interrupts at once.
                                         std::unique_lock wait(mutex_);
                                         if (released_.wait_for(wait, pause, [this] { return stopping_; })) return false;
                                         // Released before the write, so a slow client does not
                                         // hold up every other user of mutex_.
                                         wait.unlock();
                                         return sink.write(body->data() + offset, 1);
                                     });
            return;
        }
        if (route.cut) {
            auto body = std::make_shared<std::string>(route.cut->first);
            // A count beyond the body is cut to its length. For a 10-byte body and sent = 4, the
            // client is told 10 bytes, gets 4 and then sees the connection close.
            std::size_t sent = std::min(route.cut->second, body->size());
            res.status = route.status;
            res.set_content_provider(body->size(), "application/json",
                                     [body, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         if (sent) sink.write(body->data(), sent);
                                         return false;  // abandons the response: the connection is closed
                                     });
            return;
        }
        PeerReply reply = route.handler(seen);
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);
        // With both empty, as redirect() leaves them, the answer has neither a body nor a content
        // type.
        if (!reply.body.empty() || !reply.content_type.empty()) res.set_content(reply.body, reply.content_type.c_str());
    };
    // The pattern matches every path, since dispatch does the routing. A method without a
    // registration here, such as OPTIONS, does not reach dispatch and is not recorded.
    for (const char* m : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
        std::string method = m;
        if (method == "GET") server_->Get(".*", dispatch);
        else if (method == "POST") server_->Post(".*", dispatch);
        else if (method == "PUT") server_->Put(".*", dispatch);
        else if (method == "DELETE") server_->Delete(".*", dispatch);
        else server_->Patch(".*", dispatch);
    }
    // Without it an answer written in two pieces waits for the client's delayed acknowledgement (~40 ms).
    server_->set_tcp_nodelay(true);
    // A client may send any number of requests over one connection (the server's default closes it after 5).
    server_->set_keep_alive_max_count(100000);
    // Binding on the calling thread means the port is known, and base_url() valid, when the
    // constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test peer: no port");
    // The socket already listens; connections wait in its backlog until the loop below accepts them.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Ends the wait below if listening fails at once and is_running() never becomes true.
        listen_returned_ = true;
    });
    // stop() only stops a server that is already running: without this wait a peer destroyed right after
    // it was made leaves its thread blocked in accept() for good.
    while (!server_->is_running() && !listen_returned_) std::this_thread::yield();
}

TlsPeer::~TlsPeer() {
    {
        // Set under the lock so that a waiter cannot check the predicate, miss the notification
        // and then sleep for good.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();  // no new connections
    {
        std::lock_guard lock(mutex_);
        // shutdown() wakes workers blocked on a read but leaves the descriptor open, because
        // closing it is the server's job.
        for (const auto& [ssl, fd] : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, since workers finishing their connections need mutex_ in forget().
    // The thread uses this object's members, so it must end before they are destroyed.
    if (thread_.joinable()) thread_.join();
}

std::string TlsPeer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
std::string TlsPeer::url(std::string_view path) const { return base_url() + std::string(path); }

void TlsPeer::set_route(std::string method, std::string path, Route route) {
    std::lock_guard lock(mutex_);
    // Requests already being answered keep the route they copied.
    routes_[{std::move(method), std::move(path)}] = std::move(route);
}

void TlsPeer::on(std::string method, std::string path, PeerHandler handler) {
    Route r;
    r.handler = std::move(handler);
    set_route(std::move(method), std::move(path), std::move(r));
}

void TlsPeer::reply(std::string method, std::string path, int status, std::string body, std::string content_type) {
    on(std::move(method), std::move(path), [=](const PeerRequest&) { return PeerReply{status, body, content_type, {}}; });
}

void TlsPeer::hang(std::string method, std::string path) {
    Route r;
    r.hang = true;
    set_route(std::move(method), std::move(path), std::move(r));
}

void TlsPeer::cut_body(std::string method, std::string path, int status, std::string body, std::size_t sent) {
    Route r;
    r.cut = std::pair{std::move(body), sent};
    r.status = status;
    set_route(std::move(method), std::move(path), std::move(r));
}

void TlsPeer::trickle(std::string method, std::string path, int status, std::string body, std::chrono::milliseconds pause) {
    Route r;
    r.trickle = std::pair{std::move(body), pause};
    r.status = status;
    set_route(std::move(method), std::move(path), std::move(r));
}

void TlsPeer::redirect(std::string method, std::string path, int status, std::string location) {
    on(std::move(method), std::move(path), [=](const PeerRequest&) {
        return PeerReply{status, "", "", {{"Location", location}}};
    });
}

void TlsPeer::large_body(std::string method, std::string path, std::uint64_t size, Framing framing,
                         std::optional<std::uint64_t> stall_after) {
    if (size < 2) throw std::invalid_argument("test peer: a large body has at least its two quotes");
    Route r;
    r.large = LargeBody{size, framing, stall_after};
    set_route(std::move(method), std::move(path), std::move(r));
}

bool TlsPeer::send_large(const LargeBody& large, std::uint64_t offset, httplib::DataSink& sink) {
    // With size 10 and stall_after 4, end is 4: the first call writes a quote and three letters,
    // the next one, at offset 4, waits. A stall_after of size or more has no effect.
    const std::uint64_t end = std::min(large.size, large.stall_after.value_or(large.size));
    if (offset >= end) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return stopping_; });
        return false;
    }
    // At most 64 KiB is built per call, whatever the size of the whole body.
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, 64 * 1024)), 'a');
    if (offset == 0) piece.front() = '"';
    // Only the piece that reaches the full size gets the closing quote, so a stalled body stays an
    // unfinished JSON string.
    if (offset + piece.size() == large.size) piece.back() = '"';
    return sink.write(piece.data(), piece.size());  // false once the client has gone
}

void TlsPeer::expire_idle_connections() {
    std::lock_guard lock(mutex_);
    // Only marks the ports; dispatch does the closing when a request comes in. A socket that no
    // longer has a client address gives -1 and is passed over.
    for (const auto& [ssl, fd] : connections_)
        if (int port = client_port(fd); port > 0) expired_ports_.insert(port);
}

std::size_t TlsPeer::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::vector<PeerRequest> TlsPeer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which stays as it is while further requests arrive.
    return requests_;
}

std::size_t TlsPeer::count(std::string_view method, std::string_view path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(
        requests_, [&](const PeerRequest& r) { return r.method == method && r.path == path; }));
}

std::size_t TlsPeer::handshakes() const {
    // OpenSSL keeps this count in the context, so mutex_ is not needed.
    return static_cast<std::size_t>(SSL_CTX_sess_accept_good(server_->ssl_context()));
}

std::size_t TlsPeer::resumed_handshakes() const {
    return static_cast<std::size_t>(SSL_CTX_sess_hits(server_->ssl_context()));
}

int unused_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname() then reports.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    int port = ntohs(addr.sin_port);
    ::close(fd);  // bound but never listening: nothing accepts on it any more
    return port;
}

std::string unresolvable_url() { return "https://" + std::string(70, 'a') + ".example/"; }

}  // namespace tarnwick::test
