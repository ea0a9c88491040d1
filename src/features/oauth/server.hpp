#pragma once
// The loopback server that receives the browser's redirect during one sign-in attempt: plain HTTP on
// 127.0.0.1 only, a random port, a result page for the person at the browser, and the first "/callback"
// result handed to the waiting sign-in flow.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "features/oauth/callback_validator.hpp"
#include "platform/clock.hpp"

namespace tarnwick::features::oauth {

struct CallbackServerSettings {
    std::uint16_t first_port = 8000;  // ports are drawn uniformly from [first_port, last_port]
    std::uint16_t last_port = 9000;
    int attempts = 10;
    std::chrono::milliseconds stop_limit{5000};
};

// Parses a raw query ("a=1&b=%20") into the redirect's parameters: '+' is a space, a '%' not followed by two
// hexadecimal digits, a value that is not UTF-8 after decoding, or a parameter given twice is an error with
// the text that follows "Failed to deserialize query string: ".
std::expected<CallbackParams, std::string> parse_callback_query(std::string_view query);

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

    // The first "/callback" result; only one wait per server.
    std::expected<CallbackValidationResult, std::string> wait_for_result(std::chrono::milliseconds limit);
    // Ends serving (requests in progress finish) and waits for it at most the stop limit.
    std::expected<void, std::string> stop();

    struct Shared;

private:
    explicit CallbackServer(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace tarnwick::features::oauth
