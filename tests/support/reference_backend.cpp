/*
 * Forks and executes the backend program, learns its URLs and port from the KEY=VALUE lines it
 * prints, and then drives it over verified HTTPS. The constructor prepares the paths and calls
 * start(), which fills in the URLs, port and CA file that client() and the request methods rely
 * on, so those need a running child. pid_ says whether there is one: start() does nothing when it
 * is positive, and stop() does nothing when it is not. Request methods make a fresh client for
 * each call and throw std::runtime_error through fail() on a transport error or an unexpected
 * status.
 */
#include "support/reference_backend.hpp"

#include <fcntl.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/process.hpp"

extern char** environ;

namespace tarnwick::test {

namespace {

using json = nlohmann::json;

// Collects bits in a buffer and emits a character for each six, without "=" padding, as JWT parts
// require. The byte 0x4D gives 010011 (19, "T") and leaves the bits 01.
std::string base64url(std::string_view bytes) {
    static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(a[(buffer >> bits) & 63]);
        }
    }
    // The leftover two or four bits are padded with zeros on the right: 01 becomes 010000, which
    // is 16, so 0x4D encodes as "TQ".
    if (bits > 0) out.push_back(a[(buffer << (6 - bits)) & 63]);
    return out;
}

// Decodes form encoding: "%2F" becomes "/" and "+" becomes a space. A "%" with fewer than two
// characters after it is copied as it is, while two characters that do not start a hex number make
// std::stoi throw.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i] == '+' ? ' ' : s[i]);
        }
    }
    return out;
}

// The query parameters of a URL.
std::map<std::string, std::string> query_params(const std::string& url) {
    std::map<std::string, std::string> out;
    auto q = url.find('?');
    if (q == std::string::npos) return out;
    std::stringstream in(url.substr(q + 1));
    for (std::string pair; std::getline(in, pair, '&');) {
        auto eq = pair.find('=');
        // Names and values are decoded only after the split, so an encoded "&" or "=" stays inside
        // its value. Pairs without "=" are dropped, and a repeated name keeps its last value.
        if (eq != std::string::npos) out[percent_decode(pair.substr(0, eq))] = percent_decode(pair.substr(eq + 1));
    }
    return out;
}

// An empty result means that no response arrived, so r-> may be used only after this test.
[[noreturn]] void fail(const std::string& step, const httplib::Result& r) {
    if (!r) throw std::runtime_error(step + ": " + httplib::to_string(r.error()));
    throw std::runtime_error(step + ": status " + std::to_string(r->status) + " " + r->body);
}

}  // namespace

ReferenceBackend::ReferenceBackend(ReferenceBackendOptions options) : options_(std::move(options)) {
    // A cut connection must fail the request in the test, not kill the test process.
    signal(SIGPIPE, SIG_IGN);
    temp_ = std::make_unique<TempDir>();
    data_dir_ = options_.data_dir ? *options_.data_dir : temp_->path() / "data";
    log_file_ = temp_->path() / "backend.log";
    start();
}

// The child is stopped in the body, before the members are destroyed, so it has ended by the time
// temp_ removes its directory.
ReferenceBackend::~ReferenceBackend() { stop(); }

