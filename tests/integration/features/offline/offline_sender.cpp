// Test helper: sends the offline queue under $HOME as the program does, through the program's record API
// adapter (the backend call path, the stored bearer token, the signed-in profile), so that a test can kill it
// at any moment.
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
// "<point>:<n>" stops at the n-th time the point is reached instead (still printing "PAUSED <point>").
// Exit status: 0 nothing left, 10 backing off, 11 offline, 12 signed out, 13 stopped, 14 the queue failed,
// 2 it could not start. Log lines go to standard error.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "features/offline/sender.hpp"
#include "features/offline/service.hpp"
#include "features/offline/store.hpp"
#include "platform/context.hpp"
#include "platform/env.hpp"
#include "platform/log.hpp"

namespace {

using namespace tarnwick;
using namespace tarnwick::features::offline;

// The program's adapter, stopping itself at the named point.
class Pausing final : public Backend {
public:
    Pausing(Backend& inner, std::string pause_at) : inner_(inner), pause_at_(std::move(pause_at)) {
        if (auto colon = pause_at_.find(':'); colon != std::string::npos) {
            times_ = std::max(1, std::atoi(pause_at_.c_str() + colon + 1));
            pause_at_.resize(colon);
        }
    }

    Reply<std::optional<Created>> post_record(const NewRecord& r) override {
        pause_if("before_post");
        auto answer = inner_.post_record(r);
        pause_if("after_post");
        looking_up_ = true;
        return answer;
    }
    Reply<std::vector<MonthRecord>> month_records(Month month) override {
        if (looking_up_) pause_if("before_lookup");
        looking_up_ = false;
        return inner_.month_records(month);
    }
    Reply<void> put_record(const RecordChange& c) override {
        pause_if("before_put");
        auto answer = inner_.put_record(c);
        pause_if("after_put");
        return answer;
    }

private:
    void pause_if(const char* point) {
        if (pause_at_ != point || --times_ > 0) return;
        pause_at_.clear();  // that time only
        std::printf("PAUSED %s\n", point);
        std::fflush(stdout);
        ::raise(SIGSTOP);
    }

    Backend& inner_;
    std::string pause_at_;
    int times_ = 1;
    bool looking_up_ = false;  // the next month read is the lookup of the record just posted
};

class NoEvents final : public platform::EventSink {
public:
    void emit(std::string_view, const Json&) override {}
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
    NoEvents events;
    const std::string record_api = env.get("RECORD_API_URL").value_or("");
    platform::Context ctx{env, clock, events, platform::HttpSettings::from_env(env),
                          [&] { return platform::ServiceUrls{env.get("AUTH_API_URL").value_or(""), record_api}; }};
    RecordService service(ctx, argv[1]);
    Pausing backend(service, env.get("TARNWICK_OFFLINE_PAUSE").value_or(""));
    Sender sender(*store, backend, clock);
    std::printf("READY\n");
    std::fflush(stdout);
    auto report = sender.run(argv[1], {.ignore_backoff = argc == 3});
    std::printf("ENDED %d sent=%d refused=%d left=%lld %s\n", exit_status(report.ended), report.sent, report.refused,
                static_cast<long long>(report.left), report.detail.c_str());
    return exit_status(report.ended);
}
