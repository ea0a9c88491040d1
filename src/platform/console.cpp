#include "platform/console.hpp"

#include <atomic>
#include <mutex>

namespace tarnwick::console {
namespace {
std::atomic<std::FILE*> g_stream{stdout};
std::mutex g_mutex;
}  // namespace

void set_stream(std::FILE* stream) { g_stream.store(stream); }

void write(std::string_view text) {
    std::lock_guard lock(g_mutex);
    std::FILE* out = g_stream.load();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace tarnwick::console
