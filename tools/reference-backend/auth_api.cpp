// The authentication API under /auth: sign-in start and code exchange, bearer token renewal, token
// verification, health, user records, sign-in events and synchronisation.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "backend.hpp"
#include "crypto.hpp"
#include "http_util.hpp"
#include "redirect_uri.hpp"

namespace refbackend {

namespace {

// Used by sign-in start and code exchange; the routes behind a bearer token put their text in
// "message" instead.
void oauth_error(httplib::Response& res, int status, const char* error, const std::string& description) {
    send_json(res, status, {{"error", error}, {"error_description", description}});
}

// One answer for a missing bearer header and for a token without an owner, as google_user returns
// nothing for both.
void unauthorized(httplib::Response& res) {
    res.set_header("WWW-Authenticate", "Bearer");
    send_json(res, 401, {{"error", "unauthorized"}, {"message", "有効なアクセストークンが必要です"}});
}

// PKCE verifier: 43 to 128 characters of the unreserved set.
bool is_code_verifier(const std::string& v) {
    if (v.size() < 43 || v.size() > 128) return false;
    // isalnum is undefined for negative values, which a plain char outside ASCII can be, hence the
    // cast.
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    return true;
}

}  // namespace

// Each route goes through with_faults, so with test routes enabled an injected fault can replace
// or delay its answer. Handlers run concurrently on the worker threads and keep nothing between
// requests themselves; what has to last goes into store_.
void Backend::add_auth_routes() {
    // The client appends "/health" to the base URL as it is, so a base ending in "/" gives "//health".
    get(R"(/auth/+health)", [](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, {{"status", "ok"}});
    });

    post("/auth/auth/google/start", [this](const httplib::Request& req, httplib::Response& res) {
        auto body = json_object_body(req);
        if (!body || !is_string(*body, "redirect_uri"))
            return oauth_error(res, 400, "invalid_request", "redirect_uri is required");
        auto redirect_uri = (*body)["redirect_uri"].get<std::string>();
        // Checked before anything is stored, so a refused address takes up none of the open
        // sign-ins.
        if (!is_loopback_redirect_uri(redirect_uri))
            return oauth_error(res, 400, "invalid_request",
                               "redirect_uri must be a loopback address such as http://127.0.0.1:PORT/callback");
        auto state = random_token();
        auto verifier = random_token(48);
        // Only this hash of the verifier is stored. The verifier itself goes back to the client,
        // which must present it at the exchange, where the same hash is computed again.
        auto challenge = base64url_encode(sha256(verifier));
        // Read once, so that the expiry, the admission and the Retry-After value all rest on the
        // same moment.
        const auto now = clock_.unix_now();
        auto admitted = store_.add_sign_in_request(
            sha256_hex(state), {redirect_uri, challenge, now + kSignInLifetimeSeconds, false}, now, kMaxOpenSignIns);
        if (!admitted.added) {
            spdlog::warn("sign-in start refused: {} sign-ins are open", kMaxOpenSignIns);
            // At least one second: if retry_at equals now, the difference is 0 and would invite an
            // immediate retry.
            res.set_header("Retry-After", std::to_string(std::max<std::int64_t>(admitted.retry_at - now, 1)));
            return oauth_error(res, 429, "temporarily_unavailable",
                               "too many sign-ins are in progress; try again when one has ended or expired");
        }
        // The sign-in page runs on a second, plain HTTP server whose port is known only after
        // bind(), so the URL is built for each request.
        auto auth_url = with_query(page_origin() + "/google/signin", {{"response_type", "code"},
                                                                  {"redirect_uri", redirect_uri},
                                                                  {"scope", "openid email profile"},
                                                                  {"state", state},
                                                                  {"code_challenge", challenge},
                                                                  {"code_challenge_method", "S256"}});
        send_json(res, 200, {{"auth_url", auth_url}, {"state", state}, {"code_verifier", verifier}});
    });

