#include "shared/http/https_client.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "shared/http/trust_store.hpp"

namespace tarnwick::http {

std::string_view method_name(Method m) {
    switch (m) {
        case Method::get: return "GET";
        case Method::post: return "POST";
        case Method::put: return "PUT";
        case Method::del: return "DELETE";
        case Method::head: return "HEAD";
    }
    return "GET";
}

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer as it arrives, bounded by the request's limit: kept in `body`, or handed to the request's
// receiver when it is a success.
struct Sink {
    CURL* curl = nullptr;
    std::uint64_t limit = max_body_bytes;
    const BodyReceiver* receive = nullptr;
    std::string body;
    std::uint64_t received = 0;  // given to the receiver
    std::uint64_t refused_past = 0;  // the limit that ended the transfer
    bool too_large = false;
    bool out_of_memory = false;
    bool receiver_failed = false;
};

// libcurl's write callback: no exception may leave it, so a failure to store turns into an abort.
size_t collect_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    const bool has_receiver = sink->receive && *sink->receive;
    const bool streamed = has_receiver && status >= 200 && status < 300;
    // The request's own limit is for what it asked for; an answer it did not ask to stream (a redirect, an
    // error page) stays in memory, and within the general limit.
    const std::uint64_t limit = has_receiver && !streamed ? std::uint64_t{max_body_bytes} : sink->limit;
    const std::uint64_t so_far = streamed ? sink->received : sink->body.size();
    if (n > limit - std::min(limit, so_far)) {
        sink->too_large = true;
        sink->refused_past = limit;
        return 0;  // anything other than n ends the transfer with CURLE_WRITE_ERROR
    }
    if (!streamed) {
        try {
            sink->body.append(data, n);
        } catch (...) {
            sink->out_of_memory = true;
            return 0;
        }
        return n;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> total;
    if (length >= 0) total = static_cast<std::uint64_t>(length);
    sink->received += n;
    try {
        if ((*sink->receive)(std::string_view(data, n), total)) return n;
    } catch (...) {
    }
    sink->receiver_failed = true;
    return 0;
}

// Idle connections stay open between commands, so a process the program starts meanwhile (the browser for
// sign-in) must not inherit them: sockets are made close-on-exec from the start.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) noexcept {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Gives each new TLS connection its own store of the process's parsed trust anchors.
CURLcode install_anchors(CURL*, void* ssl_ctx, void* user) noexcept {
    try {
        auto* anchors = static_cast<const TrustAnchors*>(user);
        X509_STORE* store = anchors->new_store();
        if (!store) return CURLE_OUT_OF_MEMORY;
        SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);  // the context takes ownership
        return CURLE_OK;
    } catch (...) {
        return CURLE_ABORTED_BY_CALLBACK;
    }
}

FailureKind classify(CURLcode code, long status) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return FailureKind::timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FailureKind::resolve;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CACERT_BADFILE:
            return FailureKind::connect;
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return FailureKind::builder;
        case CURLE_BAD_CONTENT_ENCODING: return FailureKind::decode;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_WRITE_ERROR:
            return status != 0 ? FailureKind::body : FailureKind::other;
        default: return FailureKind::other;
    }
}

// Everything a handle is set up with once, for all the requests it will ever send. A handle passes only
// between clients of equal configurations, so a connection verified against one set of anchors never
// carries a request of a client that trusts another. Anchors compare by identity: trust_anchors() gives the
// same object for the same unchanged file, and a new one when the file is replaced.
struct Configuration {
    std::string user_agent;
    std::chrono::milliseconds timeout{};
    std::shared_ptr<const TrustAnchors> anchors;
    bool operator==(const Configuration&) const = default;
};

// One libcurl easy handle. Its connection cache and TLS session cache are what outlives a Client.
struct Handle {
    Configuration config;
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    explicit Handle(Configuration c) : config(std::move(c)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (curl) curl_easy_cleanup(curl);  // closes its connections
    }
};

// A connection idle this long is closed instead of used again. Servers close idle keep-alive connections
// after a few seconds (5 s for Apache, Node and cpp-httplib, so the reference backend too); a request sent on
// one just as the server closes it meets a dead connection. Staying below every common limit means the
// server never closes a connection under a request. libcurl counts whole seconds: with 1, a connection
// idle for 2 s or more is never used again.
constexpr long kMaxIdleSeconds = 1;

// What one transfer lets libcurl do once a connection is ready.
struct Sending {
    // The request changes nothing (GET, HEAD without a body), so sending it a second time is harmless.
    bool repeatable = false;
    int sends = 0;
    bool repeat_refused = false;
};

