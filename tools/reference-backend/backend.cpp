#include "backend.hpp"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <spdlog/spdlog.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "crypto.hpp"
#include "http_util.hpp"

namespace refbackend {
namespace {

// Enough workers for every call a client makes at once plus the idle connections it keeps.
constexpr std::size_t kWorkers = 64;

// Connections the kernel completes before the server takes them. The library as Debian builds it listens
// with room for 5, fixed when it was compiled: when a client opened more connections at once (the app does
// when several calls start together and its pool has fewer idle ones), the kernel dropped the rest, and each
// came through only when the client tried again a second later.
constexpr int kListenBacklog = 128;

// The listening socket is the library's own; listening again on a bound socket sets a new backlog.
template <typename Server>
struct WideBacklog : Server {
    using Server::Server;
    static void widen(Server& server) {
        if (::listen(static_cast<WideBacklog&>(server).svr_sock_, kListenBacklog) != 0)
            throw std::runtime_error("cannot widen the listening queue");
    }
};

// The connection the current request came on. Each connection is served by one worker from its TLS handshake
// to its close, and the handshake notes the socket here, so that a fault can cut the connection of the
// request it applies to. The server gives its handlers no other way to reach the socket.
thread_local int current_connection = -1;

void note_connection(const SSL* ssl, int where, int) {
    if (where & SSL_CB_HANDSHAKE_START) current_connection = SSL_get_fd(ssl);
}

}  // namespace

Backend::Backend(Options options, const std::filesystem::path& cert, const std::filesystem::path& key,
                 std::string jwt_secret)
    : options_(std::move(options)),
      jwt_secret_(std::move(jwt_secret)),
      store_(options_.data_dir / "backend.sqlite3"),
      server_(std::make_unique<WideBacklog<httplib::SSLServer>>(cert.c_str(), key.c_str())),
      page_server_(std::make_unique<WideBacklog<httplib::Server>>()) {
    if (!server_->is_valid()) throw std::runtime_error("cannot load the server certificate or key");
    server_->set_payload_max_length(1 << 20);
    // SO_REUSEADDR only: the library's default SO_REUSEPORT would let a second backend share a fixed port.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Answers go out at once: with Nagle's algorithm an answer written in two pieces waits for the client's
    // delayed acknowledgement (~40 ms), and every screen of the app makes several calls.
    server_->set_tcp_nodelay(true);
    page_server_->set_tcp_nodelay(true);
    // Each connection holds a worker for as long as it stays open, and clients keep idle connections open
    // for their next request: with the library's default of 8 workers, the ninth of several calls at once
    // waited for an idle connection of someone else to time out (5 s).
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // A client's connection serves many requests, as a real service's does, instead of being closed after 5.
    server_->set_keep_alive_max_count(1000);
    page_server_->set_payload_max_length(1 << 16);
    page_server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    page_server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        spdlog::info("{} {} (page) -> {}", req.method, req.path, res.status);
    });
    server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // The path only: queries of the sign-in page carry the state.
        spdlog::info("{} {} -> {}", req.method, req.path, res.status);
    });
    server_->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
        } catch (...) {
            spdlog::error("{} {} failed", req.method, req.path);
        }
        send_json(res, 500, {{"success", false}, {"message", "サーバー内部エラー"}, {"error", "INTERNAL_ERROR"}});
    });

    if (options_.enable_test_routes) {
        SSL_CTX_set_info_callback(server_->ssl_context(), note_connection);
        server_->set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
            if (res.has_header("X-Fault-Trickle")) {
                // The whole body is announced, then written one byte per pause; clearing the faults or
                // stopping the server ends the pauses early.
                auto pause = std::chrono::milliseconds(std::stoll(res.get_header_value("X-Fault-Trickle")));
                res.headers.erase("X-Fault-Trickle");
                auto body = std::make_shared<std::string>(std::move(res.body));
                res.body.clear();
                auto content_type = res.get_header_value("Content-Type");
                res.set_content_provider(body->size(), content_type,
                                         [this, body, pause](size_t offset, size_t, httplib::DataSink& sink) {
                                             if (offset >= body->size()) return false;
                                             if (!faults_.wait_unless_cleared(pause)) return false;
                                             return sink.write(body->data() + offset, 1);
                                         });
                return;
            }
            if (!res.has_header("X-Fault-Cut")) return;
            // The headers announce the whole body; only its first half is written, then the provider gives up
            // and the connection is closed.
            auto body = std::make_shared<std::string>(std::move(res.body));
            res.body.clear();
            auto content_type = res.get_header_value("Content-Type");
            res.set_content_provider(body->size(), content_type, [body](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0 && body->size() > 1) sink.write(body->data(), body->size() / 2);
                return false;
            });
        });
        add_test_routes();
    }
    add_auth_routes();
    add_record_routes();
    add_google_routes();
}

