/*
 * Catches the browser's redirect on a loopback port and hands its outcome to the sign-in flow.
 * start binds a random port and runs the HTTP loop on its own thread; there /callback requests are
 * parsed, validated and put into a Channel, from which wait_for_result takes the outcome on the
 * caller's thread. The channel carries one message, so later callbacks are still validated and
 * answered but no longer delivered. Shared is owned jointly by the CallbackServer and the thread,
 * which lets the thread finish after a stop that timed out.
 */
#include "features/oauth/server.hpp"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>

#include "features/oauth/messages.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"

namespace tarnwick::features::oauth {
namespace {

namespace msg = messages;
constexpr std::string_view T = "quorvel_lib::features::oauth::server";
// The charset matters most for kRunningPage, which has Japanese text and no meta tag of its own to
// declare the encoding.
constexpr const char* kHtml = "text/html; charset=utf-8";

constexpr const char* kRunningPage =
    "<html><body><h1>OAuth callback server is running</h1><p>このサーバーはOAuth認証のコールバックを待機しています。</p></body></html>";

// The result pages are fixed documents: nothing from the request is ever written into them.
std::string result_page(bool success) {
    const char* title = success ? "認証完了" : "認証エラー";
    const char* icon = success ? "✅" : "❌";
    const char* text = success ? "認証が正常に完了しました。<br>このウィンドウを閉じてアプリに戻ってください。"
                               : "認証中にエラーが発生しました。<br>このウィンドウを閉じてアプリに戻り、再度お試しください。";
    const char* background = success ? "linear-gradient(135deg, #667eea 0%, #764ba2 100%)"
                                     : "linear-gradient(135deg, #ff6b6b 0%, #ee5a24 100%)";
    // Milliseconds until the page's script tries to close the window, longer on failure to leave
    // time for reading. Browsers may refuse to close a window that no script opened, so the text
    // also asks the user to close it.
    const int close_after_ms = success ? 3000 : 5000;
    // In this fmt pattern the braces of the CSS and the script are doubled, and a single brace
    // would be taken for a placeholder. The arguments are numbered because {0} is used twice, for
    // the title and the heading.
    return fmt::format(R"(<!DOCTYPE html>
<html lang="ja">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title>{0}</title>
    <style>
        body {{
            font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif;
            display: flex;
            justify-content: center;
            align-items: center;
            min-height: 100vh;
            margin: 0;
            background: {3};
            color: white;
        }}
        .container {{
            text-align: center;
            padding: 2rem;
            background: rgba(255, 255, 255, 0.1);
            border-radius: 10px;
            backdrop-filter: blur(10px);
        }}
        .icon {{
            font-size: 4rem;
            margin-bottom: 1rem;
        }}
        h1 {{
            margin: 0 0 1rem 0;
            font-size: 2rem;
        }}
        p {{
            margin: 0;
            font-size: 1.1rem;
            opacity: 0.9;
        }}
    </style>
</head>
<body>
    <div class="container">
        <div class="icon">{1}</div>
        <h1>{0}</h1>
        <p>{2}</p>
    </div>
    <script>
        setTimeout(() => {{
            try {{
                window.close();
            }} catch (e) {{
                console.log('ウィンドウを自動で閉じることができませんでした');
            }}
        }}, {4});
    </script>
</body>
</html>
)",
                       title, icon, text, background, close_after_ms);
}

// Gives 0 to 15, or -1 for a character that is no hex digit: 'f' is 'f' - 'a' + 10 = 15.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding, refusing what a lenient decoder would pass on silently.
std::expected<std::string, std::string> decode_component(std::string_view s) {
    // The length test comes first so that the two digits are never read past the end. "%4" has
    // size 2 and is refused at i = 0 because 0 + 2 >= 2, while "%41" passes. "%%41" is refused,
    // since the second "%" is no digit.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '%' && (i + 2 >= s.size() || hex_value(s[i + 1]) < 0 || hex_value(s[i + 2]) < 0))
            return std::unexpected(std::string("invalid percent-encoding"));
    // The argument true turns "+" into a space, as form encoding requires.
    std::string decoded = httplib::detail::decode_url(std::string(s), true);
    try {
        (void)Json(decoded).dump();  // throws on text that is not UTF-8
    } catch (const std::exception&) {
        return std::unexpected(std::string("invalid utf-8 sequence"));
    }
    return decoded;
}

// A channel for one message: the request handler that takes the sender sends at most once, the sign-in
// flow receives at most once.
struct Channel {
    // Guards the message and the three flags, which the server's thread and the waiting thread
    // both use.
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<CallbackValidationResult> message;
    // Turns false at the first callback whose query could be parsed, even if nobody was left to
    // receive it.
    bool sender_open = true;
    bool receiver_open = true;
    bool receiver_taken = false;
};

}  // namespace

