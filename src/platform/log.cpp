/*
 * Turns directive text into a filter and writes accepted events as single lines through one
 * process-wide spdlog logger. install publishes the filter and logger together through an atomic
 * pointer, and until then enabled answers false and write does nothing. The templates in the
 * header ask enabled first and format only for an accepted event; write itself does not filter, it
 * escapes the message and hands it to the logger. The sink and write_beside_log share one mutex,
 * which keeps log lines and console lines whole.
 */
#include "platform/log.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
// The sink's definitions, for the sink below with a lock of our own (the compiled library holds them only
// for spdlog's own locks).
#include <spdlog/sinks/ansicolor_sink-inl.h>
#include <spdlog/spdlog.h>

namespace tarnwick::log {
namespace {

// Letter case is ignored but the name must match in full: "WARN" is a level, "warning" is not.
std::optional<Level> parse_level(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "trace") return Level::trace;
    if (lower == "debug") return Level::debug;
    if (lower == "info") return Level::info;
    if (lower == "warn") return Level::warn;
    if (lower == "error") return Level::error;
    if (lower == "off") return Level::off;
    return std::nullopt;
}

// Blanks and "=" are outside the accepted set, so "my app=debug" makes the whole filter invalid.
bool valid_target(std::string_view t) {
    return !t.empty() && std::ranges::all_of(t, [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
    });
}

// The casts matter: std::isspace is undefined for a negative char, which bytes above 0x7F can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The target matches the directive when equal or when the directive names one of its parent modules.
bool target_matches(std::string_view directive, std::string_view target) {
    if (directive.empty()) return true;
    if (!target.starts_with(directive)) return false;
    // The "::" check keeps a directive from matching half a name: "app::net" covers
    // "app::net::tls" but not "app::network".
    return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

spdlog::level::level_enum to_spdlog(Level l) {
    switch (l) {
        case Level::trace: return spdlog::level::trace;
        case Level::debug: return spdlog::level::debug;
        case Level::info: return spdlog::level::info;
        case Level::warn: return spdlog::level::warn;
        case Level::error: return spdlog::level::err;
        case Level::off: return spdlog::level::off;
    }
    // Reached only by a value outside the enumerators.
    return spdlog::level::info;
}

// Upper-case, fixed-width level names ("ERROR", " WARN", " INFO", "DEBUG", "TRACE").
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        // Indexed by spdlog's own level number, which has critical between err and off; that is
        // why "ERROR" stands twice.
        static constexpr std::string_view names[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR", "ERROR", "  OFF"};
        auto name = names[static_cast<size_t>(msg.level)];
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

// The one lock of the program's text streams: the log's sink takes it for each line (written in up to
// five pieces: text, colour, level, reset, text), and console lines are written under it (write_beside_log).
struct StreamLock {
    using mutex_t = std::mutex;
    // The sink takes its lock type as a template parameter and expects this shape, mutex_t and a
    // static mutex(). The function-local static is created on first use, even when that comes from
    // another file's static initialiser.
    static mutex_t& mutex() {
        static mutex_t lock;
        return lock;
    }
};

// Not changed after install publishes it, so readers use it without a lock.
struct State {
    Filter filter = Filter::from_env_value(std::nullopt);
    std::shared_ptr<spdlog::logger> logger;
};
std::atomic<State*> g_state{nullptr};
// Makes install's check for an existing state and its store one step; otherwise two threads could
// both find none and both install.
std::mutex g_install_mutex;

}  // namespace

std::optional<Filter> Filter::parse(std::string_view directives) {
    Filter f;
    size_t pos = 0;
    // The bound is <= so that text ending in a comma gets one more, empty item, which ends the
    // loop. For "info," the second round starts at pos 5, equal to the size. Empty items between
    // commas are skipped.
    while (pos <= directives.size()) {
        size_t comma = directives.find(',', pos);
        if (comma == std::string_view::npos) comma = directives.size();
        auto item = trim(directives.substr(pos, comma - pos));
        pos = comma + 1;
        if (item.empty()) {
            if (comma == directives.size()) break;
            continue;
        }
        // Split at the first "=": in "a=b=debug" the level text is "b=debug", which is no level,
        // and the whole parse fails.
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            auto level = parse_level(item);
            if (!level) return std::nullopt;
            f.directives_.push_back({"", *level});
        } else {
            auto target = trim(item.substr(0, eq));
            auto level = parse_level(trim(item.substr(eq + 1)));
            if (!valid_target(target) || !level) return std::nullopt;
            f.directives_.push_back({std::string(target), *level});
        }
    }
    // Text of only blanks and commas counts as no filter, and from_env_value then falls back to
    // info.
    if (f.directives_.empty()) return std::nullopt;
    return f;
}

Filter Filter::from_env_value(const std::optional<std::string>& value) {
    if (value) {
        if (auto f = parse(*value)) return *f;
    }
    Filter f;
    f.directives_.push_back({"", Level::info});
    return f;
}

bool Filter::enabled(Level level, std::string_view target) const {
    // Without a directive for the target, nothing is shown (as with a filter of only targeted directives).
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // Longest target wins whatever the order: with "net=debug,warn", target "net::http" gets
        // debug and "ui" gets warn. On equal length >= lets the later directive win, so
        // "info,debug" means debug.
        if (target_matches(d.target, target) && (!best || d.target.size() >= best->target.size())) best = &d;
    }
    // The off test is needed because off is the highest level: an event passed with Level::off
    // would otherwise satisfy the comparison. With warn (3) chosen, info (2) is dropped and error
    // (4) shown.
    return best && best->level != Level::off && level >= best->level;
}

