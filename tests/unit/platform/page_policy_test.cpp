#include <gtest/gtest.h>

#include <string>

#include "platform/page_policy.hpp"

namespace tarnwick::platform {
namespace {

constexpr std::string_view kOrigin = "tarnwick://localhost";

TEST(PagePolicy, OnlyTheProgramsOwnOriginIsItsPage) {
    for (auto url : {"tarnwick://localhost/", "tarnwick://localhost/index.html", "tarnwick://localhost/history?x=1"})
        EXPECT_TRUE(is_app_page(url, kOrigin)) << url;
    for (auto url : {"tarnwick://localhost", "tarnwick://localhost.evil.example/", "tarnwick://localhost@evil/",
                     "tarnwick://localhost:8080/", "tarnwick://other/", "https://localhost/", "about:blank",
                     "data:text/html,<p>", "javascript:alert(1)", "", "xtarnwick://localhost/"})
        EXPECT_FALSE(is_app_page(url, kOrigin)) << url;
}

TEST(PagePolicy, NavigationsStayOpenOutsideOrAreRefused) {
    using enum Navigation;
    struct Case {
        std::string url;
        bool new_window;
        bool user_initiated;
        Navigation expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"tarnwick://localhost/history", false, false, stay},
             {"tarnwick://localhost/history", false, true, stay},
             // The program's pages never open a second window, clicked or not.
             {"tarnwick://localhost/index.html", true, true, refuse},
             {"tarnwick://localhost/index.html", true, false, refuse},
             // The main frame never leaves the program: a followed link opens in the browser instead.
             {"https://example.com/help", false, true, open_outside},
             {"https://example.com/help", true, true, open_outside},
             {"mailto:a@example.com", false, true, open_outside},
             {"tel:+81312345678", true, true, open_outside},
             // Scripted navigations and window.open calls without a gesture go nowhere.
             {"https://example.com/", false, false, refuse},
             {"https://example.com/", true, false, refuse},
             // Schemes the opener does not hand out stay refused even when clicked.
             {"javascript:alert(1)", false, true, refuse},
             {"file:///etc/passwd", true, true, refuse},
             {"data:text/html,<script>1</script>", false, true, refuse},
             {"about:blank", false, true, refuse},
             {"tarnwick://evil/", false, true, refuse},
         })
        EXPECT_EQ(decide_navigation(c.url, kOrigin, c.new_window, c.user_initiated), c.expected)
            << c.url << " new_window=" << c.new_window << " user=" << c.user_initiated;
}

}  // namespace
}  // namespace tarnwick::platform