    post("/auth/auth/google/callback", [this](const httplib::Request& req, httplib::Response& res) {
        // Set before any check, so refusals carry it as well as the answer with the tokens.
        res.set_header("Cache-Control", "no-store");
        auto body = json_object_body(req);
        // The type checks come before any get<std::string>(), which throws on another JSON type
        // and would turn a bad request into a 500.
        if (!body || !is_string(*body, "code") || !is_string(*body, "state") || !is_string(*body, "code_verifier") ||
            !is_string(*body, "redirect_uri"))
            return oauth_error(res, 400, "invalid_request", "code, state, code_verifier and redirect_uri are required");
        // The store knows codes by their hash. A used code still yields a record, which lets the
        // answer tell it from an unknown one.
        auto code = store_.take_code(sha256_hex((*body)["code"].get<std::string>()));
        // Logs and returns the same fixed reason, so neither the code nor the verifier reaches the
        // log.
        auto refuse = [&](const char* why) {
            spdlog::warn("code exchange refused: {}", why);
            oauth_error(res, 400, "invalid_grant", why);
        };
        if (!code) return refuse("unknown authorization code");
        if (code->used) return refuse("authorization code already used");
        // The second of expiry already counts as expired: with expires_at 1000, a code passes at
        // 999 and is refused at 1000.
        if (code->expires_at <= clock_.unix_now()) return refuse("authorization code expired");
        // The record holds only the hash of the state, so the received one is hashed first. The
        // comparison takes the same time wherever the two differ.
        if (!constant_time_equal(code->state_hash, sha256_hex((*body)["state"].get<std::string>())))
            return refuse("state does not match");
        if ((*body)["redirect_uri"].get<std::string>() != code->redirect_uri) return refuse("redirect_uri does not match");
        auto verifier = (*body)["code_verifier"].get<std::string>();
        // The shape is tested first, so a verifier of 42 characters is refused even if its hash
        // would match.
        if (!is_code_verifier(verifier) || !constant_time_equal(base64url_encode(sha256(verifier)), code->code_challenge))
            return refuse("code_verifier does not match");
        auto user = store_.find_user(code->user_id);
        if (!user) return refuse("unknown user");

        // Google's refresh token for this sign-in; the client trades it at the token endpoint later.
        auto refresh_token = "1//" + random_token(48);
        // Reached only after every check, so a refused exchange leaves no refresh token behind.
        // The store gets the hash; the token itself leaves in this answer.
        store_.add_refresh_token(sha256_hex(refresh_token), user->id, clock_.unix_now());
        auto answer = token_answer(*user);
        answer["refresh_token"] = refresh_token;
        answer["user"] = user_json(*user);
        spdlog::info("signed in user {}", user->id);
        send_json(res, 200, answer);
    });

