#include "features/oauth/server.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "features/oauth/messages.hpp"
#include "platform/json.hpp"
#include "platform/log.hpp"
#include "platform/owner_files.hpp"

namespace tarnwick::features::oauth {
namespace {

namespace msg = messages;
namespace files = platform::owner_files;
constexpr std::string_view T = "quorvel_lib::features::oauth::server";
// The charset matters most for kRunningPage, which has Japanese text and no meta tag of its own to
// declare the encoding.
constexpr const char* kHtml = "text/html; charset=utf-8";


// The result pages are fixed documents: nothing from the request is ever written into them.
std::string result_page(bool success) {
    const std::string_view title = success ? msg::kPageSucceededTitle : msg::kPageFailedTitle;
    const char* icon = success ? "✅" : "❌";
    const std::string_view text = success ? msg::kPageSucceededText : msg::kPageFailedText;
    const char* background = success ? "linear-gradient(135deg, #667eea 0%, #764ba2 100%)"
                                     : "linear-gradient(135deg, #ff6b6b 0%, #ee5a24 100%)";
    const int close_after_ms = success ? 3000 : 5000;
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
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '%' && (i + 2 >= s.size() || hex_value(s[i + 1]) < 0 || hex_value(s[i + 2]) < 0))
            return std::unexpected(std::string("invalid percent-encoding"));
    std::string decoded;
    decoded.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            decoded.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
            i += 2;
        } else {
            decoded.push_back(s[i] == '+' ? ' ' : s[i]);
        }
    }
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


namespace {

bool is_tchar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) { return !s.empty() && std::ranges::all_of(s, is_tchar); }

// Visible ASCII only: browsers percent-encode everything else in a URL.
bool is_target(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c > 0x20 && c < 0x7f; });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Where the head ends (just after its empty line), or npos while it is incomplete.
std::size_t head_end(std::string_view in) {
    for (std::size_t nl = in.find('\n'); nl != std::string_view::npos; nl = in.find('\n', nl + 1)) {
        if (nl + 1 < in.size() && in[nl + 1] == '\n') return nl + 2;
        if (nl + 2 < in.size() && in[nl + 1] == '\r' && in[nl + 2] == '\n') return nl + 3;
    }
    return std::string_view::npos;
}

}  // namespace

std::expected<RequestHead, std::string> parse_request_head(std::string_view head) {
    auto bad = [](const char* why) { return std::unexpected(std::string(why)); };
    RequestHead out;
    bool first = true;
    while (!head.empty()) {
        auto nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            auto sp1 = line.find(' ');
            auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos) return bad("request line without method, target and version");
            auto method = line.substr(0, sp1);
            auto target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            auto version = line.substr(sp2 + 1);
            if (!is_token(method)) return bad("invalid method");
            if (!is_target(target)) return bad("invalid target");
            if (version != "HTTP/1.1" && version != "HTTP/1.0") return bad("unsupported version");
            out.method = method;
            out.target = target;
            continue;
        }
        if (line.empty()) break;
        // Folded lines are obsolete and a way to hide one header inside another.
        if (line.front() == ' ' || line.front() == '\t') return bad("folded header line");
        auto colon = line.find(':');
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return bad("invalid header line");
        auto value = trim(line.substr(colon + 1));
        if (std::ranges::any_of(value, [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7f; }))
            return bad("control character in a header");
        if (iequals(line.substr(0, colon), "host")) {
            if (out.host) return bad("two Host headers");
            out.host = std::string(value);
        }
    }
    if (first) return bad("empty request");
    return out;
}

bool is_own_host(std::string_view host, std::uint16_t port) {
    const auto suffix = fmt::format(":{}", port);
    if (!host.ends_with(suffix)) return false;
    host.remove_suffix(suffix.size());
    return host == "127.0.0.1" || iequals(host, "localhost");
}

namespace {

using Steady = std::chrono::steady_clock;
using files::Fd;

// More than any browser sends, cookies of other local servers included.
constexpr std::size_t kMaxHeadSize = 64 * 1024;
// New connections taken per turn of the loop, so that a flood cannot starve the connections already open.
constexpr int kAcceptsPerTurn = 256;

struct Answer {
    int status = 200;
    std::string content_type;
    std::string body;
};

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 431: return "Request Header Fields Too Large";
    }
    return "Error";
}