// Splits at "&" and skips empty pieces. A name without "=" gets an empty value, which differs from
// an absent one. Unknown names are ignored, but only after decoding, so a broken escape in one of
// them still refuses the whole query.
std::expected<CallbackParams, std::string> parse_callback_query(std::string_view query) {
    CallbackParams p;
    size_t start = 0;
    // The bound includes size so that an empty last piece is still visited. For "a=1&" the second
    // round has start = 4 = size, finds an empty pair and breaks. After a non-empty last piece
    // start is size + 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        auto pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            if (end == query.size()) break;
            continue;
        }
        // Only the first "=" separates, so "state=a=b" gives the value "a=b".
        auto eq = pair.find('=');
        auto key = decode_component(pair.substr(0, eq));
        if (!key) return std::unexpected(key.error());
        auto value = decode_component(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (!value) return std::unexpected(value.error());
        std::optional<std::string>* slot = *key == "code"                ? &p.code
                                           : *key == "state"             ? &p.state
                                           : *key == "error"             ? &p.error
                                           : *key == "error_description" ? &p.error_description
                                                                         : nullptr;
        if (!slot) continue;
        // Names are compared after decoding, so "code" and "c%6Fde" count as the same field.
        // Refusing a repeat avoids having to choose between two values.
        if (slot->has_value()) return std::unexpected(fmt::format("duplicate field `{}`", *key));
        *slot = std::move(*value);
    }
    return p;
}

struct CallbackServer::Shared {
    explicit Shared(const platform::Clock& clock) : validator(clock) {}
    httplib::Server http;
    std::uint16_t port = 0;
    CallbackValidator validator;
    Channel channel;
    std::mutex sender_holder;  // held while the one result is sent
    // Atomic because stop sets it on the caller's thread and the server's thread reads it.
    std::atomic<bool> stop_requested{false};
    std::promise<void> finished;
    // Must stay below `finished`: members are initialised in order of declaration, and this one is
    // made from it.
    std::future<void> finished_future = finished.get_future();
    std::thread thread;
    std::chrono::milliseconds stop_limit{5000};
    // A plain bool that the server's thread does not touch; stop and the destructor must not run
    // on two threads at once.
    bool stopped = false;

    void handle_callback(const httplib::Request& req, httplib::Response& res);
};

void CallbackServer::Shared::handle_callback(const httplib::Request& req, httplib::Response& res) {
    // The query is taken from the raw target, so that parse_callback_query sees the escapes and
    // repeats as they were sent. Without a "?" it gets an empty query and all parameters are
    // absent.
    auto q = req.target.find('?');
    auto params = parse_callback_query(q == std::string::npos ? std::string_view{} : std::string_view(req.target).substr(q + 1));
    // An unreadable query ends here, before the validator and the channel, so the sign-in flow
    // goes on waiting and a later callback can still deliver.
    if (!params) {
        res.status = 400;
        res.set_content(fmt::format("Failed to deserialize query string: {}", params.error()), "text/plain; charset=utf-8");
        return;
    }
    // The code itself never reaches the log.
    const std::string none(msg::kNone);
    log::info(T, msg::kCallbackReceivedLog, params->code ? std::string("受信済み") : none, params->state.value_or(none),
              params->error.value_or(none));
    auto result = validator.validate(*params);
    {
        // Locked before channel.mutex. wait_for_result takes only the latter, so the two cannot
        // block each other.
        std::lock_guard holder(sender_holder);
        std::unique_lock lock(channel.mutex);
        if (channel.sender_open) {
            if (channel.receiver_open) {
                // Copied, because the log and the page below still need the result. A refused
                // callback is delivered too, so the flow learns of it without waiting for its
                // timeout.
                channel.message = result;
            } else {
                log::error(T, msg::kSendResultFailedLog, "channel closed");
            }
            channel.sender_open = false;  // dropping the only sender closes the channel
            // Released before the notification, so the woken thread can take the mutex at once.
            lock.unlock();
            channel.arrived.notify_all();
        }
    }
    if (result.is_valid) {
        log::info(T, "{}", msg::kCodeReceivedLog);
    } else {
        log::error(T, msg::kCallbackRefusedLog, result.error_type ? kind_name(*result.error_type) : "Unknown",
                   result.error_message.value_or(std::string(msg::kUnknownError)));
    }
    // A refused callback is also answered with 200; only the page shows the failure.
    res.status = 200;
    res.set_content(result_page(result.is_valid), kHtml);
}

CallbackServer::CallbackServer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

// Without this stop the thread would keep its share of Shared and go on listening. It can block
// for up to stop_limit.
CallbackServer::~CallbackServer() {
    if (shared_ && !shared_->stopped) (void)stop();
}

std::uint16_t CallbackServer::port() const { return shared_->port; }
CallbackValidator& CallbackServer::validator() { return shared_->validator; }

