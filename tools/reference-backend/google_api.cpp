// Stand-ins for Google under /google: the account sign-in page the authorisation URL points to, the OAuth
// token endpoint (refresh-token grant), token revocation and the People API's people/me.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "backend.hpp"
#include "crypto.hpp"
#include "http_util.hpp"
#include "redirect_uri.hpp"

namespace refbackend {

namespace {

// The sign-in redirect and the token answer both send this string, so they report the same scopes.
constexpr const char* kScope =
    "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile";
constexpr const char* kDemoName = "デモユーザー";

// Both kinds of quote are replaced, so the result can stand inside an attribute value as well as
// in text. Escape a value once: a second pass turns "&lt;" into "&amp;lt;".
std::string html_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Leaves main, body and html open; each page built on it has to close them.
constexpr const char* kPageHead = R"(<!doctype html>
<html lang="ja"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>サインイン / Sign in — tarnwick reference backend</title>
<style>
body{font-family:system-ui,sans-serif;background:#f4f5f7;margin:0;display:flex;justify-content:center}
main{background:#fff;margin:48px 16px;padding:32px;border-radius:12px;max-width:420px;width:100%;box-shadow:0 2px 12px #0002}
h1{font-size:1.3rem;margin:0 0 4px}p{color:#444;margin:4px 0 16px}label{display:block;margin:12px 0 4px;font-weight:600}
input{width:100%;box-sizing:border-box;padding:8px;border:1px solid #bbb;border-radius:6px;font-size:1rem}
.buttons{display:flex;gap:12px;margin-top:24px}button{flex:1;padding:10px;border-radius:6px;font-size:1rem;cursor:pointer}
#continue{background:#1a73e8;color:#fff;border:none}#cancel{background:#fff;border:1px solid #bbb}
.error{color:#b00020}
</style></head><body><main>
)";

// Both messages go into the page unescaped, so pass fixed text here and not request data.
void error_page(httplib::Response& res, int status, const char* ja, const char* en) {
    res.status = status;
    res.set_content(std::string(kPageHead) + "<h1>サインインできません / Cannot sign in</h1><p class=\"error\">" + ja +
                        "</p><p class=\"error\">" + en + "</p></main></body></html>",
                    "text/html; charset=utf-8");
}

// Shows the form, both at first and again after a refused entry. The typed values and the state
// are escaped, but problem is inserted as it stands and must be fixed text; null leaves the
// paragraph out.
void sign_in_page(httplib::Response& res, int status, const std::string& state, const std::string& name,
                  const std::string& email, const char* problem) {
    std::ostringstream page;
    page << kPageHead << "<h1>サインイン / Sign in</h1>"
         << "<p>ターンウィック（tarnwick）にデモアカウントでサインインします。<br>"
         << "Sign in to tarnwick with a demo account.</p>";
    if (problem) page << "<p class=\"error\">" << problem << "</p>";
    // The hidden state field ties the post to the stored request. formnovalidate lets the cancel
    // button submit even when the required fields are empty or malformed.
    page << "<form method=\"post\" action=\"/google/signin\">"
         << "<input type=\"hidden\" name=\"state\" value=\"" << html_escape(state) << "\">"
         << "<label for=\"name\">名前 / Name</label>"
         << "<input id=\"name\" name=\"name\" value=\"" << html_escape(name) << "\" maxlength=\"100\" required>"
         << "<label for=\"email\">メールアドレス / Email</label>"
         << "<input id=\"email\" name=\"email\" type=\"email\" value=\"" << html_escape(email)
         << "\" maxlength=\"254\" required>"
         << "<div class=\"buttons\">"
         << "<button id=\"cancel\" type=\"submit\" name=\"decision\" value=\"cancel\" formnovalidate>キャンセル / Cancel</button>"
         << "<button id=\"continue\" type=\"submit\" name=\"decision\" value=\"continue\">続行 / Continue</button>"
         << "</div></form></main></body></html>";
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(page.str(), "text/html; charset=utf-8");
}

std::string lowercase(std::string s) {
    // The cast to unsigned char matters for UTF-8 text: tolower is undefined for negative values
    // other than EOF, and a plain char may be negative.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A stable Google-like numeric account id for an e-mail address.
std::string account_id(const std::string& email) {
    auto digest = sha256(lowercase(email));
    std::uint64_t n = 0;
    // Reads the first 8 digest bytes with the highest first: leading zeros followed by 01 02 give
    // 258.
    for (int i = 0; i < 8; ++i) n = (n << 8) | static_cast<unsigned char>(digest[static_cast<std::size_t>(i)]);
    // The largest 64-bit number has 20 digits, so padding to 20 and adding the "1" makes every id
    // 21 digits long, with no leading zero.
    return "1" + fmt::format("{:020}", n);
}

// Flat error object in the OAuth style, used by the token and revoke routes. people_error nests
// its fields instead, so the two are not interchangeable.
void google_error(httplib::Response& res, int status, const char* error, const char* description) {
    res.set_header("Cache-Control", "no-store");
    send_json(res, status, {{"error", error}, {"error_description", description}});
}

// The status appears twice, as the HTTP status and as code inside the body; the code argument is
// the symbolic name, such as "UNAUTHENTICATED". A 401 also carries the challenge header.
void people_error(httplib::Response& res, int status, const char* message, const char* code) {
    if (status == 401) res.set_header("WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\"");
    send_json(res, status, {{"error", {{"code", status}, {"message", message}, {"status", code}}}});
}

constexpr const char* kAvatarSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 96"><rect width="96" height="96" fill="#1a73e8"/>)"
    R"(<circle cx="48" cy="36" r="18" fill="#fff"/><path d="M14 90c4-20 18-30 34-30s30 10 34 30z" fill="#fff"/></svg>)";

}  // namespace

bool plausible_email(const std::string& e) {
    // The first "@" needs text before it and after it: "a@b" passes with at = 1 and size 3, while
    // "a@" fails because at + 1 equals the size. The second find refuses another "@".
    auto at = e.find('@');
    return e.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < e.size() &&
           e.find('@', at + 1) == std::string::npos && e.find_first_of(" \t\r\n<>\"") == std::string::npos;
}

bool Backend::granted(const std::string& email) const {
    const auto wanted = lowercase(email);
    // Only the typed address and the configured accounts are lowercased, so kDemoEmail itself has
    // to stay in lower case.
    if (wanted == kDemoEmail) return true;
    return std::ranges::any_of(options_.accounts, [&](const std::string& a) { return lowercase(a) == wanted; });
}

// Needs page_server_ to exist already, since the sign-in handlers are registered on both
// listeners. The control flow runs from the sign-in form to a one-time code sent back by redirect;
// the token route then serves refresh tokens, and people/me serves the access tokens it issues.
void Backend::add_google_routes() {
    // Query parameters and form fields that are not UTF-8 are refused with each route's usual 400.

    // The page the authorisation URL opens. Only the stored request decides where the browser goes back to.
    httplib::Server::Handler show_page = [this](const httplib::Request& req, httplib::Response& res) {
        auto state = req.get_param_value("state");
        // The store is searched by the hash of the state, not by the state itself. An empty state
        // skips the search and counts as unknown.
        auto request = state.empty() ? std::nullopt : store_.find_sign_in_request(sha256_hex(state));
        // A request whose expiry equals the current second is already expired. Showing the page
        // does not use the request up, so it can be reloaded.
        if (!params_are_utf8(req) || !request || request->used || request->expires_at <= clock_.unix_now())
            return error_page(res, 400, "このサインイン要求は無効か、期限が切れています。アプリからやり直してください。",
                              "This sign-in request is invalid or has expired. Start again from the app.");
        // The parameter may be left out; when present it has to equal the stored address exactly.
        if (req.has_param("redirect_uri") && req.get_param_value("redirect_uri") != request->redirect_uri)
            return error_page(res, 400, "リダイレクト先が一致しません。", "The redirect address does not match.");
        sign_in_page(res, 200, state, kDemoName, kDemoEmail, nullptr);
    };

    // Checks everything that can be refused before using up the request, so a mistyped address or
    // an account that is not enabled brings the form back with the same state still valid.
    httplib::Server::Handler decide = [this](const httplib::Request& req, httplib::Response& res) {
        auto state = req.get_param_value("state");
        auto state_hash = sha256_hex(state);
        auto request = state.empty() ? std::nullopt : store_.find_sign_in_request(state_hash);
        if (!request || request->used || request->expires_at <= clock_.unix_now())
            return error_page(res, 400, "このサインイン要求は無効か、期限が切れています。アプリからやり直してください。",
                              "This sign-in request is invalid or has expired. Start again from the app.");
        auto decision = req.get_param_value("decision");
        auto name = req.get_param_value("name");
        auto email = req.get_param_value("email");
        // The name and address are kept and sent back in JSON answers and tokens: they must be UTF-8.
        if (!params_are_utf8(req) ||
            (decision == "continue" && (name.empty() || name.size() > 100 || !plausible_email(email))))
            return sign_in_page(res, 400, state, is_utf8(name) ? name : "", is_utf8(email) ? email : "",
                                "名前とメールアドレスを正しく入力してください。 / Enter a name and a valid email address.");
        if (decision != "continue" && decision != "cancel")
            return error_page(res, 400, "操作が正しくありません。", "Unknown action.");
        // Whoever reaches this page is signed in as the address typed, so only the accounts the backend was
        // started with are granted; the request stays open for one of them.
        if (decision == "continue" && !granted(email))
            return sign_in_page(res, 403, state, name, email,
                                "このアカウントはこのバックエンドでは使えません（--account で追加できます）。 / "
                                "This account is not enabled on this backend (add it with --account).");
        // The used flag read above can be out of date when the same form is posted twice at once,
        // so the answer of this call decides. Cancelling uses the request up too.
        if (!store_.use_sign_in_request(state_hash))
            return error_page(res, 400, "このサインイン要求はすでに使われています。", "This sign-in request was already used.");

        res.set_header("Cache-Control", "no-store");
        if (decision == "cancel") {
            // The application learns of the refusal through its own redirect address; no user or
            // code is stored on this path.
            res.set_redirect(with_query(request->redirect_uri, {{"error", "access_denied"}, {"state", state}}), 302);
            return;
        }
        // The photo is a data URL: it shows in any web view, whatever port or CA this server has.
        User user{account_id(email), email, name, "data:image/svg+xml," + percent_encode(kAvatarSvg), true,
                  std::string("ja")};
        // Stored before the code that names this user, so the user exists by the time the code can
        // be redeemed. Signing in again with the same address gives the same id.
        store_.upsert_user(user, clock_.unix_now());
        // The browser carries the code itself, while the store receives its hash together with the
        // redirect address and code challenge of the request.
        auto code = "4/" + random_token();
        // The code's lifetime counts from this moment, not from the start of the request: decided
        // at second 1000, it expires at 1600.
        store_.add_code(sha256_hex(code), {state_hash, user.id, request->redirect_uri, request->code_challenge,
                                           clock_.unix_now() + kSignInLifetimeSeconds, false});
        res.set_redirect(with_query(request->redirect_uri, {{"code", code}, {"state", state}, {"scope", kScope}}), 302);
    };
    get("/google/signin", show_page);
    post("/google/signin", decide);
    // The same page on plain http, where the authorisation URL points: a person's browser does not trust the
    // test CA. It is the only route there; everything else stays on HTTPS.
    page_server_->Get("/google/signin", show_page);
    // Registered on the server directly and not through post, so injected faults do not touch the
    // plain http page.
    page_server_->Post("/google/signin", decide);

    // Turns a refresh token into a new access token. The answer contains no refresh token, so the
    // client goes on using the one it has.
    post("/google/token", [this](const httplib::Request& req, httplib::Response& res) {
        if (!params_are_utf8(req)) return google_error(res, 400, "invalid_request", "Invalid parameter value: not UTF-8");
        auto grant_type = req.get_param_value("grant_type");
        if (grant_type.empty()) return google_error(res, 400, "invalid_request", "Missing required parameter: grant_type");
        if (grant_type != "refresh_token")
            return google_error(res, 400, "unsupported_grant_type", "Invalid grant_type: only refresh_token is served");
        auto refresh_token = req.get_param_value("refresh_token");
        if (refresh_token.empty())
            return google_error(res, 400, "invalid_request", "Missing required parameter: refresh_token");
        auto refresh_hash = sha256_hex(refresh_token);
        auto user_id = store_.refresh_token_owner(refresh_hash);
        if (!user_id) return google_error(res, 400, "invalid_grant", "Token has been expired or revoked.");
        // The client gets the token and the store its hash, along with the hash of the refresh
        // token it came from.
        auto access_token = "ya29." + random_token(48);
        store_.add_access_token(sha256_hex(access_token), *user_id, refresh_hash,
                                clock_.unix_now() + options_.google_access_ttl_seconds);
        res.set_header("Cache-Control", "no-store");
        // expires_in is one second less than the stored lifetime, 3599 for 3600, so a client
        // counting from the answer tends to renew before the server refuses the token.
        send_json(res, 200, {{"access_token", access_token},
                             {"expires_in", options_.google_access_ttl_seconds - 1},
                             {"scope", kScope},
                             {"token_type", "Bearer"}});
    });

    post("/google/revoke", [this](const httplib::Request& req, httplib::Response& res) {
        auto token = req.get_param_value("token");
        // The checks run from left to right, so the store is asked only for a non-empty UTF-8
        // token. Its false result gives the same 400 as a malformed one.
        if (!params_are_utf8(req) || token.empty() || !store_.revoke_token(sha256_hex(token)))
            return google_error(res, 400, "invalid_token", "Token expired or revoked");
        send_json(res, 200, json::object());
    });

    get("/google/v1/people/me", [this](const httplib::Request& req, httplib::Response& res) {
        auto user_id = google_user(req);
        // A token whose user cannot be found gets the same 401 as a missing or unknown token. This
        // comes before the parameter checks, so a caller without a valid token sees no 400.
        auto user = user_id ? store_.find_user(*user_id) : std::nullopt;
        if (!user)
            return people_error(res, 401,
                                "Request had invalid authentication credentials. Expected OAuth 2 access token, login "
                                "cookie or other valid authentication credential.",
                                "UNAUTHENTICATED");
        if (!req.has_param("personFields") || req.get_param_value("personFields").empty())
            return people_error(res, 400, "personFields mask is required. Please specify one or more valid paths.",
                                "INVALID_ARGUMENT");
        if (!params_are_utf8(req)) return people_error(res, 400, "Request contains an invalid argument.", "INVALID_ARGUMENT");
        std::set<std::string> fields;
        std::stringstream list(req.get_param_value("personFields"));
        // Names are matched exactly and not trimmed: "names,photos" asks for two fields, while in
        // "names, photos" the second keeps its space and matches nothing. Repeated names collapse
        // in the set, and unknown ones are ignored without an error.
        for (std::string f; std::getline(list, f, ',');) fields.insert(f);

        const json source = {{"type", "PROFILE"}, {"id", user->id}};
        const json primary = {{"primary", true}, {"source", source}};
        // The etag follows the name and address, so it changes when either does. It is "%" and the
        // first 24 of the 43 characters that a 32-byte digest takes in Base64 without padding.
        json person = {{"resourceName", "people/" + user->id}, {"etag", "%" + base64url_encode(sha256(user->name + user->email)).substr(0, 24)}};
        if (fields.contains("names"))
            person["names"] = json::array({{{"metadata", primary},
                                            {"displayName", user->name},
                                            {"givenName", user->name},
                                            {"displayNameLastFirst", user->name},
                                            {"unstructuredName", user->name}}});
        if (fields.contains("emailAddresses")) {
            // Works on a copy, so that "verified" appears with the address and not in the metadata
            // of the other fields.
            json metadata = primary;
            metadata["verified"] = user->verified_email;
            person["emailAddresses"] = json::array({{{"metadata", metadata}, {"value", user->email}}});
        }
        // A requested field the user has no value for is left out of the answer, not sent as null;
        // locales below follows the same rule.
        if (fields.contains("photos") && user->picture)
            person["photos"] = json::array({{{"metadata", primary}, {"url", *user->picture}, {"default", true}}});
        if (fields.contains("locales") && user->locale)
            person["locales"] = json::array({{{"metadata", primary}, {"value", *user->locale}}});
        // Even when no known field was asked for, this is a 200 with resourceName and etag.
        send_json(res, 200, person);
    });

}

}  // namespace refbackend