// Called when a connection is ready, before the request goes out on it. A second call within one transfer is
// libcurl sending the request again on a fresh connection, because the reused one closed without a byte of
// answer. The server may have read the request (and acted on it) before it closed, so only a request that
// changes nothing goes again.
int before_sending(void* user, char*, char*, int, int) noexcept {
    auto* sending = static_cast<Sending*>(user);
    if (++sending->sends > 1 && !sending->repeatable) {
        sending->repeat_refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// Sets the handle up for its configuration; done again before every request, after curl_easy_reset, so that
// nothing of one request (its method, body, headers, libcurl's count of connections that died under it)
// reaches the next. The reset keeps the handle's connections and TLS sessions.
bool configure(Handle& h) {
    CURL* c = h.curl;
    return curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.error) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_USERAGENT, h.config.user_agent.empty() ? nullptr : h.config.user_agent.c_str()) ==
               CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
           // Redirects are followed by send() itself, which decides what may go where.
           curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, kMaxIdleSeconds) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           // Only our own anchors: no CA file or directory of the system.
           curl_easy_setopt(c, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, install_anchors) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, const_cast<TrustAnchors*>(h.config.anchors.get())) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, before_sending) == CURLE_OK;
}

std::expected<std::unique_ptr<Handle>, std::string> new_handle(Configuration config) {
    auto h = std::make_unique<Handle>(std::move(config));
    h->curl = curl_easy_init();
    if (!h->curl) return std::unexpected(std::string("curl_easy_init failed"));
    if (!configure(*h)) return std::unexpected(std::string(h->error[0] ? h->error : "libcurl option refused"));
    return h;
}

// ---- redirects ----

constexpr int kMaxRedirects = 10;

// One request as it goes out: the caller's, or what a redirect made of it.
struct Hop {
    Method method = Method::get;
    std::string url;
    Headers headers;
    const std::string* body = nullptr;  // the caller's body, or none
};

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A header that proves who the caller is; it never goes to an origin the caller did not name.
bool is_credential(std::string_view name) {
    return same_name(name, "Authorization") || same_name(name, "Proxy-Authorization") || same_name(name, "Cookie");
}

// Headers that describe a body, dropped with it.
bool describes_body(std::string_view name) {
    return same_name(name, "Content-Type") || same_name(name, "Content-Encoding") ||
           same_name(name, "Content-Language") || same_name(name, "Content-Location");
}

// "scheme://host:port" as libcurl reads the URL (lower case, the scheme's default port filled in); empty for
// a URL it cannot read, which then matches no other.
std::string origin_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    auto part = [&](CURLUPart which, unsigned flags) {
        char* value = nullptr;
        if (curl_url_get(u.get(), which, &value, flags) != CURLUE_OK) return std::string();
        std::string out(value);
        curl_free(value);
        std::ranges::transform(out, out.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return out;
    };
    const std::string scheme = part(CURLUPART_SCHEME, 0), host = part(CURLUPART_HOST, 0),
                      port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty()) return {};
    return scheme + "://" + host + ":" + port;
}

// The request a redirect to `location` asks for, or the reason it is not followed. 303 turns any request
// but HEAD into a GET without its body, and so do 301 and 302 a POST (what browsers and libcurl do); 307
// and 308 repeat the request as it is.
std::expected<Hop, Failure> redirected(const Hop& from, long status, std::string location, Redirects policy) {
    Hop next{from.method, std::move(location), from.headers, from.body};
    const bool to_get = (status == 303 && from.method != Method::head) ||
                        ((status == 301 || status == 302) && from.method == Method::post);
    if (to_get) {
        next.method = Method::get;
        next.body = nullptr;
        std::erase_if(next.headers, [](const auto& h) { return describes_body(h.first); });
    }
    // A URL of another scheme goes to libcurl, which refuses anything but https before sending a byte.
    if (!next.url.starts_with("https://")) return next;
    const std::string origin = origin_of(next.url);
    if (!origin.empty() && origin == origin_of(from.url)) return next;
    // To another origin: only a request that carries nothing of the caller's, and only when the redirect
    // itself asks for a new request (301, 302, 303) rather than the same one again.
    const bool bare = (next.method == Method::get || next.method == Method::head) && !next.body &&
                      std::ranges::none_of(next.headers, [](const auto& h) { return is_credential(h.first); });
    const bool kind_allowed = status == 301 || status == 302 || status == 303 || policy == Redirects::any_https;
    if (bare && kind_allowed) return next;
    return std::unexpected(
        Failure{FailureKind::other, fmt::format("the {} redirect to another origin ({}) is not followed", status,
                                                origin.empty() ? std::string("unreadable") : origin)});
}

// Idle handles, most recently returned last. A few per configuration are enough for the commands that run
// at once; the total bound keeps configurations that are no longer used (a replaced root file) from holding
// connections for good.
class Pool {
public:
    static constexpr std::size_t kIdlePerConfiguration = 8;
    static constexpr std::size_t kIdleTotal = 32;

    Pool() { idle_.reserve(kIdleTotal + 1); }  // so that give_back never allocates

    std::unique_ptr<Handle> take(const Configuration& config) {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(idle_.rbegin(), idle_.rend(), [&](const auto& h) { return h->config == config; });
        if (it == idle_.rend()) return nullptr;
        auto handle = std::move(*it);
        idle_.erase(std::next(it).base());
        return handle;
    }