// One answer per connection, which then closes.
std::string serialise(const Answer& a, bool with_body) {
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", a.status, reason_phrase(a.status));
    if (!a.content_type.empty()) out += fmt::format("Content-Type: {}\r\n", a.content_type);
    out += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", a.body.size());
    if (with_body) out += a.body;
    return out;
}

struct Connection {
    enum class Phase { reading, writing, draining };
    Fd fd;
    Phase phase = Phase::reading;
    std::string in;   // the request head so far
    std::string out;  // the answer still to be written
    Steady::time_point opened, last_heard, deadline;
};

}  // namespace

struct CallbackServer::Shared {
    explicit Shared(const platform::Clock& clock) : validator(clock) {}
    std::uint16_t port = 0;
    CallbackValidator validator;
    Channel channel;
    std::mutex sender_holder;  // held while the one result is sent
    std::atomic<bool> stop_requested{false};
    std::promise<void> finished;
    std::future<void> finished_future = finished.get_future();
    std::thread thread;
    std::chrono::milliseconds stop_limit{5000};
    std::chrono::milliseconds head_deadline{5000};
    std::size_t max_connections = 32;
    bool stopped = false;
    Fd listener;
    Fd wake;  // an eventfd: stop() makes it readable

    // Serves until stop() or a listener failure (its text).
    std::expected<void, std::string> serve();
    Answer answer(const RequestHead& head);
    Answer handle_callback(std::string_view query);
};

Answer CallbackServer::Shared::handle_callback(std::string_view query) {
    auto params = parse_callback_query(query);
    if (!params)
        return {400, "text/plain; charset=utf-8", fmt::format("Failed to deserialize query string: {}", params.error())};
    // The code itself never reaches the log.
    const std::string none(msg::kNone);
    log::info(T, msg::kCallbackReceivedLog, params->code ? std::string(msg::kCodeReceived) : none, params->state.value_or(none),
              params->error.value_or(none));
    auto result = validator.validate(*params);
    if (validator.issued(params->state)) {
        std::lock_guard holder(sender_holder);
        std::unique_lock lock(channel.mutex);
        if (channel.sender_open) {
            if (channel.receiver_open) {
                channel.message = result;
            } else {
                log::error(T, msg::kSendResultFailedLog, "channel closed");
            }
            channel.sender_open = false;  // dropping the only sender closes the channel
            lock.unlock();
            channel.arrived.notify_all();
        }
    } else {
        log::warn(T, "{}", msg::kUnissuedStateLog);
    }
    if (result.is_valid) {
        log::info(T, "{}", msg::kCodeReceivedLog);
    } else {
        log::error(T, msg::kCallbackRefusedLog, result.error_type ? kind_name(*result.error_type) : "Unknown",
                   result.error_message.value_or(std::string(msg::kUnknownError)));
    }
    return {200, kHtml, result_page(result.is_valid)};
}

Answer CallbackServer::Shared::answer(const RequestHead& head) {
    // A page of another site can make the browser send requests here under a name it controls; only requests
    // addressed to this server by name are answered.
    if (!head.host || !is_own_host(*head.host, port)) {
        log::warn(T, msg::kForeignHostLog, head.host.value_or(std::string(msg::kNone)));
        return {400, "text/plain; charset=utf-8", std::string(msg::kForeignHost)};
    }
    const auto q = head.target.find('?');
    const std::string_view path = std::string_view(head.target).substr(0, q);
    const std::string_view query = q == std::string::npos ? std::string_view{} : std::string_view(head.target).substr(q + 1);
    const bool get = head.method == "GET" || head.method == "HEAD";
    if (get && path == "/callback") return handle_callback(query);
    if (get && path == "/") return {200, kHtml, std::string(msg::kRunningPage)};
    return {404, "", ""};
}

CallbackServer::CallbackServer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

// Without this stop the thread would keep its share of Shared and go on listening. It can block
// for up to stop_limit.
CallbackServer::~CallbackServer() {
    if (shared_ && !shared_->stopped) (void)stop();
}

