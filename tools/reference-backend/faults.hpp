#pragma once
// Test-only fault injection: the next N requests to a route answer with a chosen status, a body that is not
// JSON, a delay before the normal answer, a connection cut in the middle of the normal answer's body, a
// connection cut after the route ran and before any of its answer (a write stored, its reply lost), the
// normal answer's body one byte at a time, or an answer larger than any client should take.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace refbackend {

enum class FaultKind { status, not_json, delay, cut, drop, trickle, oversized };

struct Fault {
    std::string route;                  // request path; a trailing "*" matches every path with that prefix
    std::optional<std::string> method;  // any method when absent
    FaultKind kind = FaultKind::status;
    int count = 1;                       // how many requests it applies to
    int status = 500;                    // kind status
    std::string body;                    // kind status: the answer's body (a small JSON error when empty)
    std::chrono::milliseconds delay{0};  // kind delay; kind trickle: the pause before each byte (default 1 s)
    std::size_t size_bytes = 0;          // kind oversized: the body's size (default 9 MiB)
};

// Parses the body of POST /__faults.
std::expected<Fault, std::string> parse_fault(const nlohmann::json& body);

class Faults {
public:
    // Delays never last longer than this, so a forgotten fault cannot hang a test run.
    static constexpr std::chrono::milliseconds kMaxDelay{60'000};

    void add(Fault fault);
    // Removes every fault and wakes every delayed request.
    void clear();
    // Wakes every delayed request without removing faults.
    void release();
    // The first fault for this request, counted as used.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    // Sleeps for the delay, or less when released or cleared.
    void wait(std::chrono::milliseconds delay);
    // The same; false when it ended early because of a release or a clear.
    bool wait_unless_cleared(std::chrono::milliseconds delay);
    nlohmann::json list() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    std::uint64_t generation_ = 0;
    std::vector<Fault> faults_;
};

}  // namespace refbackend