void ReferenceBackend::start() {
    if (pid_ > 0) return;
    // A token from an earlier run is forgotten, so the next jwt() signs in to the new process.
    demo_jwt_.reset();
    std::vector<std::string> args{build_path("tarnwick-reference-backend").string(), "--data", data_dir_.string(),
                                  "--port", "0", "--utc-offset", options_.utc_offset};
    if (options_.enable_faults) args.push_back("--enable-faults");
    for (const auto& account : options_.accounts) {
        args.push_back("--account");
        args.push_back(account);
    }
    if (options_.jwt_ttl_seconds) {
        args.push_back("--jwt-ttl");
        args.push_back(std::to_string(*options_.jwt_ttl_seconds));
    }
    // argv and envp point into the strings of args and env_store, so both vectors must be complete
    // before the pointers are taken. Building them before fork() also keeps allocation out of the
    // child, where another thread's heap lock could be held forever.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        // Inherited backend settings are left out so that the caller's shell cannot change a test,
        // and so that the values added below do not appear twice.
        if (!kv.starts_with("TARNWICK_BACKEND_") && !kv.starts_with("NO_COLOR=")) env_store.push_back(kv);
    }
    if (options_.fixed_jwt_secret) env_store.push_back(std::string("TARNWICK_BACKEND_JWT_SECRET=") + kJwtSecret);
    env_store.push_back("NO_COLOR=1");
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Append mode keeps the output of earlier runs, so after restart() log() returns both.
    int log_fd = ::open(log_file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) throw std::runtime_error("cannot open " + log_file_.string());

    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test that crashes must not leave its backend running.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that ends after prctl(). If it ended between
        // fork() and that call, the parent id has already changed and the child leaves by itself.
        if (getppid() != parent) _exit(1);
        // dup2 clears close-on-exec on the copies, so only descriptors 0, 1 and 2 carry these
        // files into the backend.
        dup2(out[1], 1);
        dup2(log_fd, 2);
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held this write end, a child that died early would never show as end of
    // file, and the loop would wait out its 30 seconds.
    close(out[1]);
    close(log_fd);

    // Read KEY=VALUE lines until READY=1.
    std::map<std::string, std::string> values;
    std::string buffered;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!values.contains("READY")) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        char buf[4096];
        ssize_t n = ready > 0 ? read(out[0], buf, sizeof buf) : 0;
        // Timeout, end of file and read errors all end here. The child is stopped before log() is
        // read, so the message includes its last words.
        if (n <= 0) {
            close(out[0]);
            stop();
            throw std::runtime_error("reference backend did not start; its log:\n" + log());
        }
        buffered.append(buf, static_cast<std::size_t>(n));
        // A read may end in the middle of a line; the unfinished part stays in buffered until its
        // newline comes.
        for (auto nl = buffered.find('\n'); nl != std::string::npos; nl = buffered.find('\n')) {
            auto line = buffered.substr(0, nl);
            buffered.erase(0, nl + 1);
            if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    close(out[0]);
    auth_url_ = values["AUTH_API_URL"];
    record_url_ = values["RECORD_API_URL"];
    token_url_ = values["TARNWICK_GOOGLE_TOKEN_URL"];
    people_url_ = values["TARNWICK_GOOGLE_PEOPLE_URL"];
    ca_file_ = values["TARNWICK_EXTRA_CA_CERTS"];
    auto host_port = auth_url_.substr(0, auth_url_.rfind('/'));
    port_ = std::stoi(host_port.substr(host_port.rfind(':') + 1));
}

// Polls every 5 ms for up to 10 seconds, then uses SIGKILL, which gives an exit_code_ of -9. The
// child is reaped before pid_ is reset, so start() may follow.
void ReferenceBackend::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    pid_ = -1;
}

void ReferenceBackend::restart() {
    stop();
    start();
}

std::string ReferenceBackend::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::map<std::string, std::optional<std::string>> ReferenceBackend::client_env() const {
    return {{"AUTH_API_URL", auth_url_},
            {"RECORD_API_URL", record_url_},
            {"TARNWICK_GOOGLE_TOKEN_URL", token_url_},
            {"TARNWICK_GOOGLE_PEOPLE_URL", people_url_},
            {"TARNWICK_EXTRA_CA_CERTS", ca_file_.string()}};
}

std::unique_ptr<httplib::SSLClient> ReferenceBackend::client() const {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
    c->set_ca_cert_path(ca_file_.c_str());
    c->enable_server_certificate_verification(true);
    c->set_connection_timeout(std::chrono::seconds(5));
    c->set_read_timeout(std::chrono::seconds(30));
    return c;
}

