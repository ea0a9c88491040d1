/*
 * Checks which links may be handed to another program and which command line is built for them.
 */
#include <gtest/gtest.h>

#include "platform/opener.hpp"

namespace tarnwick::platform {
namespace {

TEST(Opener, OnlyWebMailAndPhoneLinksLeaveTheProgram) {
    for (auto url : {"http://a.example", "HTTPS://a.example/x", "mailto:a@b.example", "tel:+8112345"})
        EXPECT_TRUE(is_external_scheme(url)) << url;
    // "http:" has an accepted scheme but nothing after it, and is still refused.
    for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "tarnwick://localhost/", "ftp://x", "", "http:"})
        EXPECT_FALSE(is_external_scheme(url)) << url;
}

TEST(Opener, CommandFromBrowserOrDesktopDefault) {
    // The space and the semicolon show that the URL stays one argument, whatever it contains.
    const std::string url = "https://a.example/?q=1;rm -rf /";
    MapEnv env;
    EXPECT_EQ(opener_command(env, url), (std::vector<std::string>{"xdg-open", url}));
    env.set("BROWSER", "");
    EXPECT_EQ(opener_command(env, url), (std::vector<std::string>{"xdg-open", url}));
    env.set("BROWSER", "firefox --new-tab");
    EXPECT_EQ(opener_command(env, url), (std::vector<std::string>{"firefox", "--new-tab", url}));
    // The value is a colon-separated list whose first entry is used, and %s marks where the URL
    // goes, so it is not appended again.
    env.set("BROWSER", "w3m %s -X:lynx");
    EXPECT_EQ(opener_command(env, url), (std::vector<std::string>{"w3m", url, "-X"}));
}

TEST(Opener, RefusesOtherSchemes) {
    MapEnv env;
    env.set("BROWSER", "/bin/true");
    EXPECT_FALSE(open_url(env, "file:///etc/passwd"));
    EXPECT_TRUE(open_url(env, "https://a.example"));
}

}  // namespace
}  // namespace tarnwick::platform
