/*
 * Converts between clock instants and RFC 3339 text. Formatting splits the instant into a day and
 * a time of day in UTC, and the offset text is appended without shifting anything. Parsing moves a
 * Reader through the text once from left to right, and TRY ends it at the first mismatch with that
 * step's message. The date and time ranges are checked after the whole text has been read, then
 * the offset is subtracted and the result limited to what the clock can hold.
 */
#include "shared/time/rfc3339.hpp"

#include <fmt/format.h>

#include "shared/try.hpp"

namespace tarnwick::rfc3339 {

namespace {

std::string format_with_offset(Instant t, std::string_view offset) {
    using namespace std::chrono;
    auto ns = time_point_cast<nanoseconds>(t);
    // floor rounds toward the past also before 1970, so the time of day is never negative: one
    // second before the epoch is 23:59:59 on 1969-12-31.
    auto day = floor<days>(ns);
    year_month_day ymd{day};
    hh_mm_ss hms{ns - day};
    auto frac = hms.subseconds().count();
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    // 250500000 ns is not whole milliseconds but whole microseconds, so it is written as .250500;
    // 1500 ns needs all nine digits, .000001500.
    if (frac != 0) {
        if (frac % 1000000 == 0) out += fmt::format(".{:03}", frac / 1000000);
        else if (frac % 1000 == 0) out += fmt::format(".{:06}", frac / 1000);
        else out += fmt::format(".{:09}", frac);
    }
    out += offset;
    return out;
}

}  // namespace

std::string format_utc(Instant t) { return format_with_offset(t, "+00:00"); }
std::string format_utc_z(Instant t) { return format_with_offset(t, "Z"); }

namespace {

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool done() const { return pos_ >= s_.size(); }
    char peek() const { return done() ? '\0' : s_[pos_]; }
    // Exactly n digits.
    std::expected<int, std::string> digits(size_t n) {
        int v = 0;
        for (size_t i = 0; i < n; ++i) {
            if (done()) return std::unexpected(std::string("premature end of input"));
            char c = s_[pos_];
            if (c < '0' || c > '9') return std::unexpected(std::string("input contains invalid characters"));
            v = v * 10 + (c - '0');
            ++pos_;
        }
        return v;
    }
    std::expected<void, std::string> expect(std::string_view any_of) {
        if (done()) return std::unexpected(std::string("premature end of input"));
        if (any_of.find(s_[pos_]) == std::string_view::npos)
            return std::unexpected(std::string("input contains invalid characters"));
        ++pos_;
        return {};
    }
    // Does not check for the end, so callers test done() or peek() first.
    char take() { return s_[pos_++]; }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace

std::expected<Instant, std::string> parse(std::string_view text) {
    using namespace std::chrono;
    Reader r(text);
    const auto out_of_range = std::unexpected(std::string("input is out of range"));
    const auto y = TRY(r.digits(4));
    TRY(r.expect("-"));
    const auto mo = TRY(r.digits(2));
    TRY(r.expect("-"));
    const auto d = TRY(r.digits(2));
    TRY(r.expect("Tt "));
    const auto h = TRY(r.digits(2));
    TRY(r.expect(":"));
    const auto mi = TRY(r.digits(2));
    TRY(r.expect(":"));
    const auto sec = TRY(r.digits(2));
    long long nanos = 0;
    if (r.peek() == '.') {
        r.take();
        int count = 0;
        while (!r.done() && r.peek() >= '0' && r.peek() <= '9') {
            char c = r.take();
            if (count < 9) nanos = nanos * 10 + (c - '0');
            ++count;
        }
        if (count == 0) return std::unexpected(r.done() ? std::string("premature end of input")
                                                        : std::string("input contains invalid characters"));
        // Scales a short fraction to nanoseconds: .25 leaves 25 with a count of 2, and seven
        // multiplications make it 250000000. With nine or more digits nothing is scaled.
        for (int i = count; i < 9; ++i) nanos *= 10;
    }
    int offset_minutes = 0;
    if (r.done()) return std::unexpected(std::string("premature end of input"));
    char z = r.take();
    if (z == 'Z' || z == 'z') {
        offset_minutes = 0;
    } else if (z == '+' || z == '-') {
        const auto oh = TRY(r.digits(2));
        TRY(r.expect(":"));
        const auto om = TRY(r.digits(2));
        if (oh > 23 || om > 59) return out_of_range;
        // The offset is how far local time is ahead of UTC, so it is subtracted below: 10:00+09:00
        // gives 540 minutes and 01:00 UTC, while -05:30 gives -330, which moves the time forward.
        offset_minutes = (oh * 60 + om) * (z == '-' ? -1 : 1);
    } else {
        return std::unexpected(std::string("input contains invalid characters"));
    }
    if (!r.done()) return std::unexpected(std::string("trailing input"));
    year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // A leap second (":60") is accepted and counted as the last second of its minute plus one second.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return out_of_range;
    // Seconds first: the clock's nanosecond count spans only the years 1677-2262, and a later instant (a
    // token that "never" expires, year 2999) must stay far in the future rather than wrap into the past.
    const auto whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} - minutes{offset_minutes};
    // Rounded inward to whole seconds: the fraction, less than a second, is added only to a value
    // strictly between the two limits, so the sum stays within the clock's range.
    constexpr auto latest = floor<seconds>(system_clock::time_point::max());
    constexpr auto earliest = ceil<seconds>(system_clock::time_point::min());
    if (whole >= latest) return system_clock::time_point::max();
    if (whole <= earliest) return system_clock::time_point::min();
    return time_point_cast<system_clock::duration>(whole) + duration_cast<system_clock::duration>(nanoseconds{nanos});
}

}  // namespace tarnwick::rfc3339
