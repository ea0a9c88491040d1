#include "platform/console.hpp"

#include <atomic>

#include "platform/log.hpp"

namespace tarnwick::console {
namespace {
std::atomic<std::FILE*> g_stream{stdout};

// A console line carries outside text too (a key name, a server's message, a caller's error details): its
// control characters are escaped as the log's are, all but the line break that ends it.
void write_to(std::FILE* out, std::string_view text) {
    const bool ends_line = text.ends_with('\n');
    if (ends_line) text.remove_suffix(1);
    std::string line = log::escape_controls(text);
    if (ends_line) line += '\n';
    log::write_beside_log(out, line);
}
}  // namespace

void set_stream(std::FILE* stream) { g_stream.store(stream); }

void write(std::string_view text) { write_to(g_stream.load(), text); }
void write_error(std::string_view text) { write_to(stderr, text); }

}  // namespace tarnwick::console
