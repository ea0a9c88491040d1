// The sender as a program of its own (offline_sender, the program's sender and record API adapter) against the
// reference backend, killed with SIGKILL at each step, at random moments, and cut off by the service after it
// stored a record: every action ends on the service exactly once, at the moment it was pressed, in its
// category's order.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "features/offline/plan.hpp"
#include "features/offline/store.hpp"
#include "shared/time/rfc3339.hpp"
#include "support/process.hpp"
#include "support/reference_backend.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace tarnwick::features::offline {
namespace {

namespace fs = std::filesystem;
namespace files = platform::owner_files;
using namespace std::chrono;
using json = nlohmann::ordered_json;
using Env = std::map<std::string, std::optional<std::string>>;

// The month the presses are in (in the backend's +09:00), long past, so that a record still at the time the
// service gave it (this month) is told apart from one at the moment pressed.
constexpr Month kPressedMonth{2025, 1};

// The helper, started with a pipe on its standard output that the test reads line by line.
class Helper {
public:
    Helper(const std::vector<std::string>& args, const Env& env, const fs::path& err_log) {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv(*e);
            if (auto eq = kv.find('='); eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v) vars[k] = *v;
            else vars.erase(k);
        }
        std::vector<std::string> env_store, arg_store{test::build_path("offline_sender").string()};
        for (const auto& [k, v] : vars) env_store.push_back(k + "=" + v);
        arg_store.insert(arg_store.end(), args.begin(), args.end());
        std::vector<char*> envp, argv;
        for (auto& e : env_store) envp.push_back(e.data());
        for (auto& a : arg_store) argv.push_back(a.data());
        envp.push_back(nullptr);
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        int err = ::open(err_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(out[1]);
        ::close(err);
        out_ = out[0];
    }
    ~Helper() {
        if (pid_ > 0) {
            kill(SIGKILL);
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Waits for a line starting with `prefix`; false when the helper ended or the time ran out first.
    bool wait_for(std::string_view prefix, milliseconds limit = seconds(20)) {
        const auto end = steady_clock::now() + limit;
        for (;;) {
            for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.starts_with(prefix)) return true;
            }
            const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[4096];
            auto n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }
    void kill(int signal) { ::kill(pid_, signal); }
    // Waits until it has stopped itself (it prints "PAUSED" just before), then lets it go on.
    bool resume() {
        int status = 0;
        if (::waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) return false;
        ::kill(pid_, SIGCONT);
        return true;
    }
    // How it ended: its exit status, or minus the signal that ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

class OfflineSender : public testing::Test {
protected:
    // Signed in as the program would be: the bearer token and the profile in the token store.
    OfflineSender() : user_(backend_.sign_in("オフライン 花子", "offline@example.com")), user_id_(user_.user["id"]) {
        auto dir = home_.path() / "Library/Application Support/com.brovane.tarnwick";
        fs::create_directories(dir);
        std::ofstream(dir / "tarnwick-secure.json")
            << json({{"api_jwt_token", user_.jwt}, {"google_user_profile", user_.user}}).dump(2);
    }

    json api(const std::string& method, const std::string& path, const std::optional<json>& body = std::nullopt) {
        auto client = backend_.client();
        httplib::Headers headers{{"Authorization", "Bearer " + user_.jwt}};
        auto full = test::ReferenceBackend::record_path(path);
        auto r = method == "GET" ? client->Get(full, headers) : client->Post(full, headers, body->dump(), "application/json");
        if (!r) throw std::runtime_error(method + " " + path + ": no answer");
        return json::parse(r->body);
    }
    std::int64_t category(const std::string& name, const std::string& type) {
        auto made = api("POST", "desktop/categories",
                        json{{"name", name}, {"category_type", type}, {"color", "#007aff"}, {"sort_order", 0}, {"unit", nullptr}});
        return made["category"]["id"];
    }
    // Every record of a month, as the history gives it.
    json month(Month m) {
        return api("GET", fmt::format("desktop/record/history?year={}&month={}", m.year, m.month))["records"];
    }
    // The records of this month and of the pressed month.
    std::vector<json> all_records() {
        std::vector<json> out;
        std::vector<Month> months = plan::landing_months(system_clock::now());
        months.push_back(kPressedMonth);
        for (const auto& m : months)
            for (const auto& r : month(m)) out.push_back(r);
        return out;
    }

    Store store() {
        auto s = Store::open(env_, clock_);
        if (!s) throw std::runtime_error(s.error());
        return std::move(*s);
    }
    std::int64_t keep(std::int64_t category, const std::string& type, const std::string& action,
                      const std::string& pressed_at, const std::string& memo) {
        auto kept = store().add({user_id_, {category, "c" + std::to_string(category), type, "#007aff", std::nullopt}, action,
                                 memo, std::nullopt, std::nullopt, pressed_at});
        if (!kept) throw std::runtime_error(kept.error());
        return kept->id;
    }

    Env helper_env(const std::string& pause = "") {
        Env env = backend_.client_env();
        env["HOME"] = home_.path().string();
        env["TARNWICK_LOG"] = "warn";
        env["TARNWICK_OFFLINE_PAUSE"] = pause;
        return env;
    }
    std::vector<std::string> helper_args(bool now = false) {
        std::vector<std::string> args{user_id_};
        if (now) args.push_back("--now");
        return args;
    }
    // Runs the helper to its end.
    int send(bool now = false) {
        auto r = test::run_process(test::build_path("offline_sender"), {.args = helper_args(now), .env = helper_env()});
        if (r.exit_code != 0) ADD_FAILURE() << r.out << r.err;
        return r.exit_code;
    }
    int send_expecting_failure(bool now = false) {
        return test::run_process(test::build_path("offline_sender"), {.args = helper_args(now), .env = helper_env()})
            .exit_code;
    }
    fs::path err_log() const { return home_.path() / "helper.log"; }

    test::TempDir home_;
    platform::MapEnv env_{{{"HOME", home_.path().string()}}};
    platform::SystemClock clock_;
    test::ReferenceBackend backend_;
    test::SignedInUser user_;
    std::string user_id_;
};

bool same_instant(const std::string& a, const std::string& b) {
    auto x = rfc3339::parse(a), y = rfc3339::parse(b);
    return x && y && *x == *y;
}

// --- a kill at each step ----------------------------------------------------------------------------------------

struct CrashPoint {
    std::string point;
    State left_in;                  // the first entry's state after the kill
    std::size_t records_after_kill;  // what the service holds by then
    friend void PrintTo(const CrashPoint& c, std::ostream* os) { *os << c.point; }
};

class KilledAt : public OfflineSender, public testing::WithParamInterface<CrashPoint> {};

TEST_P(KilledAt, ANewStartStoresEachActionOnceAtItsMoment) {
    const auto& c = GetParam();
    const auto work = category("仕事", "duration");
    const auto in = keep(work, "duration", "in", "2025-01-10T08:00:00+09:00", "朝");
    keep(work, "duration", "out", "2025-01-10T17:30:00+09:00", "夕");
    {
        Helper helper(helper_args(), helper_env(c.point), err_log());
        ASSERT_TRUE(helper.wait_for("PAUSED " + c.point)) << "never reached " << c.point;
        helper.kill(SIGKILL);
        EXPECT_EQ(helper.wait(), -SIGKILL);
    }
    EXPECT_EQ(store().entry(in).value()->state, c.left_in);
    EXPECT_EQ(all_records().size(), c.records_after_kill);

    EXPECT_EQ(send(), 0);
    auto records = all_records();
    ASSERT_EQ(records.size(), 2u) << json(records).dump();
    EXPECT_EQ(records[0]["action"], "in");
    EXPECT_EQ(records[0]["memo"], "朝");
    EXPECT_TRUE(same_instant(records[0]["datetime"], "2025-01-10T08:00:00+09:00")) << records[0].dump();
    EXPECT_EQ(records[1]["action"], "out");
    EXPECT_TRUE(same_instant(records[1]["datetime"], "2025-01-10T17:30:00+09:00")) << records[1].dump();
    EXPECT_LT(records[0]["id"].get<std::int64_t>(), records[1]["id"].get<std::int64_t>()) << "the in went first";
    const auto entries = store().entries(user_id_).value();
    for (const auto& e : entries) EXPECT_EQ(e.state, State::done);
}

INSTANTIATE_TEST_SUITE_P(Table, KilledAt,
                         testing::Values(CrashPoint{"before_post", State::sending, 0},
                                         CrashPoint{"after_post", State::sending, 1},
                                         CrashPoint{"before_lookup", State::sent, 1},
                                         CrashPoint{"before_put", State::needs_time, 1},
                                         CrashPoint{"after_put", State::needs_time, 1}),
                         [](const auto& p) { return p.param.point; });

// --- a kill while a batch of entries of one category and action is on its way ------------------------------------

// Three water logs go out together: posted one after the other, noting what the month held before the first,
// then found by one read and timed. Whatever the kill leaves, the older entries claim their records first, so
// a later one never takes an earlier one's record for its own (nor a record that was never made).
struct BatchCrashPoint {
    std::string point;
    std::vector<State> left_in;      // the three entries' states after the kill
    std::size_t records_after_kill;  // what the service holds by then
    friend void PrintTo(const BatchCrashPoint& c, std::ostream* os) { *os << c.point; }
};

class KilledInABatch : public OfflineSender, public testing::WithParamInterface<BatchCrashPoint> {};

TEST_P(KilledInABatch, ANewStartStoresEachActionOnceAtItsMomentInItsOrder) {
    const auto& c = GetParam();
    const auto water = category("水", "one_shot");
    const std::vector<std::string> memos{"一杯目", "二杯目", "三杯目"};
    const std::vector<std::string> moments{"2025-01-13T07:00:00+09:00", "2025-01-13T08:00:00+09:00",
                                           "2025-01-13T09:00:00+09:00"};
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < memos.size(); ++i) ids.push_back(keep(water, "one_shot", "log", moments[i], memos[i]));
    {
        Helper helper(helper_args(), helper_env(c.point), err_log());
        const std::string point = c.point.substr(0, c.point.find(':'));
        ASSERT_TRUE(helper.wait_for("PAUSED " + point)) << "never reached " << c.point;
        helper.kill(SIGKILL);
        EXPECT_EQ(helper.wait(), -SIGKILL);
    }
    std::vector<State> states;
    for (auto id : ids) states.push_back(store().entry(id).value()->state);
    EXPECT_EQ(states, c.left_in);
    EXPECT_EQ(all_records().size(), c.records_after_kill);

    EXPECT_EQ(send(), 0);
    auto records = all_records();
    ASSERT_EQ(records.size(), memos.size()) << json(records).dump();
    for (std::size_t i = 0; i < memos.size(); ++i) {
        EXPECT_EQ(records[i]["memo"], memos[i]);
        EXPECT_TRUE(same_instant(records[i]["datetime"], moments[i])) << records[i].dump();
        if (i > 0) EXPECT_LT(records[i - 1]["id"].get<std::int64_t>(), records[i]["id"].get<std::int64_t>()) << "made in the order pressed";
    }
    for (const auto& e : store().entries(user_id_).value()) EXPECT_EQ(e.state, State::done);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KilledInABatch,
    testing::Values(
        // Between the read shared by the batch and a later entry's POST.
        BatchCrashPoint{"before_post:2", {State::sent, State::sending, State::waiting}, 1},
        // A later entry's POST stored, its answer not heard: found without a second POST.
        BatchCrashPoint{"after_post:2", {State::sent, State::sending, State::waiting}, 2},
        BatchCrashPoint{"after_post:3", {State::sent, State::sent, State::sending}, 3},
        // All posted, none found yet.
        BatchCrashPoint{"before_lookup", {State::sent, State::sent, State::sent}, 3},
        // All found and claimed; the first one timed, its "done" not stored yet.
        BatchCrashPoint{"before_put:2", {State::needs_time, State::needs_time, State::needs_time}, 3}),
    [](const auto& p) {
        std::string name = p.param.point;
        std::replace(name.begin(), name.end(), ':', '_');
        return name;
    });

// --- the service stores the record and the connection breaks before its answer ----------------------------------

TEST_F(OfflineSender, ARecordStoredWhoseAnswerWasLostIsNotSentAgain) {
    const auto water = category("水", "one_shot");
    const auto id = keep(water, "one_shot", "log", "2025-01-11T07:15:00+09:00", "一杯");
    test::BackendFault drop = test::BackendFault::cut(test::ReferenceBackend::record_path("desktop/record"));
    drop.kind = "drop";
    backend_.inject_fault(std::move(drop).only_for("POST"));

    EXPECT_EQ(send_expecting_failure(), 11) << "no answer: the run ends offline";
    EXPECT_EQ(store().entry(id).value()->state, State::sending);
    ASSERT_EQ(all_records().size(), 1u) << "stored, at the service's time";

    EXPECT_EQ(send(true), 0);
    auto records = all_records();
    ASSERT_EQ(records.size(), 1u) << json(records).dump();
    EXPECT_TRUE(same_instant(records[0]["datetime"], "2025-01-11T07:15:00+09:00"));
    EXPECT_EQ(records[0]["memo"], "一杯");
    std::size_t posts = 0;
    for (auto at = backend_.log().find("POST /record/desktop/record "); at != std::string::npos;
         at = backend_.log().find("POST /record/desktop/record ", at + 1))
        ++posts;
    EXPECT_EQ(posts, 1u);
}

// --- two senders at once (the window and tarnwick-bridge, say) ---------------------------------------------------

// A second sender would take an entry the first left "sending" mid-POST for one whose POST never arrived,
// and send it again. While one sends, no other may start.
TEST_F(OfflineSender, ASecondSenderWaitsUntilTheFirstIsDone) {
    const auto water = category("水", "one_shot");
    keep(water, "one_shot", "log", "2025-01-12T08:00:00+09:00", "#0");
    keep(water, "one_shot", "log", "2025-01-12T09:00:00+09:00", "#1");
    Helper first(helper_args(), helper_env("before_post"), err_log());
    ASSERT_TRUE(first.wait_for("PAUSED before_post"));
    // Stopped between storing "sending" and its POST, it still holds the sender's lock.
    {
        files::Fd lock(::open((home_.path() / "Library/Application Support/tarnwick/offline-queue.sqlite3.send.lock").c_str(),
                              O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(lock);
        EXPECT_NE(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
    }
    Helper second(helper_args(true), helper_env(), err_log());
    ASSERT_TRUE(second.wait_for("READY"));
    ASSERT_TRUE(first.resume());
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    auto records = all_records();
    ASSERT_EQ(records.size(), 2u) << json(records).dump();
    EXPECT_TRUE(same_instant(records[0]["datetime"], "2025-01-12T08:00:00+09:00"));
    EXPECT_TRUE(same_instant(records[1]["datetime"], "2025-01-12T09:00:00+09:00"));
}

// --- two hundred kills at random moments -----------------------------------------------------------------------

TEST_F(OfflineSender, TwoHundredKillsAtRandomMomentsLoseDuplicateAndMistimeNothing) {
    const auto work = category("仕事", "duration");
    const auto water = category("水", "one_shot");
    // 50 presses over a day: a work day of in/break/back/out cycles and water logs in between.
    struct Pressed {
        std::int64_t category;
        std::string action;
        std::string at;
    };
    std::map<std::string, Pressed> by_memo;
    std::vector<std::string> order;
    const std::vector<std::string> cycle{"in", "break", "back", "out"};
    const auto start = sys_days{year{2025} / 1 / 15} + hours(8) - hours(9);  // 08:00 at +09:00
    for (int i = 0; i < 50; ++i) {
        const bool log = i % 3 == 2;
        const auto cat = log ? water : work;
        const std::string action = log ? "log" : cycle[(i - i / 3) % 4];
        auto at = rfc3339::format_utc(start + minutes(7 * i));
        const std::string memo = "#" + std::to_string(i);
        keep(cat, log ? "one_shot" : "duration", action, at, memo);
        by_memo[memo] = {cat, action, at};
        order.push_back(memo);
    }

    std::mt19937 rng(20250115);
    // Kills land at random moments after the helper is ready. The window follows the progress so that they
    // spread over the whole send: wider while the queue drains slower than one entry per four kills, narrower
    // when faster.
    double window_us = 3000;
    int kills = 0, landed_while_unfinished = 0;
    std::map<State, int> left_in;
    const auto began = steady_clock::now();
    while (kills < 200) {
        Helper helper(helper_args(true), helper_env(), err_log());
        ASSERT_TRUE(helper.wait_for("READY")) << "the helper did not start";
        std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<int>(0, static_cast<int>(window_us))(rng)));
        helper.kill(SIGKILL);
        const int ended = helper.wait();
        ++kills;
        auto entries = store().entries(user_id_).value();
        int done = 0;
        for (const auto& e : entries) {
            if (e.state == State::done) ++done;
            else if (ended == -SIGKILL) ++left_in[e.state];
        }
        if (ended == -SIGKILL && done < 50) ++landed_while_unfinished;
        const double expected_done = 50.0 * kills / 220.0;
        window_us = done > expected_done ? std::max(200.0, window_us / 1.3) : std::min(60000.0, window_us * 1.15);
    }
    EXPECT_EQ(send(true), 0);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - began);

    std::map<std::string, std::vector<json>> found;
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> ids_by_category;
    for (const auto& r : all_records()) {
        found[r["memo"]].push_back(r);
        ids_by_category[r["category_id"]].emplace_back(r["id"], r["memo"]);
    }
    int lost = 0, duplicated = 0, mistimed = 0, misplaced = 0;
    for (const auto& memo : order) {
        const auto& copies = found[memo];
        if (copies.empty()) ++lost;
        if (copies.size() > 1) ++duplicated;
        for (const auto& r : copies)
            if (!same_instant(r["datetime"], by_memo[memo].at) || r["action"] != by_memo[memo].action) ++mistimed;
    }
    // Per category, the service's creation order (ids) is the order of the presses.
    for (auto& [category, ids] : ids_by_category) {
        std::sort(ids.begin(), ids.end());
        std::vector<std::string> sent, pressed;
        for (const auto& [id, memo] : ids) sent.push_back(memo);
        for (const auto& memo : order)
            if (by_memo[memo].category == category) pressed.push_back(memo);
        if (sent != pressed) ++misplaced;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(mistimed, 0);
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(kills, 200);
    std::cout << "kills: " << kills << ", while entries were unfinished: " << landed_while_unfinished
              << ", left sending: " << left_in[State::sending] << ", sent: " << left_in[State::sent]
              << ", needs_time: " << left_in[State::needs_time] << ", took " << took.count() << " ms\n";
    RecordProperty("kills_while_unfinished", landed_while_unfinished);
    RecordProperty("milliseconds", static_cast<int>(took.count()));
}

}  // namespace
}  // namespace tarnwick::features::offline
