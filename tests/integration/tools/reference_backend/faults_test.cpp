// Fault injection of the reference backend: each kind as a client sees it over HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "https_call.hpp"
#include "shared/http/https_client.hpp"
#include "support/reference_backend.hpp"

namespace tarnwick::test {
namespace {

// Each test starts its own backend, plants a fault with inject_fault, sends requests to the
// matching route and compares what the client received with what the server stored. The table runs
// the same POST against one fault per row and reads the category count afterwards to tell whether
// the route itself ran. The standalone tests cover how a fault is matched, counted, released,
// refused or disabled. A matching request uses a fault up, so the order of injecting and calling
// matters: an extra request to the same route in between would take the fault meant for the next
// one.
const std::string kCategories = ReferenceBackend::record_path("desktop/categories");

json category(const std::string& name) {
    return {{"name", name}, {"category_type", "duration"}, {"color", "#fff"}, {"sort_order", 1}, {"unit", nullptr}};
}

// The route runs, then the connection closes before any of its answer.
BackendFault drop(std::string route) {
    // Built from a cut so that the route and the remaining fields are filled in the same way; only
    // the kind differs.
    BackendFault fault = BackendFault::cut(std::move(route));
    fault.kind = "drop";
    return fault;
}

// Reads the list over HTTPS on the route the table's faults target, so it must run after the fault
// is spent or it would be hit itself.
std::size_t category_count(ReferenceBackend& b) {
    return call(b, "GET", kCategories, std::nullopt, b.jwt()).body["categories"].size();
}

struct FaultCase {
    std::string name;
    BackendFault fault;
    // Runs on the answer to the faulted POST; a status of 0 there means the call got no complete
    // answer.
    std::function<void(const Answer&)> check_answer;
    std::size_t categories_after;  // whether the route itself ran
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultKinds : public testing::TestWithParam<FaultCase> {
protected:
    // Built anew for each row, so the counts in categories_after start from an empty list.
    ReferenceBackend backend;
};

TEST_P(FaultKinds, ShapeTheNextAnswer) {
    // Fetched before the timer starts, since time spent on it would help a missing delay pass the
    // lower bound below.
    auto jwt = backend.jwt();
    backend.inject_fault(GetParam().fault);
    auto started = std::chrono::steady_clock::now();
    GetParam().check_answer(call(backend, "POST", kCategories, category("a"), jwt));
    auto elapsed = std::chrono::steady_clock::now() - started;
    // Only a lower bound: the row with a delay of 300 must take at least 300 ms, however slow the
    // machine is.
    EXPECT_GE(elapsed, std::chrono::milliseconds(GetParam().fault.delay_ms));
    // This GET has the same route as the fault, so a fault still active would spoil it too.
    EXPECT_EQ(category_count(backend), GetParam().categories_after);

    // Used up: the next request is answered normally.
    auto next = call(backend, "POST", kCategories, category("b"), jwt);
    EXPECT_EQ(next.status, 201);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores. Kinds that replace the answer expect 0 categories afterwards, those that
// only disturb its delivery expect 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultKinds,
    testing::Values(
        FaultCase{"status_with_body",
                  BackendFault::status_answer(kCategories, 503, R"({"message":"down"})"),
                  [](const Answer& a) {
                      EXPECT_EQ(a.status, 503);
                      EXPECT_EQ(a.text, R"({"message":"down"})");
                  },
                  0},
        FaultCase{"status_default_body",
                  BackendFault::status_answer(kCategories, 401),
                  [](const Answer& a) {
                      EXPECT_EQ(a.status, 401);
                      EXPECT_TRUE(a.body.is_object());
                  },
                  0},
        FaultCase{"not_json",
                  BackendFault::not_json(kCategories),
                  [](const Answer& a) {
                      EXPECT_EQ(a.status, 200);
                      // A discarded value is what the JSON parser leaves when parsing fails with
                      // exceptions turned off.
                      EXPECT_TRUE(a.body.is_discarded()) << a.text;
                  },
                  0},
        // The write happens; only its answer is lost halfway.
        FaultCase{"cut", BackendFault::cut(kCategories), [](const Answer& a) { EXPECT_EQ(a.status, 0); }, 1},
        // The write happens; none of its answer is sent.
        FaultCase{"drop", drop(kCategories), [](const Answer& a) { EXPECT_EQ(a.status, 0); }, 1},
        FaultCase{"short_delay",
                  BackendFault::delay(kCategories, 300),
                  [](const Answer& a) { EXPECT_EQ(a.status, 201); },
                  1},
        // The whole answer arrives, slowly: at least one pause per byte of its body.
        FaultCase{"trickle",
                  BackendFault::trickle(kCategories, 2),
                  [](const Answer& a) {
                      EXPECT_EQ(a.status, 201);
                      EXPECT_EQ(a.body["category"]["name"], "a") << a.text;
                  },
                  1},
        FaultCase{"oversized",
                  BackendFault::oversized(kCategories),
                  [](const Answer& a) {
                      EXPECT_EQ(a.status, 200);
                      // 9u << 20 is 9,437,184 bytes, or 9 MiB. The body must still parse as an
                      // object, so its size is the only unusual thing about it.
                      EXPECT_GE(a.text.size(), 9u << 20);
                      EXPECT_TRUE(a.body.is_object());
                  },
                  0}),
    [](const auto& p) { return p.param.name; });

// "cut" loses the answer after its status arrived; "drop" before any of it, as when a connection breaks while
// the service is storing the write. Either way the write is stored.
TEST(Faults, DropClosesTheConnectionBeforeAnyOfTheAnswerOfAStoredWrite) {
    ReferenceBackend backend;
    const auto jwt = backend.jwt();
    // Uses the client directly because its error carries a failure kind, while the table sees
    // status 0 for both cut and drop.
    auto client = http::Client::create({"", std::chrono::seconds(10), backend.ca_file()});
    ASSERT_TRUE(client) << client.error();
    auto post = [&] {
        return client->send({http::Method::post, backend.origin() + kCategories,
                             {{"Authorization", "Bearer " + jwt}, {"Content-Type", "application/json"}},
                             category("x").dump()});
    };
    backend.inject_fault(BackendFault::cut(kCategories));
    auto cut = post();
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, http::FailureKind::body) << cut.error().message;
    backend.inject_fault(drop(kCategories));
    auto dropped = post();
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().kind, http::FailureKind::other) << dropped.error().message;
    // Both posts carry the same name, so a count of 2 shows that each was stored as its own
    // category.
    EXPECT_EQ(category_count(backend), 2u);
}

TEST(Faults, CountMethodAndPrefixSelectRequests) {
    ReferenceBackend backend;
    auto jwt = backend.jwt();
    // The count of 2 is shared by all routes under the prefix and spent only by GETs: the POST
    // passes untouched, the two GETs on different routes get 500, and the third GET gets 200.
    backend.inject_fault(BackendFault::status_answer("/record/*", 500, "", 2).only_for("GET"));
    EXPECT_EQ(call(backend, "POST", kCategories, category("a"), jwt).status, 201);  // other method
    EXPECT_EQ(call(backend, "GET", ReferenceBackend::record_path("desktop/record/status"), std::nullopt, jwt).status, 500);
    EXPECT_EQ(call(backend, "GET", kCategories, std::nullopt, jwt).status, 500);
    EXPECT_EQ(call(backend, "GET", kCategories, std::nullopt, jwt).status, 200);
}

TEST(Faults, LongDelayEndsWhenReleased) {
    ReferenceBackend backend;
    auto jwt = backend.jwt();
    backend.inject_fault(BackendFault::delay(kCategories, 60'000));
    auto started = std::chrono::steady_clock::now();
    // The call blocks while held, so it runs on its own thread. If it finishes early, the wait
    // below fails instead of looping forever. The future is declared after the backend and the
    // token, and its destructor waits for the thread, so the references stay valid even when an
    // assertion leaves the test.
    auto pending = std::async(std::launch::async, [&] { return call(backend, "GET", kCategories, std::nullopt, jwt); });
    // The delayed request cannot finish before the release; wait until it is being held, then release.
    while (backend.log().find("injected fault on GET " + kCategories) == std::string::npos)
        ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);
    backend.release_delays();
    EXPECT_EQ(pending.get().status, 200);
    // Half of the 60 s delay, so finishing within it proves that the release ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(Faults, StopEndsDelayedRequests) {
    ReferenceBackend backend;
    backend.inject_fault(BackendFault::delay("/auth/health", 60'000));
    auto pending = std::async(std::launch::async, [&] { return call(backend, "GET", "/auth/health"); });
    while (backend.log().find("injected fault on GET /auth/health") == std::string::npos)
        ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(10)), std::future_status::timeout);
    // Started only once the request is held, so the limit covers just the stop and the end of the
    // pending call.
    auto started = std::chrono::steady_clock::now();
    backend.stop();
    EXPECT_EQ(backend.exit_code(), 0);
    // The answer is ignored, since a request interrupted by the stop may end either way; what
    // counts is that the call returns.
    pending.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(Faults, TestRoutesExistOnlyWhenEnabled) {
    ReferenceBackendOptions options;
    options.enable_faults = false;
    ReferenceBackend backend(options);
    json fault = {{"route", "/auth/health"}, {"kind", "status"}};
    EXPECT_EQ(call(backend, "POST", "/__faults", fault).status, 404);
    EXPECT_EQ(call(backend, "POST", "/__clock", json{{"advance_seconds", 3600}}).status, 404);
    // Shows that the 404s came from missing routes and not from a dead server, and that the posted
    // status fault had no effect.
    EXPECT_EQ(call(backend, "GET", "/auth/health").status, 200);
}

TEST(Faults, MalformedFaultsAreRefused) {
    ReferenceBackend backend;
    // Every body is valid JSON and is refused for its content: an unknown kind, a route without
    // its leading slash, a delay without a duration, a zero count, a negative pause and a size of
    // one byte.
    for (const char* body : {R"({"route":"/auth/health","kind":"explode"})", R"({"route":"auth/health","kind":"cut"})",
                             R"({"route":"/auth/health","kind":"delay"})",
                             R"({"route":"/auth/health","kind":"status","count":0})",
                             R"({"route":"/auth/health","kind":"trickle","delay_ms":-1})",
                             R"({"route":"/auth/health","kind":"oversized","size_bytes":1})"})
        EXPECT_EQ(call(backend, "POST", "/__faults", json::parse(body)).status, 400) << body;
}

}  // namespace
}  // namespace tarnwick::test
