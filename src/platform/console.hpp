#pragma once
// Console prints: the emoji-prefixed progress lines some modules write besides the log. They go to
// standard output in the app and to standard error in the stdio host, whose standard output is protocol only.
// Each text is written whole, under the log's lock (log::write_beside_log), with its control characters
// escaped but for a final line break.
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

namespace tarnwick::console {

void set_stream(std::FILE* stream);
void write(std::string_view text);
// The error console: always standard error.
void write_error(std::string_view text);

template <typename... A>
void print(fmt::format_string<A...> f, A&&... args) {
    write(fmt::format(f, std::forward<A>(args)...));
}

template <typename... A>
void eprint(fmt::format_string<A...> f, A&&... args) {
    write_error(fmt::format(f, std::forward<A>(args)...));
}

}  // namespace tarnwick::console
