/*
 * Supplies the backend's current time and converts between instants in whole seconds and RFC 3339
 * text. Instants are kept in UTC: a zone's offset is added just before calendar fields are taken
 * and subtracted when local fields become an instant again. The date-time parser moves one
 * position from left to right through small helpers and hands the rest of the text to the offset
 * parser, so nothing may follow the offset.
 */
#include "clock.hpp"

#include <fmt/format.h>

#include <charconv>

namespace refbackend {

using namespace std::chrono;

// The offset is atomic because a test request may advance it while other worker threads read the
// time.
Seconds Clock::now() const {
    return floor<seconds>(system_clock::now()) + seconds(offset_.load());
}

std::optional<UtcOffset> UtcOffset::parse(std::string_view text) {
    if (text == "Z" || text == "z") return UtcOffset{};
    // The length test comes first, so the indexing and substr calls below stay in range.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
    int h = 0, m = 0;
    auto digits = [](std::string_view s, int& out) {
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc{} && p == s.data() + s.size();
    };
    if (!digits(text.substr(1, 2), h) || !digits(text.substr(4, 2), m) || h > 23 || m > 59) return std::nullopt;
    int total = h * 60 + m;
    // The sign covers hours and minutes together: "-05:30" gives 5 * 60 + 30 = 330, then -330.
    return UtcOffset{minutes(text[0] == '-' ? -total : total)};
}

std::string UtcOffset::text() const {
    auto total = value.count();
    char sign = total < 0 ? '-' : '+';
    // Made positive before dividing, else quotient and remainder would both carry a minus: -330
    // becomes 330 and prints as "-05:30".
    if (total < 0) total = -total;
    return fmt::format("{}{:02}:{:02}", sign, total / 60, total % 60);
}

std::string format_datetime(Seconds t, UtcOffset zone) {
    auto local = t + zone.value;
    // floor rounds towards the past, so the time of day stays non-negative even before 1970.
    auto day = floor<days>(local);
    year_month_day ymd{day};
    hh_mm_ss hms{local - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", int(ymd.year()), unsigned(ymd.month()),
                       unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(), hms.seconds().count(),
                       zone.text());
}

std::string format_date(Seconds t, UtcOffset zone) {
    // The date can differ from the UTC one: 20:00 UTC on 4 March is 5 March at +09:00.
    year_month_day ymd{floor<days>(t + zone.value)};
    return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

namespace {

// Reads between min_digits and max_digits decimal digits at pos.
bool read_number(std::string_view s, std::size_t& pos, std::size_t min_digits, std::size_t max_digits, int& out) {
    std::size_t start = pos;
    while (pos < s.size() && pos - start < max_digits && s[pos] >= '0' && s[pos] <= '9') ++pos;
    // Digits beyond max_digits stay unread, and the caller's next step then fails on them.
    if (pos - start < min_digits) return false;
    std::from_chars(s.data() + start, s.data() + pos, out);
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<Seconds> parse_datetime(std::string_view s) {
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!read_number(s, pos, 4, 4, y) || !expect(s, pos, '-') || !read_number(s, pos, 2, 2, mo) ||
        !expect(s, pos, '-') || !read_number(s, pos, 2, 2, d))
        return std::nullopt;
    if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't')) return std::nullopt;
    ++pos;
    if (!read_number(s, pos, 1, 2, h) || !expect(s, pos, ':') || !read_number(s, pos, 1, 2, mi) ||
        !expect(s, pos, ':') || !read_number(s, pos, 2, 2, sec))
        return std::nullopt;
    // A fraction needs at least one digit and is dropped, not rounded.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (pos == start) return std::nullopt;
    }
    // An empty rest is refused too, so a time without an offset is not accepted.
    auto zone = UtcOffset::parse(s.substr(pos));
    if (!zone) return std::nullopt;
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Must precede the arithmetic, where hour 25 would silently run into the next day. ok()
    // refuses dates such as 30 February.
    if (!ymd.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) - zone->value;
}

// m must be 1 to 12; it is not checked here. March 2025 at +09:00 starts at 15:00 UTC on 28
// February. Adding a month to December gives January of the next year.
std::pair<Seconds, Seconds> month_range(int y, unsigned m, UtcOffset zone) {
    year_month first{year(y), month(m)};
    auto start = sys_days(first / 1) - zone.value;
    auto end = sys_days((first + months(1)) / 1) - zone.value;
    return {floor<seconds>(start), floor<seconds>(end)};
}

}  // namespace refbackend
