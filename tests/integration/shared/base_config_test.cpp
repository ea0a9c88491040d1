// The process-wide base configuration, in a child process: ".env" lookup upwards from the working directory,
// exported variables winning, the empty text kept, and one reading per process.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::api {
namespace {

struct ProbeCase {
    const char* name;
    const char* dotenv_dir;  // relative to the root; nullptr: no ".env"
    const char* dotenv;
    std::optional<std::string> exported_auth;
    std::optional<std::string> exported_record;
    const char* auth;
    const char* record;
    const char* record_client;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
    // raw bytes of the struct.
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

// Expected when neither the environment nor a ".env" supplies a URL, including when a malformed
// line cuts the file short before the key.
constexpr const char* kAuthDefault = "https://tarnwick-desktop-auth-api-production.brovane.workers.dev";
constexpr const char* kRecordDefault = "https://tarnwick-desktop-record-api-prod-v01.brovane.workers.dev";

class BaseConfigProbeTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(BaseConfigProbeTest, ReadsTheEnvironmentOnceAfterLoadingDotenv) {
    const auto& c = GetParam();
    test::TempDir root;
    auto cwd = root.path() / "work" / "app";
    std::filesystem::create_directories(cwd);
    if (c.dotenv_dir) std::ofstream(root.path() / c.dotenv_dir / ".env") << c.dotenv;

    test::ProcessOptions options;
    options.cwd = cwd;
    options.env["AUTH_API_URL"] = c.exported_auth;
    options.env["RECORD_API_URL"] = c.exported_record;
    auto run = test::run_process(test::build_path("base_config_probe"), options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto seen = nlohmann::json::parse(run.out);
    EXPECT_EQ(seen["auth"], c.auth);
    EXPECT_EQ(seen["record"], c.record);
    EXPECT_EQ(seen["stable"], true);
    EXPECT_EQ(seen["record_client"], c.record_client);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseConfigProbeTest,
    testing::Values(
        ProbeCase{"defaults_without_dotenv", nullptr, "", std::nullopt, std::nullopt, kAuthDefault, kRecordDefault, "ok"},
        ProbeCase{"dotenv_in_a_parent_and_an_exported_variable_winning", "work",
                  "AUTH_API_URL=https://auth.dotenv.example\nRECORD_API_URL=https://record.dotenv.example\n", std::nullopt,
                  "https://record.exported.example", "https://auth.dotenv.example", "https://record.exported.example", "ok"},
        ProbeCase{"record_url_exported_empty", "work/app", "RECORD_API_URL=https://record.dotenv.example\n", std::nullopt,
                  "", kAuthDefault, "", "APIサーバーのURLはHTTPS必須です"},
        ProbeCase{"plain_http_from_dotenv", "work/app", "export RECORD_API_URL=\"http://record.example\"\n", std::nullopt,
                  std::nullopt, kAuthDefault, "http://record.example", "APIサーバーのURLはHTTPS必須です"},
        ProbeCase{"nothing_after_a_malformed_line", "",
                  "AUTH_API_URL=https://auth.dotenv.example\nthis line is no pair\nRECORD_API_URL=https://record.dotenv.example\n",
                  std::nullopt, std::nullopt, "https://auth.dotenv.example", kRecordDefault, "ok"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::api