std::expected<std::unique_ptr<CallbackServer>, std::string> CallbackServer::start(
    const platform::Clock& clock, const CallbackServerSettings& settings) {
    static const bool sodium_ready = sodium_init() >= 0;
    (void)sodium_ready;
    // Both ends of the range count. Ports 8000 to 8009 give a span of 10, and
    // randombytes_uniform(10) yields 0 to 9. last_port must not be below first_port.
    const std::uint32_t span = static_cast<std::uint32_t>(settings.last_port - settings.first_port) + 1;
    // Each attempt draws anew, so a busy port can come up again, and builds a fresh Shared, so
    // nothing remains of a failed bind. With zero attempts the loop is skipped and start fails.
    for (int attempt = 0; attempt < settings.attempts; ++attempt) {
        const auto port = static_cast<std::uint16_t>(settings.first_port + randombytes_uniform(span));
        auto shared = std::make_shared<Shared>(clock);
        shared->port = port;
        shared->stop_limit = settings.stop_limit;
        // Only this process may hold the port (no SO_REUSEPORT), and a browser started later does not
        // inherit the listening socket.
        shared->http.set_socket_options([](int sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            ::fcntl(sock, F_SETFD, FD_CLOEXEC);
        });
        // The handler gets a plain pointer because Shared owns the HTTP server, which owns the
        // handler; a shared_ptr here would form a cycle and never be freed. The pointer holds as
        // long as the server it is registered with.
        Shared* raw = shared.get();
        shared->http.Get("/callback", [raw](const httplib::Request& req, httplib::Response& res) {
            raw->handle_callback(req, res);
        });
        shared->http.Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_content(kRunningPage, kHtml);
        });
        // Cleared so that an older error is not reported as the reason; bind_to_port itself only
        // says whether it worked.
        errno = 0;
        if (!shared->http.bind_to_port("127.0.0.1", port)) {
            const int err = errno;
            auto text = fmt::format(msg::kBindFailed, port, err ? std::strerror(err) : "bind failed");
            log::warn(T, msg::kStartOnPortFailedLog, port, text);
            continue;
        }
        // Binding is done by now, so a busy port was noticed while another could still be tried.
        // The lambda holds its own shared_ptr, which keeps Shared alive until the loop has
        // returned.
        shared->thread = std::thread([shared] {
            bool served = shared->http.listen_after_bind();
            if (shared->stop_requested) log::info(T, "{}", msg::kShutdownSignalLog);
            else if (!served) log::error(T, msg::kServerErrorLog, "listener failed");
            // The last step of the thread. stop waits for it, and it also frees the waiting loop
            // in start if the listener ends before it was seen running.
            shared->finished.set_value();
        });
        // The listener already queues connections; wait until the loop runs so that a stop right away is seen.
        while (!shared->http.is_running() &&
               shared->finished_future.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
        }
        log::info(T, msg::kServerStartedLog, port);
        return std::unique_ptr<CallbackServer>(new CallbackServer(std::move(shared)));
    }
    return std::unexpected(fmt::format(msg::kStartGaveUp, settings.attempts));
}

// Can be used once per server: after a timeout a second call gets kReceiverTaken. A callback that
// came before the call is already stored and is returned without waiting.
std::expected<CallbackValidationResult, std::string> CallbackServer::wait_for_result(std::chrono::milliseconds limit) {
    auto& ch = shared_->channel;
    std::unique_lock lock(ch.mutex);
    if (ch.receiver_taken) return std::unexpected(std::string(msg::kReceiverTaken));
    ch.receiver_taken = true;
    bool ready = ch.arrived.wait_for(lock, limit, [&] { return ch.message.has_value() || !ch.sender_open; });
    // Set while the mutex is held, so a callback either left its message before this point or
    // finds the receiver closed.
    ch.receiver_open = false;  // the receiver ends with this wait
    // Looked at before `ready`, because sending a message also closes the sender and `ready` is
    // true in both cases.
    if (ch.message) return std::move(*ch.message);
    if (ready) return std::unexpected(std::string(msg::kChannelClosed));
    return std::unexpected(std::string(msg::kWaitTimedOut));
}

std::expected<void, std::string> CallbackServer::stop() {
    log::info(T, "{}", msg::kStoppingLog);
    auto& s = *shared_;
    if (s.stopped) {
        log::info(T, "{}", msg::kStoppedLog);
        return {};
    }
    s.stopped = true;
    // Set before the HTTP server is told to stop, so that the thread, once its loop returns, logs
    // a requested shutdown and not a listener failure.
    s.stop_requested = true;
    s.http.stop();
    // The future supplies the time limit that std::thread::join lacks.
    if (s.finished_future.wait_for(s.stop_limit) == std::future_status::timeout) {
        // The task ends by itself later; it owns what it still uses.
        s.thread.detach();
        log::warn(T, "{}", msg::kStopTimedOut);
        return std::unexpected(std::string(msg::kStopTimedOut));
    }
    // Returns almost at once, since `finished` was set at the thread's end. A std::thread
    // destroyed while still joinable would terminate the program.
    s.thread.join();
    log::info(T, "{}", msg::kStoppedLog);
    return {};
}

}  // namespace tarnwick::features::oauth
