// Test helper: sends the offline queue under $HOME to the record API at RECORD_API_URL, with the bearer token in
// TARNWICK_TEST_JWT, through the program's API client and sender, so that a test can kill it at any moment.
//
//   offline_sender USER_ID [--now]
//
// Prints "READY" on standard output once the queue is open and the sender is about to start. With
// TARNWICK_OFFLINE_PAUSE=<point> it prints "PAUSED <point>" at the first such point and stops itself (SIGSTOP),
// for the test to kill it there or let it go on (SIGCONT):
//   before_post    the entry is stored "sending", the POST not yet sent
//   after_post     the service has answered the POST; the sender has not heard it
//   before_lookup  the answer is stored ("sent"); the month's history not yet read
//   before_put     the record is found and claimed ("needs_time"); the PUT not yet sent
//   after_put      the service has answered the PUT; the sender has not stored "done"
// Exit status: 0 nothing left, 10 backing off, 11 offline, 12 signed out, 13 stopped, 14 the queue failed,
// 2 it could not start. Log lines go to standard error.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "features/offline/sender.hpp"
#include "features/offline/store.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"
#include "shared/api_client/api_client.hpp"
#include "shared/json/write.hpp"

namespace {

using namespace tarnwick;
using namespace tarnwick::features::offline;

Failure unreadable(const std::string& what) { return {Failure::Kind::network, 0, "unreadable answer: " + what}; }

// The service's words in an answer with success false.
Failure refused_by(const Json& body) {
    for (const char* member : {"message", "error"})
        if (body.contains(member) && body[member].is_string()) return {Failure::Kind::refused, 200, body[member]};
    return {Failure::Kind::refused, 200, "success: false"};
}

class RecordApi final : public Backend {
public:
    RecordApi(api::ApiClient client, std::string jwt, std::string pause_at)
        : client_(std::move(client)), jwt_(std::move(jwt)), pause_at_(std::move(pause_at)) {}

    Reply<std::optional<Created>> post_record(const NewRecord& r) override {
        pause_if("before_post");
        Json body = {{"action", r.action},
                     {"category_id", r.category_id},
                     {"memo", r.memo},
                     {"slack_user_id", json::write(r.slack_user_id)},
                     {"value", json::write(r.value)}};
        auto answer = client_.post("desktop/record", body, jwt_);
        pause_if("after_post");
        looking_up_ = true;
        if (!answer) return std::unexpected(failure_of(answer.error()));
        const Json& b = answer->body;
        if (!b.is_object() || !b.contains("success") || !b["success"].is_boolean()) return std::unexpected(unreadable("success"));
        if (!b["success"].get<bool>()) return std::unexpected(refused_by(b));
        if (!b.contains("record") || !b["record"].is_object()) return std::optional<Created>{};
        const Json& rec = b["record"];
        if (!rec.contains("created_at") || !rec["created_at"].is_string() || !rec.contains("date") || !rec["date"].is_string())
            return std::unexpected(unreadable("record"));
        return std::optional<Created>{Created{rec["created_at"], rec["date"]}};
    }

    Reply<std::vector<MonthRecord>> month_records(Month month) override {
        if (looking_up_) pause_if("before_lookup");
        looking_up_ = false;
        auto answer = client_.get(fmt::format("desktop/record/history?year={}&month={}", month.year, month.month), jwt_);
        if (!answer) return std::unexpected(failure_of(answer.error()));
        const Json& b = answer->body;
        if (!b.is_object() || !b.contains("success") || !b["success"].is_boolean()) return std::unexpected(unreadable("success"));
        if (!b["success"].get<bool>()) return std::unexpected(refused_by(b));
        std::vector<MonthRecord> out;
        if (!b.contains("records")) return out;
        if (!b["records"].is_array()) return std::unexpected(unreadable("records"));
        for (const auto& r : b["records"]) {
            if (!r.is_object() || !r.contains("id") || !r["id"].is_number_integer()) return std::unexpected(unreadable("id"));
            MonthRecord m;
            m.id = r["id"];
            m.action = r.value("action", "");
            if (r.contains("category_id") && r["category_id"].is_number_integer()) m.category_id = r["category_id"].get<std::int64_t>();
            m.memo = r.value("memo", "");
            if (r.contains("value") && r["value"].is_number()) m.value = r["value"].get<double>();
            m.datetime = r.value("datetime", "");
            m.created_at = r.value("created_at", "");
            out.push_back(std::move(m));
        }
        return out;
    }

    Reply<void> put_record(const RecordChange& c) override {
        pause_if("before_put");
        Json body = {{"category_id", c.category_id},
                     {"action", c.action},
                     {"datetime", c.datetime},
                     {"memo", c.memo},
                     {"value", json::write(c.value)}};
        auto answer = client_.put(fmt::format("desktop/record/{}", c.id), body, jwt_);
        pause_if("after_put");
        if (!answer) return std::unexpected(failure_of(answer.error()));
        const Json& b = answer->body;
        if (!b.is_object() || !b.contains("success") || !b["success"].is_boolean()) return std::unexpected(unreadable("success"));
        if (!b["success"].get<bool>()) return std::unexpected(refused_by(b));
        return {};
    }

private:
    void pause_if(const char* point) {
        if (pause_at_ != point) return;
        pause_at_.clear();  // the first time only
        std::printf("PAUSED %s\n", point);
        std::fflush(stdout);
        ::raise(SIGSTOP);
    }

    api::ApiClient client_;
    std::string jwt_;
    std::string pause_at_;
    bool looking_up_ = false;  // the next month read is the lookup of the record just posted
};

int exit_status(SendReport::Ended ended) {
    switch (ended) {
        case SendReport::Ended::finished: return 0;
        case SendReport::Ended::backing_off: return 10;
        case SendReport::Ended::offline: return 11;
        case SendReport::Ended::signed_out: return 12;
        case SendReport::Ended::stopped: return 13;
        case SendReport::Ended::store_failed: return 14;
    }
    return 14;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--now")) {
        std::fprintf(stderr, "usage: offline_sender USER_ID [--now]\n");
        return 2;
    }
    platform::ProcessEnv env;
    log::Settings settings;
    settings.filter = log::Filter::from_env_value(env.get("TARNWICK_LOG"));
    settings.colour = false;
    settings.out = stderr;
    (void)log::install(settings);

    platform::SystemClock clock;
    auto store = Store::open(env, clock);
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().c_str());
        return 2;
    }
    auto client = api::ApiClient::create(env.get("RECORD_API_URL").value_or(""), platform::HttpSettings::from_env(env));
    if (!client) {
        std::fprintf(stderr, "%s\n", client.error().text.c_str());
        return 2;
    }
    RecordApi backend(std::move(*client), env.get("TARNWICK_TEST_JWT").value_or(""),
                      env.get("TARNWICK_OFFLINE_PAUSE").value_or(""));
    Sender sender(*store, backend, clock);
    std::printf("READY\n");
    std::fflush(stdout);
    auto report = sender.run(argv[1], {.ignore_backoff = argc == 3});
    std::printf("ENDED %d sent=%d refused=%d left=%lld %s\n", exit_status(report.ended), report.sent, report.refused,
                static_cast<long long>(report.left), report.detail.c_str());
    return exit_status(report.ended);
}
