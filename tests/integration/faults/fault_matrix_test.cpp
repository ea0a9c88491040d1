// The record and account commands and the profile fetch, through tarnwick-bridge, against each way a peer can
// fail: refused, silent past the limit, one byte a second, a body cut off, a 5xx, garbage, an answer too large
// to take and an expired bearer token. Each call ends with its text for that failure, within the request
// limit, and leaves the files of the program as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>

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

class FaultMatrix;

struct Command {
    std::string name;
    std::string method;
    // The request path on the backend for these arguments.
    std::function<std::string(const json& args)> route;
    // Arguments; may create what the call needs first (a record to delete).
    std::function<json(FaultMatrix&)> args;
    // How the client's text reaches the caller ("{}" is the text itself).
    std::string shown = "{}";
    bool bearer_is_jwt = true;  // the record API's JWT, else the Google access token
    // A command with texts of its own: the text (or its beginning) per fault, in place of the client's.
    std::map<std::string, std::string> own_texts = {};
};

struct Fault {
    std::string name;
    // Sets the fault up for a route and method (or changes the environment); empty: nothing to inject.
    std::function<void(FaultMatrix&, const std::string& route, const std::string& method)> inject;
    std::string text;     // the client's text (or its beginning, when `prefix`)
    bool prefix = false;  // transport and parse failures end with the underlying error's own words
    bool jwt_only = false;
    friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

class FaultMatrix : public testing::TestWithParam<Fault> {
public:
    FaultMatrix() {
        user_ = backend_.sign_in("障害 太郎", "faults@example.com");
        google_token_ = backend_.google_access_token(user_.google_refresh_token);
        write_store(user_.jwt);
    }

    void write_store(const std::string& jwt) {
        std::filesystem::create_directories(store_dir());
        std::ofstream(store_dir() / "tarnwick-secure.json")
            << json({{"api_jwt_token", jwt},
                     {"google_user_profile", user_.user},
                     {"google_access_token", google_token_},
                     {"google_refresh_token", user_.google_refresh_token},
                     {"google_expires_at", "2100-01-01T00:00:00+00:00"},
                     {"google_token_type", "Bearer"},
                     {"google_scope", "openid email profile"}})
                   .dump(2);
    }

    std::filesystem::path store_dir() const { return home_.path() / "Library/Application Support/com.brovane.tarnwick"; }

    // Every file the program keeps, with its bytes.
    std::map<std::filesystem::path, std::string> files() const { return test::faults::files_under(home_.path()); }

    struct Answer {
        json envelope;
        std::string err;
        std::chrono::milliseconds took;
    };
    Answer call(const std::string& cmd, const json& args) {
        auto env = backend_.client_env();
        for (const auto& [k, v] : env_overrides_) env[k] = v;
        auto r = test::faults::run_bridge(home_.path(), std::move(env), cmd, args);
        return {json::parse(r.out, nullptr, false), r.err, r.took};
    }
    // A call that must succeed (setting up what a case needs).
    json ok(const std::string& cmd, const json& args) {
        auto saved = std::exchange(env_overrides_, {});
        auto a = call(cmd, args);
        env_overrides_ = std::move(saved);
        if (!a.envelope.is_object() || !a.envelope.contains("ok")) throw std::runtime_error(cmd + ": " + a.envelope.dump());
        return a.envelope["ok"];
    }

    std::int64_t new_category() {
        auto made = ok("create_category", {{"name", "障害"}, {"categoryType", "one_shot"}, {"color", "#007aff"},
                                           {"sortOrder", 0}, {"unit", "回"}});
        if (!made.contains("category") || !made["category"].is_object()) throw std::runtime_error("no category: " + made.dump());
        return made["category"]["id"];
    }
    // A new record's id, found in its month (the answer to "record" carries none).
    std::int64_t new_record() {
        ok("record", {{"action", "log"}, {"categoryId", new_category()}, {"memo", ""}, {"value", 1}});
        const auto tokyo = std::chrono::system_clock::now() + std::chrono::hours(9);
        const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(tokyo)};
        auto month = ok("get_record_history", {{"year", static_cast<int>(day.year())}, {"month", static_cast<unsigned>(day.month())}});
        if (!month.contains("records") || month["records"].empty()) throw std::runtime_error("no records: " + month.dump());
        return month["records"].back()["id"];
    }