SignedInUser ReferenceBackend::sign_in(const std::string& name, const std::string& email) {
    auto c = client();
    auto start = c->Post(auth_path("auth/google/start"), json{{"redirect_uri", kRedirectUri}}.dump(), "application/json");
    if (!start || start->status != 200) fail("sign-in start", start);
    auto started = json::parse(start->body);
    auto auth_url = started["auth_url"].get<std::string>();
    auto state = started["state"].get<std::string>();

    // The page is served on HTTPS too; the authorisation URL names its plain-http twin.
    auto page = c->Get(auth_url.substr(auth_url.find("/google/signin")));
    if (!page || page->status != 200) fail("sign-in page", page);

    httplib::Params form{{"state", state}, {"name", name}, {"email", email}, {"decision", "continue"}};
    // The client does not follow redirects by default, so the 302 to kRedirectUri comes back here
    // and its Location can be read; nothing needs to listen at that address.
    auto decided = c->Post("/google/signin", form);
    if (!decided || decided->status != 302) fail("sign-in continue", decided);
    auto redirect = query_params(decided->get_header_value("Location"));
    if (redirect["state"] != state) throw std::runtime_error("sign-in redirect carries another state");

    // The code is exchanged together with the state and code_verifier from the start answer, tying
    // all steps to one sign-in.
    json exchange = {{"code", redirect["code"]},
                     {"state", state},
                     {"code_verifier", started["code_verifier"]},
                     {"redirect_uri", kRedirectUri}};
    auto tokens = c->Post(auth_path("auth/google/callback"), exchange.dump(), "application/json");
    if (!tokens || tokens->status != 200) fail("code exchange", tokens);
    auto answer = json::parse(tokens->body);
    return {answer["access_token"].get<std::string>(), answer["refresh_token"].get<std::string>(), answer["user"]};
}

// Signs in on the first call after a start and returns the same token afterwards, without checking
// its expiry.
std::string ReferenceBackend::jwt() {
    if (!demo_jwt_) demo_jwt_ = sign_in().jwt;
    return *demo_jwt_;
}

std::string ReferenceBackend::google_access_token(const std::string& refresh_token) {
    auto r = client()->Post("/google/token", httplib::Params{{"grant_type", "refresh_token"},
                                                             {"refresh_token", refresh_token},
                                                             {"client_id", ""}});
    if (!r || r->status != 200) fail("token endpoint", r);
    return json::parse(r->body)["access_token"].get<std::string>();
}

// Signs "header.claims" with HMAC-SHA256. The 32 raw bytes of the digest, not their hex form, are
// encoded, which gives a signature of 43 characters.
std::string ReferenceBackend::mint_jwt(const nlohmann::json& claims) {
    std::string input = base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(claims.dump());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    std::string key = kJwtSecret;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(input.data()),
         input.size(), md, &len);
    return input + "." + base64url(std::string_view(reinterpret_cast<const char*>(md), len));
}

void ReferenceBackend::inject_fault(const BackendFault& f) {
    json body = {{"route", f.route}, {"kind", f.kind}, {"count", f.count}, {"status", f.status}, {"body", f.body},
                 {"delay_ms", f.delay_ms}};
    // The key is left out, not sent as null, when the fault applies to any method.
    if (f.method) body["method"] = *f.method;
    auto r = client()->Post("/__faults", body.dump(), "application/json");
    if (!r || r->status != 201) fail("inject fault", r);
}

void ReferenceBackend::clear_faults() {
    auto r = client()->Delete("/__faults");
    if (!r || r->status != 200) fail("clear faults", r);
}

void ReferenceBackend::release_delays() {
    auto r = client()->Post("/__faults/release", "{}", "application/json");
    if (!r || r->status != 200) fail("release delays", r);
}

void ReferenceBackend::advance_clock(std::chrono::seconds by) {
    auto r = client()->Post("/__clock", json{{"advance_seconds", by.count()}}.dump(), "application/json");
    if (!r || r->status != 200) fail("advance clock", r);
}

// Reads the whole file anew at each call; a file that is missing or empty gives an empty string.
std::string ReferenceBackend::log() const {
    std::ifstream in(log_file_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tarnwick::test