    void give_back(std::unique_ptr<Handle> handle) noexcept {
        std::unique_ptr<Handle> dropped;  // closed after the lock is released
        std::lock_guard lock(mutex_);
        const Configuration& config = handle->config;
        idle_.push_back(std::move(handle));
        auto same = [&](const auto& h) { return h->config == config; };
        if (static_cast<std::size_t>(std::ranges::count_if(idle_, same)) > kIdlePerConfiguration) {
            auto oldest = std::ranges::find_if(idle_, same);
            dropped = std::move(*oldest);
            idle_.erase(oldest);
        } else if (idle_.size() > kIdleTotal) {
            dropped = std::move(idle_.front());
            idle_.erase(idle_.begin());
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Handle>> idle_;
};

// Never destroyed: a Client ending on a worker thread while the process exits must still find it.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

struct Client::Impl {
    std::unique_ptr<Handle> handle;
    ~Impl() {
        if (handle) pool().give_back(std::move(handle));
    }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

std::expected<Client, std::string> Client::create(const ClientOptions& options) {
    global_init();
    auto anchors = trust_anchors(options.extra_ca_file);
    if (!anchors) return std::unexpected(anchors.error());
    Configuration config{options.user_agent, options.timeout, std::move(*anchors)};
    auto impl = std::make_unique<Impl>();
    impl->handle = pool().take(config);
    if (!impl->handle) {
        auto made = new_handle(std::move(config));
        if (!made) return std::unexpected(std::move(made.error()));
        impl->handle = std::move(*made);
    }
    return Client(std::move(impl));
}

namespace {

// What one exchange on the wire gave: the status, the body, and where a redirect points.
struct Exchange {
    long status = 0;
    std::string body;
    std::optional<std::string> location;
};

std::expected<Exchange, Failure> exchange(Handle& h, const Hop& hop, const Request& request,
                                          std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0)
        return std::unexpected(Failure{FailureKind::timeout, fmt::format("the time limit of {} ms ran out while following "
                                                                         "redirects", h.config.timeout.count())});
    CURL* c = h.curl;
    curl_easy_reset(c);
    if (!configure(h))
        return std::unexpected(Failure{FailureKind::builder, h.error[0] ? h.error : "libcurl option refused"});
    h.error[0] = '\0';
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    Sink sink;
    sink.curl = c;
    sink.limit = std::max<std::uint64_t>(max_body_bytes, request.max_body_bytes.value_or(max_body_bytes));
    sink.receive = &request.receive;
    Sending sending;
    sending.repeatable = (hop.method == Method::get || hop.method == Method::head) && !hop.body;
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &sending);
    curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str());
    // An announced body past the limit is refused before any of it is read; the write callback counts the
    // rest (chunked answers announce nothing). The length announced in answer to a HEAD is that of a body
    // that never comes, so it is no reason to refuse the answer (0: no limit).
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(hop.method == Method::head ? 0 : sink.limit));
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    // Method and body. POSTFIELDS does not copy, so the body must outlive the transfer (it does: request).
    if (hop.body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, hop.body->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    } else if (hop.method == Method::post || hop.method == Method::put) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    if (hop.method == Method::head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    if (hop.method == Method::put || hop.method == Method::del || (hop.method == Method::get && hop.body))
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_name(hop.method).data());

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : hop.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode code = curl_easy_perform(c);
    // The handle outlives this call (and goes to other callers): it keeps no pointer into it.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, nullptr);
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
            return std::unexpected(Failure{
                FailureKind::body,
                fmt::format("response body larger than {} bytes", sink.too_large ? sink.refused_past : sink.limit)});
        if (sink.receiver_failed) return std::unexpected(Failure{FailureKind::other, "the body's receiver failed"});
        if (sending.repeat_refused)
            return std::unexpected(Failure{FailureKind::other,
                                           "the connection closed before any answer; the request is not sent again, "
                                           "since the server may have received it"});
        if (sink.out_of_memory)
            return std::unexpected(Failure{FailureKind::body, "out of memory while receiving the response body"});
        std::string message = h.error[0] ? h.error : curl_easy_strerror(code);
        return std::unexpected(Failure{classify(code, status), std::move(message)});
    }
    Exchange done{status, std::move(sink.body), std::nullopt};
    char* location = nullptr;
    if (is_redirect(status) && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        done.location = location;
    return done;
}

}  // namespace

std::expected<Response, Failure> Client::send(const Request& request) {
    Handle& h = *impl_->handle;
    // One limit for the request and every redirect it follows.
    const auto deadline = std::chrono::steady_clock::now() + h.config.timeout;
    Hop hop{request.method, request.url, request.headers, request.body ? &*request.body : nullptr};
    for (int followed = 0;; ++followed) {
        auto done = exchange(h, hop, request, deadline);
        if (!done) return std::unexpected(std::move(done.error()));
        if (!done->location) return Response{static_cast<int>(done->status), std::move(done->body)};
        if (followed == kMaxRedirects)
            return std::unexpected(
                Failure{FailureKind::other, fmt::format("Maximum ({}) redirects followed", kMaxRedirects)});
        auto next = redirected(hop, done->status, std::move(*done->location), request.redirects);
        if (!next) return std::unexpected(std::move(next.error()));
        hop = std::move(*next);
    }
}

}  // namespace tarnwick::http
