/*
 * Sends finished text to a settable stream or to standard error. Both paths share one mutex and
 * flush before releasing it, so prints from several threads come out whole.
 */
#include "platform/console.hpp"

#include <atomic>
#include <mutex>

namespace tarnwick::console {
namespace {
std::atomic<std::FILE*> g_stream{stdout};
std::mutex g_mutex;
}  // namespace

void set_stream(std::FILE* stream) { g_stream.store(stream); }

namespace {
void write_to(std::FILE* out, std::string_view text) {
    std::lock_guard lock(g_mutex);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}
}  // namespace

void write(std::string_view text) { write_to(g_stream.load(), text); }
void write_error(std::string_view text) { write_to(stderr, text); }

}  // namespace tarnwick::console
