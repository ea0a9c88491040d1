// tarnwick-reference-backend --data DIR [--port P] [--account EMAIL]... [--utc-offset +09:00] [--jwt-ttl SECONDS]
//                            [--enable-faults]
//
// Serves the authentication API, the record API and Google's endpoints over HTTPS on 127.0.0.1 and prints
// one KEY=VALUE line each for the URLs a client needs, then READY=1. Logs go to standard error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "backend.hpp"
#include "crypto.hpp"
#include "pki.hpp"

namespace fs = std::filesystem;
using namespace refbackend;

namespace {

constexpr const char* kUsage =
    "usage: tarnwick-reference-backend --data DIR [--port P] [--account EMAIL]... [--utc-offset +HH:MM] "
    "[--jwt-ttl SECONDS] [--enable-faults]\n"
    "  --account EMAIL  the sign-in page may sign in as EMAIL too (demo@example.com always); repeatable\n"
    "environment: TARNWICK_BACKEND_JWT_SECRET (HS256 key, at least 32 characters; else one is kept in DIR),\n"
    "             TARNWICK_BACKEND_UTC_OFFSET (time zone of record stamps, default +09:00)\n";

[[noreturn]] void usage_error(const std::string& message) {
    std::cerr << "tarnwick-reference-backend: " << message << "\n" << kUsage;
    std::exit(2);
}

std::int64_t parse_integer(const std::string& flag, const std::string& text, std::int64_t min, std::int64_t max) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < min || v > max)
        usage_error(flag + " wants a number from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

Options parse_options(int argc, char** argv) {
    Options o;
    if (const char* zone = std::getenv("TARNWICK_BACKEND_UTC_OFFSET"); zone && *zone) {
        auto parsed = UtcOffset::parse(zone);
        if (!parsed) usage_error("TARNWICK_BACKEND_UTC_OFFSET must look like +09:00");
        o.zone = *parsed;
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data") o.data_dir = value();
        else if (arg == "--port") o.port = static_cast<int>(parse_integer(arg, value(), 0, 65535));
        else if (arg == "--jwt-ttl") o.jwt_ttl_seconds = parse_integer(arg, value(), 1, 10 * 365 * 86400LL);
        else if (arg == "--utc-offset") {
            auto parsed = UtcOffset::parse(value());
            if (!parsed) usage_error("--utc-offset must look like +09:00");
            o.zone = *parsed;
        } else if (arg == "--account") {
            auto email = value();
            if (!plausible_email(email)) usage_error("--account wants an e-mail address");
            o.accounts.push_back(email);
        } else if (arg == "--enable-faults") o.enable_test_routes = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else usage_error("unknown argument " + arg);
    }
    if (o.data_dir.empty()) usage_error("--data is required");
    return o;
}

// The HS256 key: from the environment, else a random one made once and kept in the data directory,
// readable by the owner only. There is no built-in key.
std::string jwt_secret(const fs::path& dir) {
    if (const char* env = std::getenv("TARNWICK_BACKEND_JWT_SECRET"); env && *env) {
        if (std::string(env).size() < 32) usage_error("TARNWICK_BACKEND_JWT_SECRET must have at least 32 characters");
        return env;
    }
    auto file = dir / "jwt-secret";
    std::ifstream in(file);
    if (std::string secret; in && std::getline(in, secret) && secret.size() >= 32) return secret;
    if (in) throw std::runtime_error(file.string() + " holds no usable key; remove it to make a new one");

    auto secret = hex(random_bytes(32));
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + file.string());
    auto line = secret + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + file.string());
    return secret;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    umask(077);  // the database, its journal and the keys are the owner's alone
    auto logger = spdlog::stderr_color_mt("reference-backend");
    spdlog::set_default_logger(logger);
    if (const char* nc = std::getenv("NO_COLOR"); nc && *nc) spdlog::set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");

    // SIGINT and SIGTERM are taken by a waiting thread, never by a handler; a closed peer must not kill us.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        // A directory made here is the owner's alone; an existing one is left as the user set it up.
        if (fs::create_directories(options.data_dir))
            fs::permissions(options.data_dir, fs::perms::owner_all, fs::perm_options::replace);
        options.data_dir = fs::canonical(options.data_dir);
        auto identity = tarnwick::pki::ensure_server_identity(options.data_dir / "tls");
        if (!identity) throw std::runtime_error("server certificate: " + identity.error());
        auto secret = jwt_secret(options.data_dir);

        Backend backend(options, identity->server_cert, identity->server_key, secret);
        backend.bind();
        auto origin = backend.origin();
        std::printf("AUTH_API_URL=%s/auth\n", origin.c_str());
        std::printf("RECORD_API_URL=%s/record\n", origin.c_str());
        std::printf("TARNWICK_GOOGLE_TOKEN_URL=%s/google/token\n", origin.c_str());
        std::printf("TARNWICK_GOOGLE_PEOPLE_URL=%s/google/v1/people/me\n", origin.c_str());
        std::printf("TARNWICK_EXTRA_CA_CERTS=%s\n", fs::absolute(identity->ca_cert).c_str());
        std::printf("READY=1\n");
        std::fflush(stdout);
        spdlog::info("serving on {} (data in {}{})", origin, options.data_dir.string(),
                     options.enable_test_routes ? ", test routes on" : "");

        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stop_signals, &sig);
            spdlog::info("signal {}: stopping", sig);
            backend.stop();
        });
        bool served = backend.serve();
        // A listener that ended by itself leaves the waiter blocked; wake it.
        if (!served) kill(getpid(), SIGTERM);
        waiter.join();
        spdlog::info("stopped");
        return served ? 0 : 1;
    } catch (const std::exception& e) {
        spdlog::error("{}", e.what());
        return 1;
    }
}