    test::TempDir home_;
    ReferenceBackend backend_;
    test::SignedInUser user_;
    std::string google_token_;
    std::map<std::string, std::optional<std::string>> env_overrides_;
};

// The failure's text as the caller sees it: the error of the envelope, else the result's own error or message.
std::string failure_text(const json& envelope) {
    if (!envelope.is_object()) return "(not an envelope) " + envelope.dump();
    if (envelope.contains("error")) return envelope["error"].get<std::string>();
    const json& ok = envelope["ok"];
    if (ok.is_object() && ok.value("success", true) == false) {
        if (ok.contains("error") && ok["error"].is_string()) return ok["error"];
        if (ok.contains("message") && ok["message"].is_string()) return ok["message"];
    }
    return "(an answer, not a failure) " + envelope.dump();
}

std::string record_path(const std::string& p) { return ReferenceBackend::record_path(p); }
std::string auth_path(const std::string& p) { return ReferenceBackend::auth_path(p); }

std::vector<Command> commands() {
    auto fixed = [](std::string path) { return [path](const json&) { return path; }; };
    auto none = [](FaultMatrix&) { return json::object(); };
    return {
        {"get_categories", "GET", fixed(record_path("desktop/categories")), none},
        {"create_category", "POST", fixed(record_path("desktop/categories")),
         [](FaultMatrix&) {
             return json{{"name", "新規"}, {"categoryType", "duration"}, {"color", "#ff0000"}, {"sortOrder", 1}, {"unit", "時間"}};
         }},
        {"update_category", "PUT", [](const json& a) { return record_path("desktop/categories/" + a["id"].dump()); },
         [](FaultMatrix& m) {
             return json{{"id", m.new_category()}, {"name", "改名"}, {"color", "#00ff00"}, {"sortOrder", 2}, {"unit", "分"}};
         }},
        {"delete_category", "DELETE", [](const json& a) { return record_path("desktop/categories/" + a["id"].dump()); },
         [](FaultMatrix& m) { return json{{"id", m.new_category()}}; }},
        {"record", "POST", fixed(record_path("desktop/record")),
         [](FaultMatrix& m) { return json{{"action", "log"}, {"categoryId", m.new_category()}, {"memo", "m"}, {"value", 2}}; }},
        {"get_work_status", "GET", fixed(record_path("desktop/record/status")), none},
        {"get_record_history", "GET", fixed(record_path("desktop/record/history")),
         [](FaultMatrix&) { return json{{"year", 2026}, {"month", 12}}; }},
        {"update_record", "PUT", [](const json& a) { return record_path("desktop/record/" + a["id"].dump()); },
         [](FaultMatrix& m) {
             return json{{"id", m.new_record()}, {"categoryId", nullptr}, {"action", "log"},
                         {"datetime", "2026-12-01T10:00:00+09:00"}, {"memo", "直し"}};
         }},
        {"delete_record", "DELETE", [](const json& a) { return record_path("desktop/record/" + a["id"].dump()); },
         [](FaultMatrix& m) { return json{{"id", m.new_record()}}; }},
        {"sync_with_api_server", "POST", fixed(auth_path("api/v1/sync")), none,
         "同期に失敗しました。ローカルキャッシュを使用します: {}", false},
        {"get_user_from_database", "GET", [](const json& a) { return auth_path("api/v1/users/" + a["userId"].get<std::string>()); },
         [](FaultMatrix& m) { return json{{"userId", m.user_.user["id"]}}; }, "{}", false},
        {"save_user_to_database", "POST", fixed(auth_path("api/v1/users")),
         [](FaultMatrix& m) { return json{{"user", m.user_.user}}; }, "{}", false},
        {"log_login_event", "POST", fixed(auth_path("api/v1/events")),
         [](FaultMatrix& m) { return json{{"userId", m.user_.user["id"]}, {"eventType", "login_success"}}; }, "{}", false},
        // Google's People API, through a client of its own.
        {"fetch_user_profile", "GET", fixed("/google/v1/people/me"),
         [](FaultMatrix& m) { return json{{"accessToken", m.google_token_}}; }, "{}", false,
         {{"refused", "Google People APIリクエストに失敗しました: "},
          {"silent_past_the_limit", "Google People APIリクエストに失敗しました: "},
          {"one_byte_a_second", "Google People APIリクエストに失敗しました: "},
          {"cut_body", "Google People APIリクエストに失敗しました: "},
          {"server_error", R"(Google People APIエラー (503): {"success":false,"error":"UNAVAILABLE"})"},
          {"garbage", "ユーザー情報レスポンスの解析に失敗しました: "},
          {"oversized", "Google People APIリクエストに失敗しました: "}}},
    };
}