std::uint16_t CallbackServer::port() const { return shared_->port; }
CallbackValidator& CallbackServer::validator() { return shared_->validator; }

namespace {

// A listening socket on 127.0.0.1:port, or the system's error number.
std::expected<Fd, int> listen_on(std::uint16_t port) {
    // Close-on-exec: a browser started later must not inherit the listener. Non-blocking: one thread serves all.
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(errno);
    // Only this process may hold the port (no SO_REUSEPORT); SO_REUSEADDR only allows a port in TIME_WAIT.
    int yes = 1;
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) return std::unexpected(errno);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::unexpected(errno);
    if (::listen(fd.get(), SOMAXCONN) != 0) return std::unexpected(errno);
    return fd;
}

// The connection to close for a new one: one that has sent nothing, the oldest first; else the one heard from
// longest ago. One already answered goes before either: its work is done.
std::size_t pick_victim(const std::vector<Connection>& connections) {
    auto rank = [](const Connection& c) {
        if (c.phase == Connection::Phase::draining) return 0;
        if (c.phase == Connection::Phase::reading && c.in.empty()) return 1;
        return 2;
    };
    std::size_t victim = 0;
    for (std::size_t i = 1; i < connections.size(); ++i) {
        const auto& a = connections[i];
        const auto& b = connections[victim];
        if (rank(a) < rank(b) || (rank(a) == rank(b) && a.last_heard < b.last_heard)) victim = i;
    }
    return victim;
}

}  // namespace

std::expected<void, std::string> CallbackServer::Shared::serve() {
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    Steady::time_point accept_paused_until{};

    // Reads what has arrived; answers once the head is complete. False when the connection is to be closed.
    auto read_some = [&](Connection& c, Steady::time_point now) {
        char buf[16384];
        for (;;) {
            ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
            if (n == 0) return false;
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            c.last_heard = now;
            if (c.phase == Connection::Phase::draining) continue;  // what follows the head is not read
            c.in.append(buf, static_cast<std::size_t>(n));
            const auto end = head_end(c.in);
            if (end == std::string::npos && c.in.size() <= kMaxHeadSize) continue;
            Answer a{431, "", ""};
            bool with_body = true;
            if (end != std::string::npos && end <= kMaxHeadSize) {
                auto head = parse_request_head(std::string_view(c.in).substr(0, end));
                a = head ? answer(*head) : Answer{400, "", ""};
                with_body = !head || head->method != "HEAD";
            }
            c.out = serialise(a, with_body);
            c.in.clear();
            c.phase = Connection::Phase::writing;
            c.deadline = now + head_deadline;
            return true;
        }
    };
    // Writes what the socket takes; once all is out, the sending side is shut and the rest of the input read
    // and dropped, so that closing does not reset the connection before the browser has read the answer.
    auto write_some = [&](Connection& c) {
        while (!c.out.empty()) {
            ssize_t n = ::send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            c.out.erase(0, static_cast<std::size_t>(n));
        }
        ::shutdown(c.fd.get(), SHUT_WR);
        c.phase = Connection::Phase::draining;
        return true;
    };
    auto advance = [&](Connection& c, Steady::time_point now) {
        if (c.phase != Connection::Phase::writing && !read_some(c, now)) return false;
        return c.phase != Connection::Phase::writing || write_some(c);
    };

    while (!stop_requested) {
        auto now = Steady::now();
        std::erase_if(connections, [&](const Connection& c) { return c.deadline <= now; });
        auto wake_at = accept_paused_until > now ? accept_paused_until : Steady::time_point::max();
        for (const auto& c : connections) wake_at = std::min(wake_at, c.deadline);

        fds.clear();
        fds.push_back({wake.get(), POLLIN, 0});
        fds.push_back({accept_paused_until > now ? -1 : listener.get(), POLLIN, 0});
        for (const auto& c : connections)
            fds.push_back({c.fd.get(), static_cast<short>(c.phase == Connection::Phase::writing ? POLLOUT : POLLIN), 0});
        int timeout = -1;
        if (wake_at != Steady::time_point::max())
            timeout = static_cast<int>(std::clamp<std::int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(wake_at - now).count(), 0, 60'000));
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(fmt::format("poll: {}", std::strerror(errno)));
        }
        if (fds[0].revents) break;
        now = Steady::now();

        // Open connections first, so that the ones a new arrival might push out get their turn.
        std::vector<bool> keep(connections.size(), true);
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (fds[i + 2].revents) keep[i] = advance(connections[i], now);
        for (std::size_t i = connections.size(); i-- > 0;)
            if (!keep[i]) connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));

        if (fds[1].revents & POLLIN) {
            for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
                Fd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (!fd) {
                    const int err = errno;
                    if (err == EAGAIN || err == EWOULDBLOCK) break;
                    if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
                    if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
                        // Out of descriptors or memory: the queued connections wait a moment rather than spin us.
                        accept_paused_until = now + std::chrono::milliseconds(100);
                        break;
                    }
                    return std::unexpected(fmt::format("accept: {}", std::strerror(err)));
                }
                if (connections.size() >= max_connections && !connections.empty())
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(pick_victim(connections)));
                Connection c;
                c.fd = std::move(fd);
                c.opened = c.last_heard = now;
                c.deadline = now + head_deadline;
                // A browser's request usually follows its connection at once: reading now means it is never
                // taken for an idle connection.
                if (advance(c, now)) connections.push_back(std::move(c));
            }
        }
    }
    // Answers on their way get one more chance to go out; the rest are dropped with their connections.
    for (auto& c : connections)
        if (c.phase == Connection::Phase::writing) (void)write_some(c);
    return {};
}

