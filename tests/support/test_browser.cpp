// tarnwick-test-browser [continue|cancel] URL: what a person does in the browser during sign-in, for tests
// that set BROWSER to it. Opens the reference backend's sign-in page (plain http on 127.0.0.1), presses
// "Continue" or "Cancel", and follows the redirect to the app's loopback server. Exits 0 when every step
// answered; the outcome itself is the app's to report.
//
// With TARNWICK_TEST_BROWSER_TRAIL set to a file, the address it is sent back to (which carries the
// authorization code) is appended to that file as a line, so a test knows the code the app received.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <httplib.h>

namespace {

// "http://127.0.0.1:P/path?q" -> {"http://127.0.0.1:P", "/path?q"}
std::pair<std::string, std::string> split_url(const std::string& url) {
    auto path_at = url.find('/', url.find("://") + 3);
    if (path_at == std::string::npos) return {url, "/"};
    return {url.substr(0, path_at), url.substr(path_at)};
}

std::string query_param(const std::string& url, const std::string& name) {
    httplib::Params params;
    auto q = url.find('?');
    if (q != std::string::npos) httplib::detail::parse_query_text(url.substr(q + 1), params);
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarnwick-test-browser [continue|cancel] URL\n");
        return 2;
    }
    const std::string decision = argc >= 3 ? argv[1] : "continue";
    const std::string url = argv[argc - 1];
    auto [origin, target] = split_url(url);
    httplib::Client site(origin);
    auto page = site.Get(target);
    if (!page || page->status != 200 || page->body.find("continue") == std::string::npos) {
        std::fprintf(stderr, "test browser: no sign-in page at %s\n", origin.c_str());
        return 1;
    }
    httplib::Params form{{"state", query_param(url, "state")},
                         {"name", "テスト利用者"},
                         {"email", "tester@example.com"},
                         {"decision", decision}};
    auto decided = site.Post("/google/signin", form);
    if (!decided || decided->status != 302) {
        std::fprintf(stderr, "test browser: the sign-in form did not redirect\n");
        return 1;
    }
    const std::string location = decided->get_header_value("Location");
    if (const char* trail = std::getenv("TARNWICK_TEST_BROWSER_TRAIL"); trail && *trail)
        std::ofstream(trail, std::ios::app) << location << '\n';
    auto [app, callback] = split_url(location);
    httplib::Client loopback(app);
    auto landed = loopback.Get(callback);
    if (!landed) {
        std::fprintf(stderr, "test browser: the app's loopback server did not answer\n");
        return 1;
    }
    std::printf("%d\n", landed->status);
    return 0;
}
