#pragma once
// Runs build/tarnwick-reference-backend as a child process for a test: HTTPS on an ephemeral port of
// 127.0.0.1, a private data directory, test routes on. Tests reach it with real TLS, trusting its CA file.
//
//   test::ReferenceBackend backend;                       // started
//   auto env = backend.client_env();                      // AUTH_API_URL, RECORD_API_URL, ... for a child
//   auto jwt = backend.jwt();                             // a signed-in demo user's bearer token
//   backend.inject_fault(test::BackendFault::status_answer(backend.record_path("desktop/record"), 503));
//
// A test executable that uses it needs `add_dependencies(<test> tarnwick-reference-backend)`. The backend is
// ended with the thread that started it (so a crashed test leaves nothing behind): start it on the test's
// own thread, not on a short-lived helper thread.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace tarnwick::test {

struct ReferenceBackendOptions {
    std::optional<std::filesystem::path> data_dir;  // default: a temp dir that lives as long as the fixture
    bool enable_faults = true;                     // test routes: faults and clock
    std::string utc_offset = "+09:00";             // time zone of record stamps
    std::optional<std::int64_t> jwt_ttl_seconds;   // default: the backend's (3600)
    // true: the backend signs with kJwtSecret (so mint_jwt works); false: it makes and keeps its own key.
    bool fixed_jwt_secret = true;
    // The accounts its sign-in page grants besides demo@example.com (--account): the addresses the tests and
    // the test browser sign in as.
    std::vector<std::string> accounts = {"tester@example.com", "faults@example.com", "session@example.com",
                                         "other@example.com",  "me@example.com",     "taro@example.com",
                                         "someone@example.com", "jose@example.com", "offline@example.com"};
};

// One fault for the next `count` requests to `route` (a request path such as "/record/desktop/record";
// a trailing "*" matches a prefix). kind: "status" (answer `status` with `body`, the route does not run),
// "not_json" (200 with an HTML body), "delay" (wait `delay_ms`, at most 60 s, or until release_delays(),
// then answer normally), "cut" (the normal answer, connection closed halfway through its body), "trickle" (the
// normal answer, one byte of its body per `delay_ms`), "oversized" (200 with a 9 MiB JSON body).
struct BackendFault {
    std::string route;
    std::string kind;
    int count = 1;
    int status = 500;
    std::string body;
    int delay_ms = 0;
    std::optional<std::string> method;  // any method when absent

    static BackendFault status_answer(std::string route, int status, std::string body = {}, int count = 1) {
        return {std::move(route), "status", count, status, std::move(body), 0, std::nullopt};
    }
    static BackendFault not_json(std::string route, int count = 1) {
        return {std::move(route), "not_json", count, 500, {}, 0, std::nullopt};
    }
    static BackendFault delay(std::string route, int delay_ms, int count = 1) {
        return {std::move(route), "delay", count, 500, {}, delay_ms, std::nullopt};
    }
    static BackendFault cut(std::string route, int count = 1) {
        return {std::move(route), "cut", count, 500, {}, 0, std::nullopt};
    }
    // The normal answer, its body written one byte per `delay_ms`.
    static BackendFault trickle(std::string route, int delay_ms = 1000, int count = 1) {
        return {std::move(route), "trickle", count, 500, {}, delay_ms, std::nullopt};
    }
    // 200 with a JSON body of 9 MiB, more than a client takes.
    static BackendFault oversized(std::string route, int count = 1) {
        return {std::move(route), "oversized", count, 500, {}, 0, std::nullopt};
    }
    BackendFault only_for(std::string m) && {
        method = std::move(m);
        return std::move(*this);
    }
};

struct SignedInUser {
    std::string jwt;                   // the backend's bearer token (record API)
    std::string google_refresh_token;  // Google's refresh token, redeemable at google_token_url()
    nlohmann::json user;               // id, email, name, picture, verified_email, locale
};

class ReferenceBackend {
public:
    // The HS256 key the fixture gives the backend, so that tests can make their own tokens (mint_jwt).
    static constexpr const char* kJwtSecret = "tarnwick-test-secret-0123456789abcdef";
    static constexpr const char* kRedirectUri = "http://127.0.0.1:9/callback";

    explicit ReferenceBackend(ReferenceBackendOptions options = {});  // starts it
    ~ReferenceBackend();                                              // stops it
    ReferenceBackend(const ReferenceBackend&) = delete;
    ReferenceBackend& operator=(const ReferenceBackend&) = delete;

    void start();    // throws when it does not come up within 30 s
    void stop();     // SIGTERM, then waits; exit_code() tells how it ended (-signal when killed)
    void restart();  // same data dir; the port (and so every URL) changes
    int exit_code() const { return exit_code_; }

    // Printed by the backend at start.
    const std::string& auth_url() const { return auth_url_; }        // https://127.0.0.1:P/auth
    const std::string& record_url() const { return record_url_; }    // https://127.0.0.1:P/record
    const std::string& google_token_url() const { return token_url_; }
    const std::string& google_people_url() const { return people_url_; }
    const std::filesystem::path& ca_file() const { return ca_file_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::string origin() const;  // https://127.0.0.1:P
    int port() const { return port_; }

    // Request paths on the server for a client path under each base: "desktop/record" -> "/record/desktop/record".
    static std::string auth_path(const std::string& path) { return "/auth/" + path; }
    static std::string record_path(const std::string& path) { return "/record/" + path; }

    // What a desktop client needs in its environment to use this backend.
    std::map<std::string, std::optional<std::string>> client_env() const;

    // An HTTPS client for origin(), verifying the server against ca_file().
    std::unique_ptr<httplib::SSLClient> client() const;

    // The whole sign-in exchange as a browser and the desktop app would do it: start, sign-in page,
    // "Continue", redirect, code exchange. Throws std::runtime_error when a step fails.
    SignedInUser sign_in(const std::string& name = "デモユーザー", const std::string& email = "demo@example.com");
    // The demo user's bearer token (signed in once per start, then reused).
    std::string jwt();
    // A Google access token from the token endpoint for a refresh token.
    std::string google_access_token(const std::string& refresh_token);
    // A token signed with kJwtSecret carrying exactly these claims (for expired or odd tokens).
    static std::string mint_jwt(const nlohmann::json& claims);

    void inject_fault(const BackendFault& fault);
    void clear_faults();                 // and wakes delayed requests
    void release_delays();               // wakes delayed requests, faults stay
    void advance_clock(std::chrono::seconds by);  // moves the backend's clock forward

    std::string log() const;  // the backend's standard error so far

private:
    ReferenceBackendOptions options_;
    std::unique_ptr<TempDir> temp_;
    std::filesystem::path data_dir_;
    std::filesystem::path log_file_;
    pid_t pid_ = -1;
    int exit_code_ = 0;
    int port_ = 0;
    std::string auth_url_, record_url_, token_url_, people_url_;
    std::filesystem::path ca_file_;
    std::optional<std::string> demo_jwt_;
};

}  // namespace tarnwick::test
