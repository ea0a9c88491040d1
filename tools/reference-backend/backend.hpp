#pragma once
// The reference backend: authentication API, record API and Google's token endpoint, People API and
// sign-in page, all on one HTTPS listener on 127.0.0.1.
//
//   /auth/...    authentication API base
//   /record/...  record API base
//   /google/...  Google stand-ins (token, revoke, people/me, sign-in page)
//   /__...       test controls, only with enable_test_routes
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "clock.hpp"
#include "faults.hpp"
#include "jwt.hpp"
#include "store.hpp"

namespace refbackend {

using json = nlohmann::ordered_json;

// The one account the sign-in page grants without being told.
inline constexpr const char* kDemoEmail = "demo@example.com";

struct Options {
    std::filesystem::path data_dir;
    int port = 0;  // 0: any free port
    bool enable_test_routes = false;
    // E-mail addresses the sign-in page may sign in as, besides kDemoEmail; compared without letter case.
    std::vector<std::string> accounts;
    UtcOffset zone{std::chrono::hours(9)};
    std::int64_t jwt_ttl_seconds = 3600;
    std::int64_t google_access_ttl_seconds = 3600;
};

constexpr std::int64_t kSignInLifetimeSeconds = 600;  // a sign-in request and its code live 10 minutes
// Sign-in requests open at once (started within their lifetime). Anyone who reaches the port may start
// one, so their number is bounded; expired ones are removed when the next one starts.
constexpr std::size_t kMaxOpenSignIns = 100;

// An address the sign-in page takes: one "@" with text on both sides, no spaces or markup, at most 254 bytes.
bool plausible_email(const std::string& email);

class Backend {
public:
    // cert and key: the server identity's PEM files; jwt_secret: the HS256 key.
    Backend(Options options, const std::filesystem::path& cert, const std::filesystem::path& key,
            std::string jwt_secret);

    // Binds 127.0.0.1 and returns the port; throws when the port cannot be bound.
    int bind();
    // Serves until stop(); returns false when the listener failed.
    bool serve();
    // Stops serving and wakes delayed requests; safe from any thread.
    void stop();

    std::string origin() const;
    // The plain-http origin of the sign-in page (the page a person's browser opens, which does not trust
    // this server's test CA): http://127.0.0.1:PORT, serving GET and POST /google/signin only.
    std::string page_origin() const;

private:
    void add_auth_routes();
    void add_record_routes();
    void add_google_routes();
    void add_test_routes();

    // Registers a route; with test routes on, an injected fault is applied first (after the request body was
    // read, so that a faulty answer is never mistaken for a connection reset).
    void get(const std::string& pattern, httplib::Server::Handler handler);
    void post(const std::string& pattern, httplib::Server::Handler handler);
    void put(const std::string& pattern, httplib::Server::Handler handler);
    void del(const std::string& pattern, httplib::Server::Handler handler);
    httplib::Server::Handler with_faults(httplib::Server::Handler handler);

    // The user a record API request acts for, from its bearer JWT.
    std::optional<JwtClaims> jwt_user(const httplib::Request& req);
    // The user a Google access token (sent as bearer) was issued to.
    std::optional<std::string> google_user(const httplib::Request& req);

    json token_answer(const User& user);
    json user_json(const User& user);
    // Whether the sign-in page may sign in as this address.
    bool granted(const std::string& email) const;

    Options options_;
    std::string jwt_secret_;
    int port_ = 0;
    Clock clock_;
    Store store_;
    Faults faults_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::unique_ptr<httplib::Server> page_server_;
    int page_port_ = 0;
};

}  // namespace refbackend
