// The cost of one backend request as commands make it (a new http::Client per request) against one client
// sending all its requests over one connection, in the same run, against a local HTTPS peer. Prints both
// medians and their ratio. Not a test: nothing here fails on a number.
//   build/tarnwick-http-bench [rounds] [requests_per_round]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/http/https_client.hpp"
#include "support/tls_peer.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

constexpr const char* kCategories =
    R"({"categories":[{"id":1,"name":"開発","color":"#3366ff"},{"id":2,"name":"会議","color":"#ff9933"}]})";

double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Milliseconds per request for `n` requests; `fresh` makes a new client for each one.
double per_request_ms(const http::ClientOptions& options, const http::Request& request, int n, bool fresh) {
    auto shared = http::Client::create(options);
    if (!shared) {
        std::fprintf(stderr, "client: %s\n", shared.error().c_str());
        std::exit(1);
    }
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        auto sent = fresh ? http::Client::create(options)->send(request) : shared->send(request);
        if (!sent || sent->status != 200) {
            std::fprintf(stderr, "request failed: %s\n", sent ? "bad status" : sent.error().message.c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 200;

    test::TlsPeer peer;
    peer.reply("GET", "/desktop/categories", 200, kCategories);
    const http::ClientOptions options{"tarnwick-desktop/1.0", std::chrono::milliseconds(30000), peer.ca_file()};
    const http::Request request{http::Method::get, peer.url("/desktop/categories"), {{"Authorization", "Bearer x"}},
                                std::nullopt};

    per_request_ms(options, request, 20, true);  // warm-up: roots parsed, peer threads started
    std::vector<double> one_connection, client_per_request;
    for (int r = 0; r < rounds; ++r) {
        one_connection.push_back(per_request_ms(options, request, requests, false));
        client_per_request.push_back(per_request_ms(options, request, requests, true));
    }
    const double base = median(one_connection), app = median(client_per_request);
    std::printf("%-22s %12s %12s %8s   (median of %d rounds, %d requests each)\n", "metric", "baseline", "app", "ratio",
                rounds, requests);
    std::printf("%-22s %12.3f %12.3f %8.2f\n", "request_ms", base, app, app / base);
    return 0;
}
