// Sign-in, token renewal, session restore, logout and the connectivity checks, through tarnwick-bridge,
// against each way a peer can fail: refused, silent past the limit, one byte a second, a body cut off, a 5xx,
// garbage, an answer too large to take, and the peer refusing the credential itself. Each command talks to
// one or more peers (Google's token endpoint, the backend, the People API); every peer a command reaches is
// failed on its own. Each call ends with its text for that failure within its limit, and the program's files
// stay as they were except for exactly what that failure is meant to clear (a refused refresh token, a failed
// automatic renewal, a logout) or a best-effort step leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bridge_calls.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using test::BackendFault;
using test::ReferenceBackend;
using test::faults::fill;
using test::faults::kLimit;
using test::faults::kSlack;
const std::string kStoreFile = "tarnwick-secure.json";
const std::set<std::string> kGoogleSet = {"google_access_token", "google_refresh_token", "google_expires_at",
                                          "google_token_type", "google_scope"};

std::set<std::string> operator+(std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// A peer of the program: the request path a fault is set on, and the setting that points the program at it
// (a refused peer is that setting aimed at a port where nothing listens).
struct Peer {
    std::string route;
    std::string method;
    std::string setting;
    std::string refused_url;
    int refusal_status;  // how the peer refuses the credential (or code) it is given
    std::string refusal_body;
    int count = 1;       // requests one call makes to it
};

const Peer kGoogleToken{"/google/token", "POST", "TARNWICK_GOOGLE_TOKEN_URL", "https://127.0.0.1:9/google/token",
                        400, R"({"error":"invalid_grant"})"};
const Peer kPeople{"/google/v1/people/me", "GET", "TARNWICK_GOOGLE_PEOPLE_URL", "https://127.0.0.1:9/google/v1/people/me",
                   401, R"({"error":"UNAUTHENTICATED"})"};
Peer auth_peer(std::string path, int refusal_status = 401) {
    return {ReferenceBackend::auth_path(path), "POST", "AUTH_API_URL", "https://127.0.0.1:9/auth", refusal_status,
            refusal_status == 401 ? R"({"success":false,"error":"UNAUTHORIZED"})" : R"({"error":"invalid_grant"})"};
}
const Peer kJwtRefresh = auth_peer("auth/google/refresh");
const Peer kSignInStart = auth_peer("auth/google/start", 400);
const Peer kSignInExchange = auth_peer("auth/google/callback", 400);
const Peer kVerify = auth_peer("api/v1/auth/verify");
const Peer kUsers = auth_peer("api/v1/users");
const Peer kEvents = auth_peer("api/v1/events");
const Peer kHealth{"/auth/health", "GET", "AUTH_API_URL", "https://127.0.0.1:9/auth", 401, ""};
// The network probes, all three aimed at the backend's health route (a HEAD request each).
const Peer kProbes{"/auth/health", "HEAD", "TARNWICK_PROBE_URLS",
                   "https://127.0.0.1:9,https://127.0.0.1:9,https://127.0.0.1:9", 401, "", 3};

// How a call ends for one fault.
struct Outcome {
    // The failure's text; a "{}" in it stands for the underlying error's own words. Empty: the command answers.
    std::string text;
    json answer = nullptr;  // with no text: the members the answer must carry (all of it when not an object)
    std::set<std::string> removed = {};  // store keys the failure clears
    std::set<std::string> written = {};  // store keys a best-effort step still writes
};
using Outcomes = std::map<std::string, Outcome>;  // by fault; a fault missing here cannot reach the peer alone

const std::vector<std::string> kTransport = {"refused", "silent_past_the_limit", "one_byte_a_second", "cut_body", "oversized"};

// The texts of a command that fails: the transport faults' text, a 5xx's, garbage's and the refusal's.
Outcomes failing(const std::string& transport, const std::string& server_error, const std::string& garbage,
                 std::optional<Outcome> refusal) {
    Outcomes out;
    for (const auto& f : kTransport) out[f] = {transport};
    out["server_error"] = {server_error};
    out["garbage"] = {garbage};
    if (refusal) out["refused_credential"] = *refusal;
    return out;
}
// The backend client's texts inside a command's own ("...: {}").
Outcomes backend_failing(const std::string& shown, std::optional<std::string> refusal_text) {
    auto in = [&](const std::string& t) { return fill(shown, t); };
    return failing(in("リクエストエラー: {}"), in("サーバーエラー: 503"), in("レスポンスの解析に失敗しました: {}"),
                   refusal_text ? std::optional<Outcome>(Outcome{in(*refusal_text)}) : std::nullopt);
}
// Every fault ends the same way.
Outcomes always(const Outcome& o, bool refused_too = true) {
    Outcomes out;
    for (const auto& f : kTransport) out[f] = o;
    out["server_error"] = out["garbage"] = out["refused_credential"] = o;
    if (!refused_too) out.erase("refused");
    return out;
}
// The inner texts inside `shown`, each failure also clearing `removed`.
Outcomes within(const std::string& shown, Outcomes inner, const std::set<std::string>& removed = {}) {
    for (auto& [_, o] : inner) {
        o.text = fill(shown, o.text);
        o.removed = o.removed + removed;
    }
    return inner;
}

// Whether `text` is `pattern` with any non-empty words in place of its "{}".
bool matches(const std::string& text, const std::string& pattern) {
    auto at = pattern.find("{}");
    if (at == std::string::npos) return text == pattern;
    const auto head = pattern.substr(0, at), tail = pattern.substr(at + 2);
    return text.size() > head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail);
}