bool colour_from_no_color(const std::optional<std::string>& no_color) {
    return !no_color || no_color->empty();
}

std::expected<void, std::string> install(const Settings& settings) {
    std::lock_guard lock(g_install_mutex);
    if (g_state.load()) return std::unexpected(std::string("Unable to install global subscriber"));
    auto sink = std::make_shared<spdlog::sinks::ansicolor_sink<StreamLock>>(
        settings.out, settings.colour ? spdlog::color_mode::always : spdlog::color_mode::never);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag is registered before the pattern is set, because set_pattern looks up custom flags
    // while it compiles the pattern. "%^" and "%$" bound the coloured part, here the level alone.
    // The literal Z is right only because the formatter works in UTC.
    formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
    sink->set_formatter(std::move(formatter));
    auto logger = std::make_shared<spdlog::logger>("tarnwick", std::move(sink));
    // The logger lets every level through, leaving the decision to Filter; flushing from trace up
    // means each line is flushed as it is written.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    // Leaked on purpose: the logger lives for the whole process and may be used during static destruction.
    g_state.store(new State{settings.filter, std::move(logger)});
    return {};
}

bool enabled(Level level, std::string_view target) {
    // Acquire pairs with the store in install, so a thread that sees the pointer also sees the
    // finished State behind it.
    auto* s = g_state.load(std::memory_order_acquire);
    return s && s->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    auto* s = g_state.load(std::memory_order_acquire);
    if (!s) return;
    // The message is passed as an argument, not as the format string, so braces in it are printed
    // as they stand.
    s->logger->log(to_spdlog(level), "{}: {}", target, escape_controls(message));
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F, encoded as 0xC2 0x80..0x9F.
        if (byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
            continue;
        }
        if (byte >= 0x20 && byte != 0x7F) {
            out += text[i];
            continue;
        }
        switch (byte) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += fmt::format("\\x{:02x}", byte); break;
        }
    }
    return out;
}

void write_beside_log(std::FILE* out, std::string_view text) {
    // The mutex is not recursive, so this must not be called by a thread that already holds it.
    std::lock_guard lock(StreamLock::mutex());
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace tarnwick::log
