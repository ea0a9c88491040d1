#pragma once
// Process-wide logging: one line per event (timestamp, level, target, message), filtered per target
// by directives such as "info" or "quorvel_lib::features::record=debug,warn".
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace tarnwick::log {

enum class Level { trace = 0, debug, info, warn, error, off };

struct Directive {
    std::string target;  // empty: applies to every target
    Level level;
};

// A parsed filter. The most specific directive (longest matching target prefix at a "::" boundary) wins.
class Filter {
public:
    // Unset, empty or any invalid directive gives the single directive "info".
    static Filter from_env_value(const std::optional<std::string>& value);
    static std::optional<Filter> parse(std::string_view directives);
    bool enabled(Level level, std::string_view target) const;

private:
    std::vector<Directive> directives_;
};

struct Settings {
    Filter filter = Filter::from_env_value(std::nullopt);
    bool colour = true;
    std::FILE* out = stdout;
};

// Colour unless NO_COLOR is set to a non-empty value.
bool colour_from_no_color(const std::optional<std::string>& no_color);

// Installs the process-wide logger; a second installation fails with "Unable to install global subscriber".
std::expected<void, std::string> install(const Settings& settings);

bool enabled(Level level, std::string_view target);
// Writes one line; the message's control characters are escaped (escape_controls), so that no call site
// has to remember that its text came from outside.
void write(Level level, std::string_view target, std::string_view message);

// Text from outside (a peer's error, a request's field, a path) may hold line breaks and terminal escape
// sequences; written as they are, a CR/LF starts a forged line and an ESC recolours or rewrites the
// terminal. Every control character (C0, DEL and the C1 range) becomes visible text: "\n", "\r", "\t",
// "\x1b", "\u0085". Everything else, backslashes and invalid UTF-8 included, is kept as it is.
std::string escape_controls(std::string_view text);

// Writes `text` to `out` whole, under the lock the log's lines are written under, and flushes it. The
// console's lines go to the same streams as the log's, and the log writes one coloured line in several
// pieces: under two locks, a console line could land inside a log line.
void write_beside_log(std::FILE* out, std::string_view text);

template <typename... A>
void at(Level level, std::string_view target, fmt::format_string<A...> f, A&&... args) {
    if (enabled(level, target)) write(level, target, fmt::format(f, std::forward<A>(args)...));
}
template <typename... A>
void trace(std::string_view t, fmt::format_string<A...> f, A&&... a) { at(Level::trace, t, f, std::forward<A>(a)...); }
template <typename... A>
void debug(std::string_view t, fmt::format_string<A...> f, A&&... a) { at(Level::debug, t, f, std::forward<A>(a)...); }
template <typename... A>
void info(std::string_view t, fmt::format_string<A...> f, A&&... a) { at(Level::info, t, f, std::forward<A>(a)...); }
template <typename... A>
void warn(std::string_view t, fmt::format_string<A...> f, A&&... a) { at(Level::warn, t, f, std::forward<A>(a)...); }
template <typename... A>
void error(std::string_view t, fmt::format_string<A...> f, A&&... a) { at(Level::error, t, f, std::forward<A>(a)...); }

}  // namespace tarnwick::log
