// The whole update as the program does it: a copy of a program in a temporary directory checks a local
// update service, installs the signed new release over itself and execs it, which reports its version.
#include <gtest/gtest.h>

#include <fstream>

#include "support/signing.hpp"
#include "platform/json.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(UpdateRestart, TheInstalledReleaseIsWhatRunsAfterTheRestart) {
    test::TempDir dir;
    test::SigningKey key;
    test::TlsPeer peer;
    const fs::path installed = dir.path() / "tarnwick";
    fs::copy_file(test::build_path("update_probe"), installed);
    const std::string next = test::slurp(test::build_path("update_next_version"));
    peer.reply("GET", "/update/check", 200,
               Json{{"version", "9.9.9"},
                    {"pub_date", "2025-01-01T00:00:00Z"},
                    {"platforms", {{"linux-x86_64", {{"url", peer.url("/tarnwick-9.9.9")}, {"signature", key.signature(next, "tarnwick-9.9.9-linux-x86_64")}}}}}}
                   .dump());
    peer.reply("GET", "/tarnwick-9.9.9", 200, next, "application/octet-stream");
    auto result = test::run_process(
        installed, {.args = {peer.url("/update/check?target={{target}}&arch={{arch}}&current_version={{current_version}}"),
                             key.public_key(), peer.ca_file().string()}});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("probe running version 0.1.19"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("アップデートがインストールされました。アプリを再起動します..."), std::string::npos) << result.out;
    // The same path, started again with the same three arguments, is now the new release.
    EXPECT_TRUE(result.out.ends_with("tarnwick 9.9.9 started with 3 arguments\n")) << result.out;
    EXPECT_EQ(result.out.find("probe still running"), std::string::npos);
    EXPECT_EQ(test::slurp(installed), next);
    EXPECT_TRUE(peer.requests().front().target.starts_with("/update/check?target=linux&arch=")) << peer.requests().front().target;
}

}  // namespace
}  // namespace tarnwick
