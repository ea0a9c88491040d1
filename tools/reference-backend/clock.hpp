#pragma once
// The server's notion of now, and the fixed-offset time zone its stamps are written in.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace refbackend {

using Seconds = std::chrono::sys_seconds;

// Wall clock plus an offset that tests can move forward (only reachable when test routes are on), so that
// expiries can be checked without waiting.
class Clock {
public:
    Seconds now() const;
    std::int64_t unix_now() const { return now().time_since_epoch().count(); }
    void advance(std::chrono::seconds by) { offset_ += by.count(); }

private:
    std::atomic<std::int64_t> offset_{0};
};

// A fixed offset from UTC such as +09:00.
struct UtcOffset {
    std::chrono::minutes value{0};
    static std::optional<UtcOffset> parse(std::string_view text);  // "+09:00", "-05:30", "Z"
    std::string text() const;                                       // "+09:00", "+00:00"
};

// "2025-03-05T09:07:00+09:00"
std::string format_datetime(Seconds t, UtcOffset zone);
// "2025-03-05": the calendar date of t in zone.
std::string format_date(Seconds t, UtcOffset zone);

// An RFC 3339 date-time with an offset or "Z"; hour and minute may also be written with one digit, as
// some clients compose them unpadded. Fractional seconds are accepted and dropped.
std::optional<Seconds> parse_datetime(std::string_view text);

// The first instant of the calendar month in zone, and of the month after it.
std::pair<Seconds, Seconds> month_range(int year, unsigned month, UtcOffset zone);

}  // namespace refbackend