// Whether `actual` carries every member of `expected` (arrays: the same length, element by element).
bool carries(const json& actual, const json& expected) {
    if (expected.is_object()) {
        if (!actual.is_object()) return false;
        for (const auto& [k, v] : expected.items())
            if (!actual.contains(k) || !carries(actual[k], v)) return false;
        return true;
    }
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (!carries(actual[i], expected[i])) return false;
        return true;
    }
    return actual == expected;
}

// What the store holds before the call.
struct StoreSetup {
    bool expired_jwt = false;      // the backend JWT ran out an hour ago
    bool google_due = false;       // the Google access token has a minute left (a renewal is due)
    bool sign_in_started = false;  // a sign-in was started: its verifier and redirect URI are kept
};

struct Case {
    std::string command;
    Peer peer;
    Outcomes outcomes;
    StoreSetup setup = {};
    json args = json::object();
};

const json kLoginRequired = {{"success", false},
                             {"requires_login", true},
                             {"message", "再ログインが必要です: 有効なセッション情報が見つかりません"},
                             {"user_profile", nullptr}};
const std::string kGoogleTransport = "トークン更新リクエストに失敗しました: {}。ネットワーク接続を確認してください。";
const std::string kGoogleDown = "Googleサーバーでエラーが発生しています。しばらく待ってから再試行してください。";
const std::string kGoogleGarbage = "トークンレスポンスの解析に失敗しました: {}";
const std::string kRefreshRefused = "リフレッシュトークンが無効または期限切れです。再ログインが必要です。";
const std::string kJwtFetch = "APIサーバーからのJWT取得に失敗しました: {}";

// refresh_jwt_with_google_token's texts for a fault at Google's token endpoint and at the backend.
Outcomes jwt_renewal_at_google() {
    return failing("Google" + kGoogleTransport, kGoogleDown, kGoogleGarbage,
                   Outcome{kRefreshRefused, nullptr, {"google_refresh_token", "api_jwt_token"}});
}
Outcomes jwt_renewal_at_backend() { return backend_failing(kJwtFetch, "認証に失敗しました。トークンが無効です"); }