TEST_P(FaultMatrix, EveryCommandEndsWithTheClientsTextInTimeAndKeepsItsFiles) {
    const Fault& fault = GetParam();
    for (const Command& c : commands()) {
        if (fault.jwt_only && !c.bearer_is_jwt) continue;
        SCOPED_TRACE(c.name);
        const json args = c.args(*this);
        const std::string route = c.route(args);
        env_overrides_.clear();
        fault.inject(*this, route, c.method);
        const auto before = files();

        auto answer = call(c.name, args);
        const auto after = files();
        env_overrides_.clear();
        backend_.clear_faults();  // wakes a request still held by the backend
        write_store(user_.jwt);

        const auto text = failure_text(answer.envelope);
        const auto own = c.own_texts.find(fault.name);
        const auto expected = own != c.own_texts.end() ? own->second : fill(c.shown, fault.text);
        if (fault.prefix)
            EXPECT_TRUE(text.starts_with(expected)) << "text: " << text << "\nexpected to begin with: " << expected;
        else
            EXPECT_EQ(text, expected);
        EXPECT_LT(answer.took, kLimit + kSlack) << "the call took " << answer.took.count() << " ms";
        EXPECT_TRUE(after == before) << "the program's files changed";
        EXPECT_EQ(answer.err.find("panicked"), std::string::npos) << answer.err;
    }
}

void inject(FaultMatrix& m, BackendFault f, const std::string& method) { m.backend_.inject_fault(std::move(f).only_for(method)); }

INSTANTIATE_TEST_SUITE_P(
    Peers, FaultMatrix,
    testing::Values(
        Fault{"refused",
              [](FaultMatrix& m, const std::string&, const std::string&) {
                  // Nothing listens on port 9 of the loopback address.
                  m.env_overrides_["RECORD_API_URL"] = "https://127.0.0.1:9/record";
                  m.env_overrides_["AUTH_API_URL"] = "https://127.0.0.1:9/auth";
                  m.env_overrides_["TARNWICK_GOOGLE_PEOPLE_URL"] = "https://127.0.0.1:9/google/v1/people/me";
              },
              "リクエストエラー: ", true},
        Fault{"silent_past_the_limit",
              [](FaultMatrix& m, const std::string& r, const std::string& method) { inject(m, BackendFault::delay(r, 30'000), method); },
              "リクエストエラー: ", true},
        Fault{"one_byte_a_second",
              [](FaultMatrix& m, const std::string& r, const std::string& method) { inject(m, BackendFault::trickle(r, 1000), method); },
              "リクエストエラー: ", true},
        Fault{"cut_body", [](FaultMatrix& m, const std::string& r, const std::string& method) { inject(m, BackendFault::cut(r), method); },
              "リクエストエラー: ", true},
        Fault{"server_error",
              [](FaultMatrix& m, const std::string& r, const std::string& method) {
                  inject(m, BackendFault::status_answer(r, 503, R"({"success":false,"error":"UNAVAILABLE"})"), method);
              },
              "サーバーエラー: 503"},
        Fault{"garbage", [](FaultMatrix& m, const std::string& r, const std::string& method) { inject(m, BackendFault::not_json(r), method); },
              "レスポンスの解析に失敗しました: ", true},
        Fault{"oversized",
              [](FaultMatrix& m, const std::string& r, const std::string& method) { inject(m, BackendFault::oversized(r), method); },
              "リクエストエラー: ", true},
        Fault{"expired_jwt",
              [](FaultMatrix& m, const std::string&, const std::string&) {
                  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
                  m.write_store(ReferenceBackend::mint_jwt({{"sub", m.user_.user["id"]}, {"email", m.user_.user["email"]},
                                                            {"name", m.user_.user["name"]}, {"iat", now - 7200}, {"exp", now - 3600}}));
              },
              "認証に失敗しました。トークンが無効です", false, true}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace tarnwick
