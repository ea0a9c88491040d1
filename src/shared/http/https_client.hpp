#pragma once
// HTTPS requests over libcurl: a total time limit per request (its redirects included), a fixed user agent,
// redirects followed under the rules of Redirects below, the proxy variables of the environment honoured
// (https_proxy, no_proxy, ...), server certificates checked against the built-in roots plus
// TARNWICK_EXTRA_CA_CERTS (see trust_store.hpp), and answers of at most max_body_bytes.
//
// One Client belongs to one caller at a time (it is not safe to share between threads). Its connections and
// TLS sessions outlive it: at its end they go back to a process-wide pool, from which a later Client of the
// same options (user agent, time limit, trust anchors) takes them up, on any thread. Nothing else of a
// caller's passes to the next one: headers and bodies are set per request, and there is no cookie engine.
//
// A connection idle for 2 s or more is not used again (servers close idle connections after a few seconds).
// When a reused connection closes without a byte of answer, a GET or HEAD goes again on a fresh connection;
// any other request fails instead, since the server may have received it.
#include <chrono>
#include <cstddef>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::http {

enum class Method { get, post, put, del, head };
std::string_view method_name(Method m);  // "GET", "POST", "PUT", "DELETE", "HEAD"

using Headers = std::vector<std::pair<std::string, std::string>>;

// Takes a successful (2xx) answer's body piece by piece as it arrives, with the body's total length when the
// answer announced it, so that a large body (a download) is never held in memory; Response::body then stays
// empty. Returning false ends the transfer (FailureKind::other).
using BodyReceiver = std::function<bool(std::string_view piece, std::optional<std::uint64_t> total)>;

// Which redirects a request follows: at most 10, to https URLs only. Within its origin (scheme, host and
// port) every redirect is followed as HTTP says (303, and 301 or 302 after a POST, make it a GET without
// its body; 307 and 308 repeat it as it is). To another origin only a request that then carries neither a
// body nor a credential (Authorization, Cookie) goes, and only after 301, 302 or 303; a 307 or 308 there
// is refused, unless the request takes any_https redirects (a download whose content is checked on its
// own), which still never carries a body or a credential away.
enum class Redirects { guarded, any_https };

struct Request {
    Method method = Method::get;
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    // A larger limit than max_body_bytes for this request only (a download); never a smaller default. With a
    // receiver, it bounds what the receiver is given; any other answer's body is kept within max_body_bytes.
    std::optional<std::uint64_t> max_body_bytes = std::nullopt;
    BodyReceiver receive = {};
    Redirects redirects = Redirects::guarded;
};

struct Response {
    int status = 0;
    std::string body;
};

// What kind of transport failure ended a request.
enum class FailureKind {
    timeout,   // the total limit ran out
    resolve,   // the host's (or the proxy's) name could not be resolved
    connect,   // no connection: refused, TLS handshake or certificate refused
    builder,   // the request could not be built (malformed URL, ...)
    body,      // the answer's body broke off after the status arrived, or was larger than max_body_bytes
    decode,    // the answer's content encoding could not be decoded
    other,     // anything else (a refused redirect, too many redirects, a request not sent again, ...)
};

// The largest answer body a request accepts unless it sets its own; a larger one ends the transfer with
// FailureKind::body.
inline constexpr std::size_t max_body_bytes = 8 * 1024 * 1024;

struct Failure {
    FailureKind kind = FailureKind::other;
    std::string message;  // libcurl's description
};

struct ClientOptions {
    std::string user_agent;  // empty: no User-Agent header
    std::chrono::milliseconds timeout{30000};
    std::optional<std::filesystem::path> extra_ca_file;
};

class Client {
public:
    // Fails when libcurl cannot give a handle or the extra root file cannot be used.
    static std::expected<Client, std::string> create(const ClientOptions& options);

    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

    std::expected<Response, Failure> send(const Request& request);

private:
    struct Impl;
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick::http