std::expected<std::unique_ptr<CallbackServer>, std::string> CallbackServer::start(
    const platform::Clock& clock, const CallbackServerSettings& settings) {
    static const bool sodium_ready = sodium_init() >= 0;
    (void)sodium_ready;
    const std::uint32_t span = static_cast<std::uint32_t>(settings.last_port - settings.first_port) + 1;
    for (int attempt = 0; attempt < settings.attempts; ++attempt) {
        const auto port = static_cast<std::uint16_t>(settings.first_port + randombytes_uniform(span));
        auto listener = listen_on(port);
        if (!listener) {
            auto text = fmt::format(msg::kBindFailed, port, std::strerror(listener.error()));
            log::warn(T, msg::kStartOnPortFailedLog, port, text);
            continue;
        }
        Fd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!wake) {
            const int err = errno;
            auto text = fmt::format(msg::kBindFailed, port, std::strerror(err));
            log::warn(T, msg::kStartOnPortFailedLog, port, text);
            continue;
        }
        auto shared = std::make_shared<Shared>(clock);
        shared->port = port;
        shared->stop_limit = settings.stop_limit;
        shared->head_deadline = settings.head_deadline;
        shared->max_connections = std::max<std::size_t>(settings.max_connections, 1);
        shared->listener = std::move(*listener);
        shared->wake = std::move(wake);
        // The listener queues connections from here on; the thread owns what it uses, so a stop that times out
        // can leave it to end by itself.
        shared->thread = std::thread([shared] {
            auto served = shared->serve();
            if (shared->stop_requested) log::info(T, "{}", msg::kShutdownSignalLog);
            else if (!served) log::error(T, msg::kServerErrorLog, served.error());
            shared->listener = Fd();  // refuse new connections as soon as serving ends
            shared->finished.set_value();
        });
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
    s.stop_requested = true;
    const std::uint64_t one = 1;
    // An eventfd write fails only when its counter would overflow, and then the loop is woken already.
    (void)!::write(s.wake.get(), &one, sizeof one);
    if (s.finished_future.wait_for(s.stop_limit) == std::future_status::timeout) {
        // The task ends by itself later; it owns what it still uses.
        s.thread.detach();
        log::warn(T, "{}", msg::kStopTimedOut);
        return std::unexpected(std::string(msg::kStopTimedOut));
    }
    s.thread.join();
    log::info(T, "{}", msg::kStoppedLog);
    return {};
}

}  // namespace tarnwick::features::oauth
