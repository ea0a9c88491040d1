#include "shared/http/https_client.hpp"

#include <mutex>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "shared/http/trust_store.hpp"

namespace tarnwick::http {

std::string_view method_name(Method m) {
    switch (m) {
        case Method::get: return "GET";
        case Method::post: return "POST";
        case Method::put: return "PUT";
        case Method::del: return "DELETE";
    }
    return "GET";
}

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer as it arrives, bounded by max_body_bytes.
struct Sink {
    std::string body;
    bool too_large = false;
    bool out_of_memory = false;
};

// libcurl's write callback: no exception may leave it, so a failure to store turns into an abort.
size_t collect_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (n > max_body_bytes - sink->body.size()) {
        sink->too_large = true;
        return 0;  // anything other than n ends the transfer with CURLE_WRITE_ERROR
    }
    try {
        sink->body.append(data, n);
    } catch (...) {
        sink->out_of_memory = true;
        return 0;
    }
    return n;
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
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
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

}  // namespace

struct Client::Impl {
    CURL* curl = nullptr;
    std::shared_ptr<const TrustAnchors> anchors;
    char error[CURL_ERROR_SIZE] = {};
    ~Impl() {
        if (curl) curl_easy_cleanup(curl);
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
    auto impl = std::make_unique<Impl>();
    impl->anchors = *anchors;
    impl->curl = curl_easy_init();
    if (!impl->curl) return std::unexpected(std::string("curl_easy_init failed"));
    CURL* c = impl->curl;
    bool ok = curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_ERRORBUFFER, impl->error) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              // Only our own anchors: no CA file or directory of the system.
              curl_easy_setopt(c, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, install_anchors) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, const_cast<TrustAnchors*>(impl->anchors.get())) ==
                  CURLE_OK &&
              // An announced body past the limit is refused before any of it is read; the write callback
              // counts the rest (chunked answers announce nothing).
              curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body_bytes)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK;
    if (!ok) return std::unexpected(std::string(impl->error[0] ? impl->error : "libcurl option refused"));
    return Client(std::move(impl));
}

std::expected<Response, Failure> Client::send(const Request& request) {
    CURL* c = impl_->curl;
    impl_->error[0] = '\0';
    Sink sink;
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    // Method and body. POSTFIELDS does not copy, so the body must outlive the transfer (it does: request).
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    if (request.body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == Method::post || request.method == Method::put) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    if (request.method == Method::put || request.method == Method::del ||
        (request.method == Method::get && request.body))
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method_name(request.method).data());

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode code = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
            return std::unexpected(
                Failure{FailureKind::body, "response body larger than " + std::to_string(max_body_bytes) + " bytes"});
        if (sink.out_of_memory)
            return std::unexpected(Failure{FailureKind::body, "out of memory while receiving the response body"});
        std::string message = impl_->error[0] ? impl_->error : curl_easy_strerror(code);
        return std::unexpected(Failure{classify(code, status), std::move(message)});
    }
    return Response{static_cast<int>(status), std::move(sink.body)};
}

}  // namespace tarnwick::http