std::vector<Case> cases() {
    const json unreachable = {{"is_reachable", false}, {"auth_valid", true}};
    Outcomes health = always({"", unreachable});
    health["garbage"] = {"", {{"is_reachable", true}, {"auth_valid", true}}};  // any answer with a 2xx is health
    health["refused"] = {"", {{"is_reachable", false}, {"auth_valid", false}}};  // the verification goes there too
    health.erase("refused_credential");

    Outcomes verify = always({"", {{"is_reachable", true}, {"auth_valid", false}}});
    verify["refused"] = {"", {{"is_reachable", false}, {"auth_valid", false}}};

    const Outcome unavailable{"", {{"api_available", false},
                                   {"config_source", "environment"},
                                   {"message", "APIサーバーが利用できません。環境変数からの設定を使用します。"}}};
    Outcomes config = always(unavailable);
    config["garbage"] = {"", {{"api_available", true},
                              {"config_source", "api_server"},
                              {"message", "APIサーバーから設定を正常に取得しました。"}}};
    config.erase("refused_credential");
    Outcomes details = always({"", {{"api_server_healthy", false}, {"config_available", true}, {"config_source", "none"}}});
    details["garbage"] = {"", {{"api_server_healthy", true}, {"config_available", true}, {"config_source", "api_server"}}};
    details.erase("refused_credential");

    auto probes = [](const std::string& kind) {
        json errors = json::array();
        for (int i = 0; i < 3; ++i) errors.push_back({{"error_type", kind}});
        return Outcome{"", {{"is_online", false}, {"connectivity_status", "Offline"}, {"successful_connections", 0},
                            {"total_tests", 3}, {"errors", errors}}};
    };
    const Outcome online{"", {{"is_online", true}, {"connectivity_status", "Online"}, {"successful_connections", 3},
                              {"errors", json::array()}}};
    Outcomes network = {{"refused", probes("ConnectionFailed")},
                        {"silent_past_the_limit", probes("Timeout")},
                        // A HEAD answer has no body to trickle, cut or oversize: the status is all there is.
                        {"one_byte_a_second", online},
                        {"cut_body", online},
                        {"oversized", online},
                        {"garbage", online},
                        // A 5xx is an answer: no probe counts, but none failed in transport either.
                        {"server_error", {"", {{"is_online", false}, {"connectivity_status", "Offline"},
                                               {"successful_connections", 0}, {"errors", json::array()}}}}};

    const std::string people_transport = "Google People APIリクエストに失敗しました: {}";
    Outcomes people = failing(people_transport, R"(Google People APIエラー (503): {"success":false,"error":"UNAVAILABLE"})",
                              "ユーザー情報レスポンスの解析に失敗しました: {}",
                              Outcome{R"(Google People APIエラー (401): {"error":"UNAUTHENTICATED"})"});

    // The backend's copy of the user and the sign-in event are best-effort: the fetched profile is kept.
    const Outcome kept_profile{"", {{"email", "faults@example.com"}}, {}, {"google_user_profile"}};

    return {
        // Token renewal at Google's token endpoint.
        {"refresh_token", kGoogleToken,
         failing(kGoogleTransport, kGoogleDown, kGoogleGarbage, Outcome{kRefreshRefused, nullptr, kGoogleSet})},
        // A failed automatic renewal forgets the Google token set, whatever the reason.
        {"auto_refresh_token", kGoogleToken,
         within("自動トークン更新に失敗しました: {}",
                failing(kGoogleTransport, kGoogleDown, kGoogleGarbage, Outcome{kRefreshRefused}), kGoogleSet),
         {.google_due = true}},
        {"refresh_jwt_with_google_token", kGoogleToken, jwt_renewal_at_google()},
        {"refresh_jwt_with_google_token", kJwtRefresh, jwt_renewal_at_backend()},
        {"auto_refresh_jwt_if_needed", kGoogleToken, within("JWTの自動更新に失敗しました: {}", jwt_renewal_at_google()),
         {.expired_jwt = true}},
        {"auto_refresh_jwt_if_needed", kJwtRefresh, within("JWTの自動更新に失敗しました: {}", jwt_renewal_at_backend()),
         {.expired_jwt = true}},
        // Session restore: an absent session, never an error; only a failed renewal of the Google set clears it.
        {"restore_session", kJwtRefresh, always({"", kLoginRequired}), {.expired_jwt = true}},
        {"restore_session", kGoogleToken, always({"", kLoginRequired, kGoogleSet}), {.expired_jwt = true, .google_due = true}},
        // Sign-in.
        {"start_google_login_via_api", kSignInStart, backend_failing("APIサーバー経由の認証開始に失敗しました: {}", std::nullopt)},
        {"handle_google_callback_via_api", kSignInExchange,
         backend_failing("APIサーバー経由の認証コールバック処理に失敗しました: {}", "クライアントエラー: 400"),
         {.sign_in_started = true},
         {{"code", "4/faults"}, {"state", "faults-state"}}},
        // The profile: the verification's failure says nothing but "not valid".
        {"get_and_save_user_profile", kVerify, always({"アクセストークンが無効です。再ログインしてください。"})},
        {"get_and_save_user_profile", kPeople, people},
        {"get_and_save_user_profile", kUsers, always(kept_profile, false)},
        {"get_and_save_user_profile", kEvents, always(kept_profile, false)},
        // Logout forgets everything, whether or not the backend heard of it.
        {"logout", kEvents, always({"", nullptr, kGoogleSet + std::set<std::string>{"api_jwt_token", "google_user_profile"}})},
        // Connectivity.
        {"check_api_server_connectivity", kHealth, health},
        {"check_api_server_connectivity", kVerify, verify},
        {"check_api_config_availability", kHealth, config},
        {"get_config_details", kHealth, details},
        {"check_network_connectivity", kProbes, network},
    };
}

class SessionFaults : public testing::TestWithParam<std::string> {
public:
    SessionFaults() {
        user_ = backend_.sign_in("障害 太郎", "faults@example.com");
        google_token_ = backend_.google_access_token(user_.google_refresh_token);
    }

    static std::string utc_in(std::chrono::seconds from_now) {
        const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
        return text;
    }

