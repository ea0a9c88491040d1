#pragma once
// The loopback server that receives the browser's redirect during one sign-in attempt: plain HTTP on
// 127.0.0.1 only, a random port, a result page for the person at the browser, and the first "/callback"
// that carries a state this attempt issued handed to the waiting sign-in flow.
//
// Any process of the machine can connect, so the server trusts nothing it is sent: it answers only
// requests addressed to itself by their Host header (a web page elsewhere that makes the browser fetch
// from a rebound name does not get answers), a redirect without an issued state is shown the error page but
// cannot end the attempt, and one thread serves every connection with a deadline for each request head and
// a cap on open connections, so slow or idle clients can neither hold the real redirect nor the process's
// descriptors.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/oauth/callback_validator.hpp"
#include "platform/clock.hpp"

namespace tarnwick::features::oauth {

struct CallbackServerSettings {
    std::uint16_t first_port = 8000;  // ports are drawn uniformly from [first_port, last_port]
    std::uint16_t last_port = 9000;
    int attempts = 10;
    std::chrono::milliseconds stop_limit{5000};
    // A browser sends its whole request at once; a connection that has not within this long is closed, however
    // it trickles in. The answer must be taken within the same time again.
    std::chrono::milliseconds head_deadline{5000};
    // Connections open at once. One more closes the connection that has been idle longest (one that has sent
    // nothing first), so a crowd of idle connections makes room for the browser's.
    std::size_t max_connections = 32;
};

// Parses a raw query ("a=1&b=%20") into the redirect's parameters: '+' is a space, a '%' not followed by two
// hexadecimal digits, a value that is not UTF-8 after decoding, or a parameter given twice is an error with
// the text that follows "Failed to deserialize query string: ".
std::expected<CallbackParams, std::string> parse_callback_query(std::string_view query);

// What the server reads of a request head.
struct RequestHead {
    std::string method;
    std::string target;               // as sent: the path and the query
    std::optional<std::string> host;  // the Host header's value; absent when there is none
};

// Parses a request head: the request line "METHOD SP target SP HTTP/1.0|1.1" and header lines "Name: value",
// each ending in CRLF (or LF), up to the empty line. A malformed line, a folded header line, control
// characters, or a second Host header is an error with a short reason.
std::expected<RequestHead, std::string> parse_request_head(std::string_view head);

// Whether a Host header value names this server: "127.0.0.1:{port}" or "localhost:{port}".
bool is_own_host(std::string_view host, std::uint16_t port);

class CallbackServer {
public:
    // Binds and starts serving before it returns, so the browser can be sent to it right away.
    static std::expected<std::unique_ptr<CallbackServer>, std::string> start(const platform::Clock& clock,
                                                                             const CallbackServerSettings& settings = {});
    ~CallbackServer();  // stops the server if stop was not called
    CallbackServer(const CallbackServer&) = delete;
    CallbackServer& operator=(const CallbackServer&) = delete;

    std::uint16_t port() const;
    CallbackValidator& validator();

    // The first result of a "/callback" that carried an issued state; only one wait per server.
    std::expected<CallbackValidationResult, std::string> wait_for_result(std::chrono::milliseconds limit);
    // Ends serving (answers being written get a last chance to go out) and waits for it at most the stop limit.
    std::expected<void, std::string> stop();

    struct Shared;

private:
    explicit CallbackServer(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarnwick::features::oauth
