// The extra roots of TARNWICK_EXTRA_CA_CERTS: only a regular file of bounded size is read, without blocking,
// and a file that cannot be read whole counts for nothing.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/json.hpp"
#include "shared/http/https_client.hpp"
#include "shared/http/trust_store.hpp"
#include "support/process.hpp"
#include "support/signing.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_peer.hpp"

namespace tarnwick::http {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr std::size_t kLimit = 1024 * 1024;

std::size_t builtin_count() { return trust_anchors(std::nullopt).value()->size(); }

// A PEM file of `certs`, then comment lines (which PEM readers skip) up to `size` bytes when that is larger.
void write_pem(const fs::path& file, const std::vector<fs::path>& certs, std::size_t size = 0) {
    std::string text;
    for (const auto& c : certs) text += test::slurp(c);
    while (text.size() < size) text += std::string(std::min<std::size_t>(size - text.size(), 80) - 1, '#') + "\n";
    std::ofstream(file, std::ios::binary) << text;
}

struct ExtraFileCase {
    const char* name;
    // Makes what the setting names in `dir` from the peer's CA file; returns the path to name.
    std::function<fs::path(const fs::path& dir, const fs::path& ca)> make;
    std::optional<std::string> error;  // after "TARNWICK_EXTRA_CA_CERTS <path>: "; none: the CA is added
    friend void PrintTo(const ExtraFileCase& c, std::ostream* os) { *os << c.name; }
};

class ExtraFileTest : public testing::TestWithParam<ExtraFileCase> {
protected:
    test::TempDir dir;
    test::Identity identity;
};

TEST_P(ExtraFileTest, IsReadOnlyWhenItIsABoundedRegularFile) {
    const auto& c = GetParam();
    const fs::path named = c.make(dir.path(), identity.files.ca_cert);
    auto anchors = trust_anchors(named);
    if (c.error) {
        ASSERT_FALSE(anchors) << "accepted";
        EXPECT_EQ(anchors.error(), "TARNWICK_EXTRA_CA_CERTS " + named.string() + ": " + *c.error);
    } else {
        ASSERT_TRUE(anchors) << anchors.error();
        EXPECT_EQ((*anchors)->size(), builtin_count() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExtraFileTest,
    testing::Values(
        ExtraFileCase{"a_pem_file",
                      [](const fs::path& d, const fs::path& ca) {
                          write_pem(d / "roots.pem", {ca});
                          return d / "roots.pem";
                      },
                      std::nullopt},
        ExtraFileCase{"a_pem_file_at_the_limit",
                      [](const fs::path& d, const fs::path& ca) {
                          write_pem(d / "roots.pem", {ca}, kLimit);
                          return d / "roots.pem";
                      },
                      std::nullopt},
        // A setting may well name a link (the system's certificate directories are full of them).
        ExtraFileCase{"a_symbolic_link_to_a_pem_file",
                      [](const fs::path& d, const fs::path& ca) {
                          fs::create_directory(d / "real");
                          write_pem(d / "real" / "roots.pem", {ca});
                          fs::create_symlink("real/roots.pem", d / "link.pem");
                          return d / "link.pem";
                      },
                      std::nullopt},
        ExtraFileCase{"one_byte_over_the_limit",
                      [](const fs::path& d, const fs::path& ca) {
                          write_pem(d / "roots.pem", {ca}, kLimit + 1);
                          return d / "roots.pem";
                      },
                      "the file is larger than 1048576 bytes"},
        // Nobody writes to it: opening it to read would wait for a writer for good.
        ExtraFileCase{"a_fifo",
                      [](const fs::path& d, const fs::path&) {
                          EXPECT_EQ(::mkfifo((d / "roots.pem").c_str(), 0600), 0);
                          return d / "roots.pem";
                      },
                      "the file is not a regular file"},
        // Endless: read to its end, it would fill the memory.
        ExtraFileCase{"dev_zero", [](const fs::path&, const fs::path&) { return fs::path("/dev/zero"); },
                      "the file is not a regular file"},
        ExtraFileCase{"a_link_to_dev_zero",
                      [](const fs::path& d, const fs::path&) {
                          fs::create_symlink("/dev/zero", d / "roots.pem");
                          return d / "roots.pem";
                      },
                      "the file is not a regular file"},
        ExtraFileCase{"a_directory", [](const fs::path& d, const fs::path&) { return d; },
                      "the file is not a regular file"},
        ExtraFileCase{"missing", [](const fs::path& d, const fs::path&) { return d / "none.pem"; },
                      "No such file or directory"},
        ExtraFileCase{"no_certificate_in_it",
                      [](const fs::path& d, const fs::path&) {
                          std::ofstream(d / "roots.pem") << "not a certificate\n";
                          return d / "roots.pem";
                      },
                      "no PEM certificate found"}),
    [](const auto& p) { return std::string(p.param.name); });

// A read that fails half-way through the file, in the real program: the certificates before the failure are
// not kept as if they were the whole list, and the failure is the answer, naming the file.
TEST(ExtraFileReadError, RefusesTheWholeFile) {
    test::TempDir home;
    test::TlsPeer peer;
    test::Identity other;
    const fs::path roots = home.path() / "roots.pem";
    write_pem(roots, {peer.ca_file(), other.files.ca_cert});
    const auto first = test::slurp(peer.ca_file()).size();

    auto run = [&](bool failing) {
        std::map<std::string, std::optional<std::string>> env = {
            {"HOME", home.path().string()},
            {"TARNWICK_EXTRA_CA_CERTS", roots.string()},
            {"TARNWICK_PROBE_URLS", peer.base_url()}};
        if (failing) {
            env["LD_PRELOAD"] = test::build_path("libfail_read.so").string();
            env["FAIL_READ_PATH"] = fs::canonical(roots).string();
            env["FAIL_READ_AFTER"] = std::to_string(first);  // the first certificate arrives whole
        }
        auto result = test::run_process(test::build_path("tarnwick-bridge"),
                                        {.env = env, .input = R"({"id":1,"cmd":"check_network_connectivity","args":{}})"
                                                              "\n"});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        return Json::parse(result.out);
    };

    peer.reply("HEAD", "/", 200, "");
    // Read whole, the file lets the probe reach the peer.
    EXPECT_EQ(run(false)["ok"]["successful_connections"], 1) << "the fixture itself is wrong";
    auto failed = run(true);
    EXPECT_FALSE(failed.contains("ok")) << failed.dump();
    EXPECT_EQ(failed["error"], "HTTPクライアントの作成に失敗: TARNWICK_EXTRA_CA_CERTS " + roots.string() +
                                   ": Input/output error");
}

}  // namespace
}  // namespace tarnwick::http