    void write_store(const StoreSetup& setup) {
        std::string jwt = user_.jwt;
        if (setup.expired_jwt) {
            auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            jwt = ReferenceBackend::mint_jwt({{"sub", user_.user["id"]}, {"email", user_.user["email"]},
                                              {"name", user_.user["name"]}, {"iat", now - 7200}, {"exp", now - 3600}});
        }
        json store = {{"api_jwt_token", jwt},
                      {"google_user_profile", user_.user},
                      {"google_access_token", google_token_},
                      {"google_refresh_token", user_.google_refresh_token},
                      {"google_expires_at", setup.google_due ? utc_in(60s) : "2100-01-01T00:00:00+00:00"},
                      {"google_token_type", "Bearer"},
                      {"google_scope", "openid email profile"}};
        if (setup.sign_in_started) {
            store["oauth_code_verifier"] = "faults-verifier-0123456789012345678901234567890123";
            store["oauth_redirect_uri"] = "http://127.0.0.1:9/callback";
        }
        std::filesystem::create_directories(store_dir());
        std::ofstream(store_dir() / kStoreFile) << store.dump(2);
    }

    std::filesystem::path store_dir() const { return home_.path() / "Library/Application Support/com.brovane.tarnwick"; }

    // Every file the program keeps, with its bytes; the store apart, as the object it holds.
    struct Files {
        std::map<std::string, std::string> others;
        json store;
    };
    Files files() const {
        Files out;
        for (auto& [path, bytes] : test::faults::files_under(home_.path())) {
            if (path == store_dir() / kStoreFile) out.store = json::parse(bytes, nullptr, false);
            // The empty file the store locks while it writes comes with any write.
            else if (path != store_dir() / (kStoreFile + ".lock")) out.others[path.string()] = std::move(bytes);
        }
        return out;
    }

