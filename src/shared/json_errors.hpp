#pragma once
// Parser error texts without the excerpt of the input that nlohmann puts in them ("last read: '...'"): the
// input may be a token store or an answer carrying credentials, and these texts end up in logs.
#include <exception>
#include <string>

namespace tarnwick::json_errors {

inline std::string describe(const std::exception& e) {
    std::string text = e.what();
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (text.starts_with("[json.exception.")) {
        if (auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
    }
    constexpr std::string_view marker = "; last read: '";
    if (auto start = text.find(marker); start != std::string::npos) {
        auto tail = text.rfind("'; expected ");
        if (tail != std::string::npos && tail >= start + marker.size())
            text.erase(start, tail + 1 - start);
        else if (text.ends_with('\''))
            text.erase(start);
    }
    return text;
}

}  // namespace tarnwick::json_errors
