#pragma once
// RFC 3339 instants as the program stores and exchanges them.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::rfc3339 {

using Instant = std::chrono::system_clock::time_point;

// UTC with "T" between date and time and the offset written "+00:00"; fractional seconds only when they are
// not zero, with 3, 6 or 9 digits (the fewest that hold the value). 2025-03-01T09:30:00.250+00:00
std::string format_utc(Instant t);
// The same with the offset written "Z": 2025-03-01T09:30:00.250Z (how records sent to the UI carry times).
std::string format_utc_z(Instant t);

// Date, then "T", "t" or a space, then the time with an optional fraction, then "Z", "z" or "+hh:mm" / "-hh:mm".
// The result is the same instant in UTC. Fraction digits beyond nanoseconds are ignored.
std::expected<Instant, std::string> parse(std::string_view text);

}  // namespace tarnwick::rfc3339