    struct Answer {
        json envelope;  // the line that answers the call
        std::vector<json> events;
        std::string err;
        std::chrono::milliseconds took;
    };
    Answer call(const std::string& cmd, const json& args) {
        auto env = backend_.client_env();
        // No browser is ever opened: the sign-in start fails before it.
        env["BROWSER"] = "false";
        const auto origin = backend_.origin() + "/auth/health";
        env["TARNWICK_PROBE_URLS"] = origin + "," + origin + "," + origin;
        for (const auto& [k, v] : env_overrides_) env[k] = v;
        auto r = test::faults::run_bridge(home_.path(), std::move(env), cmd, args);
        Answer a{json(), {}, r.err, r.took};
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            auto j = json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("event")) a.events.push_back(j);
            else if (j.is_object() && j.contains("id")) a.envelope = j;
        }
        return a;
    }

    void inject(const Peer& peer, const std::string& fault) {
        auto on = [&](BackendFault f) {
            f.count = peer.count;
            // A HEAD request is routed as a GET, and the probes are the only HEAD requests: any method.
            backend_.inject_fault(peer.method == "HEAD" ? std::move(f) : std::move(f).only_for(peer.method));
        };
        if (fault == "refused") env_overrides_[peer.setting] = peer.refused_url;
        else if (fault == "silent_past_the_limit") on(BackendFault::delay(peer.route, 30'000));
        else if (fault == "one_byte_a_second") on(BackendFault::trickle(peer.route, 1000));
        else if (fault == "cut_body") on(BackendFault::cut(peer.route));
        else if (fault == "server_error") on(BackendFault::status_answer(peer.route, 503, R"({"success":false,"error":"UNAVAILABLE"})"));
        else if (fault == "garbage") on(BackendFault::not_json(peer.route));
        else if (fault == "oversized") on(BackendFault::oversized(peer.route));
        else if (fault == "refused_credential") on(BackendFault::status_answer(peer.route, peer.refusal_status, peer.refusal_body));
        else FAIL() << "no such fault " << fault;
    }

    test::TempDir home_;
    ReferenceBackend backend_;
    test::SignedInUser user_;
    std::string google_token_;
    std::map<std::string, std::optional<std::string>> env_overrides_;
};

// The failure's text as the caller sees it: the envelope's error (none when the command answered).
std::optional<std::string> failure_text(const json& envelope) {
    if (envelope.contains("error")) return envelope["error"].get<std::string>();
    return std::nullopt;
}

TEST_P(SessionFaults, EachPeerFailingEndsTheCommandWithItsTextInTimeAndClearsOnlyWhatItShould) {
    const std::string& fault = GetParam();
    auto check = [&](const Case& c, const Outcome& want) {
        SCOPED_TRACE(c.command + " with " + c.peer.method + " " + c.peer.route + " failing");
        write_store(c.setup);
        env_overrides_.clear();
        inject(c.peer, fault);
        const auto before = files();

        auto answer = call(c.command, c.args);
        const auto after = files();
        backend_.clear_faults();  // wakes a request still held by the backend

        ASSERT_TRUE(answer.envelope.is_object()) << answer.err;
        if (!want.text.empty()) {
            const auto text = failure_text(answer.envelope);
            ASSERT_TRUE(text) << "an answer, not a failure: " << answer.envelope.dump();
            EXPECT_TRUE(matches(*text, want.text)) << "text: " << *text << "\nexpected: " << want.text;
        } else {
            ASSERT_TRUE(answer.envelope.contains("ok")) << answer.envelope.dump();
            EXPECT_TRUE(carries(answer.envelope["ok"], want.answer))
                << "answer: " << answer.envelope["ok"].dump() << "\nexpected to carry: " << want.answer.dump();
        }
        EXPECT_LT(answer.took, kLimit * c.peer.count + kSlack) << "the call took " << answer.took.count() << " ms";

        // The store: what the failure clears is gone, what a best-effort step writes is there, nothing else moved.
        json expected_store = before.store;
        for (const auto& key : want.removed) {
            EXPECT_TRUE(expected_store.contains(key)) << key;
            expected_store.erase(key);
        }
        for (const auto& key : want.written) {
            EXPECT_TRUE(after.store.contains(key)) << key << " is not written";
            if (after.store.contains(key)) expected_store[key] = after.store[key];
        }
        EXPECT_EQ(after.store, expected_store) << "the store changed";
        EXPECT_EQ(after.others, before.others) << "the program's other files changed";
    };
    for (const Case& c : cases())
        if (auto want = c.outcomes.find(fault); want != c.outcomes.end()) check(c, want->second);
}

// The sign-in's second half: the browser comes back with a code and the background task trades it at the
// backend. A failed trade is told to the UI as "トークン交換エラー" with the client's text; of the sign-in only
// what its start keeps is stored. (A refused backend is not among the faults: the start would fail first.)
class CodeExchangeFaults : public SessionFaults {};

TEST_P(CodeExchangeFaults, AFailedCodeExchangeIsReportedAndStoresNoSession) {
    const std::string& fault = GetParam();
    const std::map<std::string, std::string> details = {{"silent_past_the_limit", "リクエストエラー: {}"},
                                                        {"one_byte_a_second", "リクエストエラー: {}"},
                                                        {"cut_body", "リクエストエラー: {}"},
                                                        {"oversized", "リクエストエラー: {}"},
                                                        {"server_error", "サーバーエラー: 503"},
                                                        {"garbage", "レスポンスの解析に失敗しました: {}"},
                                                        {"refused_credential", "クライアントエラー: 400"}};
    write_store({});
    std::filesystem::remove(store_dir() / kStoreFile);
    env_overrides_["BROWSER"] = test::build_path("tarnwick-test-browser").string() + " continue";
    inject(kSignInExchange, fault);

    auto answer = call("start_google_login_via_api", json::object());
    backend_.clear_faults();

    ASSERT_TRUE(answer.envelope.contains("ok")) << answer.envelope.dump() << answer.err;
    EXPECT_EQ(answer.envelope["ok"]["success"], true);
    ASSERT_EQ(answer.events.size(), 1u) << answer.err;
    EXPECT_EQ(answer.events[0]["event"], "auth-error");
    EXPECT_EQ(answer.events[0]["payload"]["error"], "トークン交換エラー");
    const auto text = answer.events[0]["payload"].value("details", "");
    EXPECT_TRUE(matches(text, details.at(fault))) << "details: " << text << "\nexpected: " << details.at(fault);
    EXPECT_LT(answer.took, kLimit + kSlack) << "the sign-in took " << answer.took.count() << " ms";

    json stored = files().store;
    std::set<std::string> keys;
    for (const auto& [k, _] : stored.items()) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"oauth_state", "oauth_code_verifier", "oauth_redirect_uri", "oauth_server_port"}));
}

INSTANTIATE_TEST_SUITE_P(Peers, SessionFaults,
                         testing::Values("refused", "silent_past_the_limit", "one_byte_a_second", "cut_body", "server_error",
                                         "garbage", "oversized", "refused_credential"),
                         [](const auto& p) { return p.param; });
INSTANTIATE_TEST_SUITE_P(Peers, CodeExchangeFaults,
                         testing::Values("silent_past_the_limit", "one_byte_a_second", "cut_body", "server_error", "garbage",
                                         "oversized", "refused_credential"),
                         [](const auto& p) { return p.param; });

}  // namespace
}  // namespace tarnwick
