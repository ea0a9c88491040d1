/*
 * Holds the injected faults and puts delayed requests to sleep. parse_fault checks a JSON
 * description and builds a Fault, add appends it, and take hands a copy to a matching request
 * while using up one count. The two wait methods sleep until their time is up or until clear or
 * release moves a generation counter. One mutex guards both the list and that counter.
 */
#include "faults.hpp"

#include <algorithm>

namespace refbackend {

namespace {

constexpr std::size_t kDefaultOversize = 9u << 20;
constexpr std::int64_t kMaxOversize = 64 << 20;

const char* kind_name(FaultKind k) {
    switch (k) {
        case FaultKind::status: return "status";
        case FaultKind::not_json: return "not_json";
        case FaultKind::delay: return "delay";
        case FaultKind::cut: return "cut";
        case FaultKind::drop: return "drop";
        case FaultKind::trickle: return "trickle";
        case FaultKind::oversized: return "oversized";
    }
    return "";
}

bool matches(const Fault& f, const std::string& method, const std::string& path) {
    if (f.method && *f.method != method) return false;
    if (!f.route.empty() && f.route.back() == '*')
        return path.compare(0, f.route.size() - 1, f.route, 0, f.route.size() - 1) == 0;
    return f.route == path;
}

}  // namespace

std::expected<Fault, std::string> parse_fault(const nlohmann::json& b) {
    if (!b.is_object()) return std::unexpected("body must be an object");
    Fault f;
    // contains comes first because b is const, and reading a missing key of a const object with []
    // is undefined.
    if (!b.contains("route") || !b["route"].is_string() || b["route"].get<std::string>().empty() ||
        b["route"].get<std::string>()[0] != '/')
        return std::unexpected("route must be a path beginning with /");
    f.route = b["route"].get<std::string>();
    if (b.contains("method") && !b["method"].is_null()) {
        if (!b["method"].is_string()) return std::unexpected("method must be a string");
        f.method = b["method"].get<std::string>();
    }
    // A missing or non-string kind becomes empty text and ends in the last else as an error.
    std::string kind = b.contains("kind") && b["kind"].is_string() ? b["kind"].get<std::string>() : "";
    if (kind == "status") f.kind = FaultKind::status;
    else if (kind == "not_json") f.kind = FaultKind::not_json;
    else if (kind == "delay") f.kind = FaultKind::delay;
    else if (kind == "cut") f.kind = FaultKind::cut;
    else if (kind == "drop") f.kind = FaultKind::drop;
    else if (kind == "trickle") f.kind = FaultKind::trickle;
    else if (kind == "oversized") f.kind = FaultKind::oversized;
    else return std::unexpected("kind must be status, not_json, delay, cut, drop, trickle or oversized");
    if (b.contains("count")) {
        // The range is tested on the 64-bit value, so the later conversion to int cannot overflow.
        if (!b["count"].is_number_integer() || b["count"].get<std::int64_t>() < 1 ||
            b["count"].get<std::int64_t>() > 1'000'000)
            return std::unexpected("count must be a positive integer");
        f.count = b["count"].get<int>();
    }
    if (b.contains("status")) {
        if (!b["status"].is_number_integer() || b["status"].get<int>() < 100 || b["status"].get<int>() > 599)
            return std::unexpected("status must be an HTTP status code");
        f.status = b["status"].get<int>();
    }
    if (b.contains("body")) {
        if (!b["body"].is_string()) return std::unexpected("body must be a string");
        f.body = b["body"].get<std::string>();
    }
    if (f.kind == FaultKind::delay) {
        // This kind requires delay_ms, and a long value is shortened, not refused: 90000 becomes
        // 60000.
        if (!b.contains("delay_ms") || !b["delay_ms"].is_number_integer() || b["delay_ms"].get<std::int64_t>() < 0)
            return std::unexpected("delay_ms must be a non-negative integer");
        f.delay = std::min(std::chrono::milliseconds(b["delay_ms"].get<std::int64_t>()), Faults::kMaxDelay);
    }
    if (f.kind == FaultKind::trickle) {
        f.delay = std::chrono::milliseconds(1000);
        if (b.contains("delay_ms")) {
            if (!b["delay_ms"].is_number_integer() || b["delay_ms"].get<std::int64_t>() < 0)
                return std::unexpected("delay_ms must be a non-negative integer");
            f.delay = std::min(std::chrono::milliseconds(b["delay_ms"].get<std::int64_t>()), Faults::kMaxDelay);
        }
    }
    // 9u << 20 is 9437184 bytes. The bounds are tested as signed numbers, so a negative size is
    // refused before it could turn into a huge size_t.
    if (f.kind == FaultKind::oversized) {
        f.size_bytes = kDefaultOversize;
        if (b.contains("size_bytes")) {
            if (!b["size_bytes"].is_number_integer() || b["size_bytes"].get<std::int64_t>() < 64 ||
                b["size_bytes"].get<std::int64_t>() > kMaxOversize)
                return std::unexpected("size_bytes must be an integer from 64 to 64 MiB");
            f.size_bytes = b["size_bytes"].get<std::size_t>();
        }
    }
    return f;
}

void Faults::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void Faults::clear() {
    {
        std::lock_guard lock(mutex_);
        faults_.clear();
        // Sleepers wait for this number to change. A notification without the increment would
        // leave their condition false and send them back to sleep.
        ++generation_;
    }
    woken_.notify_all();
}

void Faults::release() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    woken_.notify_all();
}

// The oldest matching fault wins. The copy is made before the decrement because erase invalidates
// the iterator. With count 2, the first request leaves 1 and the second removes the entry. A count
// must start at 1 or more, or it would pass below zero and the entry would stay.
std::optional<Fault> Faults::take(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return matches(f, method, path); });
    if (it == faults_.end()) return std::nullopt;
    Fault taken = *it;
    if (--it->count == 0) faults_.erase(it);
    return taken;
}

void Faults::wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // Read under the lock, so a later release is noticed, while one that came before this call
    // does not shorten the wait.
    auto start = generation_;
    woken_.wait_for(lock, std::min(delay, kMaxDelay), [&] { return generation_ != start; });
}

bool Faults::wait_unless_cleared(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    auto start = generation_;
    // wait_for returns the condition's last value: true when the generation moved, hence the
    // negation.
    return !woken_.wait_for(lock, std::min(delay, kMaxDelay), [&] { return generation_ != start; });
}

nlohmann::json Faults::list() const {
    std::lock_guard lock(mutex_);
    auto out = nlohmann::json::array();
    for (const auto& f : faults_) {
        // The count shown is what remains, not what was first asked for.
        nlohmann::json j = {{"route", f.route}, {"kind", kind_name(f.kind)}, {"count", f.count}};
        if (f.method) j["method"] = *f.method;
        out.push_back(j);
    }
    return out;
}

}  // namespace refbackend