httplib::Server::Handler Backend::with_faults(httplib::Server::Handler handler) {
    if (!options_.enable_test_routes) return handler;
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        auto fault = faults_.take(req.method, req.path);
        if (fault) spdlog::warn("injected fault on {} {}", req.method, req.path);
        if (fault && fault->kind == FaultKind::status) {
            res.status = fault->status;
            if (fault->body.empty())
                res.set_content(json{{"success", false}, {"error", "INJECTED_FAULT"}}.dump(), "application/json");
            else
                res.set_content(fault->body, "application/json");
            return;
        }
        if (fault && fault->kind == FaultKind::not_json) {
            res.status = 200;
            res.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
            return;
        }
        if (fault && fault->kind == FaultKind::oversized) {
            // Valid JSON, so that only its size is wrong.
            std::string body = R"({"success":true,"padding":")";
            body.append(fault->size_bytes > body.size() + 2 ? fault->size_bytes - body.size() - 2 : 0, 'x');
            body.append("\"}");
            res.status = 200;
            res.set_content(std::move(body), "application/json");
            return;
        }
        if (fault && fault->kind == FaultKind::delay) faults_.wait(fault->delay);
        handler(req, res);
        // The route has done its work (a record is stored); the client gets not one byte of the answer. The
        // socket is shut down, not closed: the server closes it when its write fails.
        if (fault && fault->kind == FaultKind::drop && current_connection >= 0) ::shutdown(current_connection, SHUT_RDWR);
        // Carried out by the post-routing handler, once the answer is complete.
        if (fault && fault->kind == FaultKind::cut) res.set_header("X-Fault-Cut", "1");
        if (fault && fault->kind == FaultKind::trickle) res.set_header("X-Fault-Trickle", std::to_string(fault->delay.count()));
    };
}

void Backend::get(const std::string& pattern, httplib::Server::Handler h) { server_->Get(pattern, with_faults(std::move(h))); }
void Backend::post(const std::string& pattern, httplib::Server::Handler h) { server_->Post(pattern, with_faults(std::move(h))); }
void Backend::put(const std::string& pattern, httplib::Server::Handler h) { server_->Put(pattern, with_faults(std::move(h))); }
void Backend::del(const std::string& pattern, httplib::Server::Handler h) { server_->Delete(pattern, with_faults(std::move(h))); }

int Backend::bind() {
    page_port_ = page_server_->bind_to_any_port("127.0.0.1");
    if (page_port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1 for the sign-in page");
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
    } else {
        if (!server_->bind_to_port("127.0.0.1", options_.port))
            throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(options_.port));
        port_ = options_.port;
    }
    WideBacklog<httplib::Server>::widen(*page_server_);
    WideBacklog<httplib::SSLServer>::widen(*server_);
    return port_;
}

bool Backend::serve() {
    std::thread pages([this] { page_server_->listen_after_bind(); });
    bool served = server_->listen_after_bind();
    page_server_->stop();
    pages.join();
    return served;
}

void Backend::stop() {
    server_->stop();
    page_server_->stop();
    faults_.clear();
}

std::string Backend::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string Backend::page_origin() const { return "http://127.0.0.1:" + std::to_string(page_port_); }

std::optional<JwtClaims> Backend::jwt_user(const httplib::Request& req) {
    auto token = bearer_token(req);
    if (!token) return std::nullopt;
    auto claims = verify_jwt(*token, jwt_secret_, clock_.unix_now());
    if (!claims) {
        spdlog::warn("bearer token refused: {}", claims.error());
        return std::nullopt;
    }
    return *claims;
}

std::optional<std::string> Backend::google_user(const httplib::Request& req) {
    auto token = bearer_token(req);
    if (!token) return std::nullopt;
    return store_.access_token_owner(sha256_hex(*token), clock_.unix_now());
}

json Backend::user_json(const User& u) {
    return {{"id", u.id},
            {"email", u.email},
            {"name", u.name},
            {"picture", u.picture ? json(*u.picture) : json(nullptr)},
            {"verified_email", u.verified_email},
            {"locale", u.locale ? json(*u.locale) : json(nullptr)}};
}

json Backend::token_answer(const User& u) {
    auto now = clock_.unix_now();
    JwtClaims claims{u.id, u.email, u.name, now, now + options_.jwt_ttl_seconds};
    return {{"access_token", sign_jwt(claims, jwt_secret_)},
            {"token_type", "Bearer"},
            {"expires_in", options_.jwt_ttl_seconds}};
}

void Backend::add_test_routes() {
    server_->Post("/__faults", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = json_object_body(req);
        auto fault = body ? parse_fault(*body) : std::unexpected(std::string("body must be a JSON object"));
        if (!fault) return send_json(res, 400, {{"error", fault.error()}});
        faults_.add(*fault);
        send_json(res, 201, {{"faults", faults_.list()}});
    });
    server_->Get("/__faults",
                 [this](const httplib::Request&, httplib::Response& res) { send_json(res, 200, {{"faults", faults_.list()}}); });
    server_->Delete("/__faults", [this](const httplib::Request&, httplib::Response& res) {
        faults_.clear();
        send_json(res, 200, {{"faults", json::array()}});
    });
    server_->Post("/__faults/release", [this](const httplib::Request&, httplib::Response& res) {
        faults_.release();
        send_json(res, 200, {{"released", true}});
    });
    server_->Post("/__clock", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = json_object_body(req);
        if (!body || !(*body).contains("advance_seconds") || !(*body)["advance_seconds"].is_number_integer() ||
            (*body)["advance_seconds"].get<std::int64_t>() < 0)
            return send_json(res, 400, {{"error", "advance_seconds must be a non-negative integer"}});
        clock_.advance(std::chrono::seconds((*body)["advance_seconds"].get<std::int64_t>()));
        send_json(res, 200, {{"now", clock_.unix_now()}});
    });
}

}  // namespace refbackend