    post("/auth/auth/google/refresh", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        // The bearer token here is one the store knows by hash, not the JWT that token_answer
        // signs; jwt_user checks those. A token whose owner has no user record also gets 401.
        auto user_id = google_user(req);
        auto user = user_id ? store_.find_user(*user_id) : std::nullopt;
        if (!user) return unauthorized(res);
        auto answer = token_answer(*user);
        answer["user"] = user_json(*user);
        send_json(res, 200, answer);
    });

    post("/auth/api/v1/auth/verify", [this](const httplib::Request& req, httplib::Response& res) {
        auto user_id = google_user(req);
        if (!user_id) return unauthorized(res);
        // Answers from the token alone; unlike renewal, it does not need a stored user record.
        send_json(res, 200, {{"valid", true}, {"user_id", *user_id}});
    });

    post("/auth/api/v1/users", [this](const httplib::Request& req, httplib::Response& res) {
        auto user_id = google_user(req);
        if (!user_id) return unauthorized(res);
        // Read after the token check, so a caller without a valid token gets 401 whatever the body
        // holds.
        auto body = json_object_body(req);
        if (!body || !is_string(*body, "id") || !is_string(*body, "email") || !is_string(*body, "name") ||
            !(is_absent(*body, "picture") || is_string(*body, "picture")) ||
            !(is_absent(*body, "locale") || is_string(*body, "locale")))
            return send_json(res, 400, {{"error", "invalid_request"}, {"message", "ユーザー情報の形式が正しくありません"}});
        if ((*body)["id"].get<std::string>() != *user_id)
            return send_json(res, 403, {{"error", "forbidden"}, {"message", "他のユーザーの情報は保存できません"}});
        // A missing picture or locale becomes nullopt, which user_json writes as null. A
        // verified_email that is not a boolean, such as the string "true", counts as false instead
        // of being refused.
        User user{*user_id,
                  (*body)["email"].get<std::string>(),
                  (*body)["name"].get<std::string>(),
                  is_absent(*body, "picture") ? std::nullopt : std::optional((*body)["picture"].get<std::string>()),
                  body->contains("verified_email") && (*body)["verified_email"].is_boolean()
                      ? (*body)["verified_email"].get<bool>()
                      : false,
                  is_absent(*body, "locale") ? std::nullopt : std::optional((*body)["locale"].get<std::string>())};
        store_.upsert_user(user, clock_.unix_now());
        send_json(res, 200, {{"success", true}, {"user", user_json(user)}});
    });

    get(R"(/auth/api/v1/users/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        auto user_id = google_user(req);
        if (!user_id) return unauthorized(res);
        // Another user's record is reported as missing, not as forbidden, so ids cannot be probed.
        auto user = req.matches[1].str() == *user_id ? store_.find_user(*user_id) : std::nullopt;
        // The caller's own id gets this answer too while no record is stored under it.
        if (!user) return send_json(res, 404, {{"error", "not_found"}, {"message", "ユーザーが見つかりません"}});
        send_json(res, 200, user_json(*user));
    });

    post("/auth/api/v1/events", [this](const httplib::Request& req, httplib::Response& res) {
        auto user_id = google_user(req);
        if (!user_id) return unauthorized(res);
        auto body = json_object_body(req);
        // The order matters: each field is known to be a string before its text is read. An empty
        // event_type and an unreadable timestamp are refused like a missing field.
        if (!body || !is_string(*body, "user_id") || !is_string(*body, "event_type") ||
            (*body)["event_type"].get<std::string>().empty() || !is_string(*body, "timestamp") ||
            !parse_datetime((*body)["timestamp"].get<std::string>()) ||
            !(is_absent(*body, "client_info") || (*body)["client_info"].is_object()))
            return send_json(res, 400, {{"error", "invalid_request"}, {"message", "イベントの形式が正しくありません"}});
        if ((*body)["user_id"].get<std::string>() != *user_id)
            return send_json(res, 403, {{"error", "forbidden"}, {"message", "他のユーザーのイベントは記録できません"}});
        auto client_info = is_absent(*body, "client_info") ? json::object() : (*body)["client_info"];
        // The timestamp is passed on as the client wrote it, since parsing served only as a check;
        // the server's own time goes beside it. client_info is stored as JSON text, "{}" when
        // absent.
        auto id = store_.add_event(*user_id, (*body)["event_type"].get<std::string>(),
                                   (*body)["timestamp"].get<std::string>(), client_info.dump(), clock_.unix_now());
        send_json(res, 201, {{"success", true}, {"event_id", id}});
    });

    post("/auth/api/v1/sync", [this](const httplib::Request& req, httplib::Response& res) {
        // Only the token is checked; the body is not read, so its content cannot change the
        // answer.
        if (!google_user(req)) return unauthorized(res);
        // Everything already lives here; the desktop keeps no data that would need merging.
        send_json(res, 200, {{"success", true},
                             {"synced_records", 0},
                             {"failed_records", 0},
                             {"message", "同期が必要なデータはありません"}});
    });
}

}  // namespace refbackend
