#pragma once
// The process logger, installed once for the test process at debug level without colour into a temporary
// file; a LogCapture sees the lines written during its life.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/log.hpp"

namespace tarnwick::test {

struct LogLine {
    std::string level;  // "DEBUG", "INFO", "WARN", "ERROR"
    std::string target;
    std::string message;
    std::string text() const { return level + " " + message; }
};

class LogCapture {
public:
    LogCapture() : start_(size_now()) {}

    std::vector<LogLine> lines() const {
        std::FILE* f = sink();
        std::fflush(f);
        // pread leaves the stream's position (where the logger appends) alone.
        std::string all;
        char buf[8192];
        for (off_t at = start_;;) {
            ssize_t n = ::pread(fileno(f), buf, sizeof buf, at);
            if (n <= 0) break;
            all.append(buf, static_cast<size_t>(n));
            at += n;
        }
        std::vector<LogLine> out;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(pos, end - pos);
            pos = end + 1;
            // "<timestamp> <LEVEL padded to 5> <target>: <message>"
            size_t sp = line.find(' ');
            if (sp == std::string::npos) continue;
            size_t lvl = line.find_first_not_of(' ', sp);
            size_t lvl_end = line.find(' ', lvl);
            size_t colon = line.find(": ", lvl_end);
            if (lvl == std::string::npos || lvl_end == std::string::npos || colon == std::string::npos) continue;
            out.push_back({line.substr(lvl, lvl_end - lvl), line.substr(lvl_end + 1, colon - lvl_end - 1),
                           line.substr(colon + 2)});
        }
        return out;
    }

    // "LEVEL message" of every line, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines()) out.push_back(l.text());
        return out;
    }

private:
    static std::FILE* sink() {
        static std::FILE* file = [] {
            std::FILE* f = std::tmpfile();
            log::Settings settings;
            settings.filter = log::Filter::from_env_value("debug");
            settings.colour = false;
            settings.out = f;
            (void)log::install(settings);
            return f;
        }();
        return file;
    }
    static long size_now() {
        std::FILE* f = sink();
        std::fflush(f);
        struct stat st {};
        ::fstat(fileno(f), &st);
        return static_cast<long>(st.st_size);
    }

    long start_;
};

}  // namespace tarnwick::test
