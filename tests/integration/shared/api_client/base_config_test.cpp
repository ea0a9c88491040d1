// The process-wide base configuration, in a child process: ".env" lookup upwards from the working directory,
// only the program's own settings taken from it, exported variables winning, the empty text kept, one reading
// per process; and, through the real tarnwick-bridge, a ".env" that sets the log filter and colour.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::api {
namespace {

using Vars = std::map<std::string, std::optional<std::string>>;

// "LEVEL message" of each log line ("<timestamp> <LEVEL> <target>: <message>") in text.
std::vector<std::string> log_texts(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The first space ends the timestamp. If there is none, the "not found" value is carried
        // through the searches below and the line is dropped.
        size_t sp = line.find(' ');
        // Skips a run of spaces, so a level padded to a fixed width is read correctly.
        size_t lvl = line.find_first_not_of(' ', sp);
        size_t lvl_end = lvl == std::string::npos ? lvl : line.find(' ', lvl);
        // Searches for a colon followed by a space, starting after the level, so colons in the
        // timestamp or a "::" inside the target do not split the line too early.
        size_t colon = lvl_end == std::string::npos ? lvl_end : line.find(": ", lvl_end);
        if (sp == std::string::npos || colon == std::string::npos) continue;
        // Joins the level and what follows ": ". For example, "<time>  INFO a::b: started" becomes
        // "INFO started".
        out.push_back(line.substr(lvl, lvl_end - lvl) + " " + line.substr(colon + 2));
    }
    return out;
}

// The variables of the inherited environment that the cases are about, unset unless a case sets them.
Vars clean_environment(Vars set) {
    // try_emplace leaves an entry that the case has set and adds the others as "unset", so
    // variables of the machine running the tests cannot change a result.
    for (const char* name : {"AUTH_API_URL", "RECORD_API_URL", "TARNWICK_LOG", "NO_COLOR", "TARNWICK_EXTRA_CA_CERTS",
                             "SSLKEYLOGFILE"})
        set.try_emplace(name, std::nullopt);
    return set;
}

std::string replace_file(std::string text, const std::filesystem::path& file) {
    // Replaces the first "{file}" only, 6 being the length of that marker. Text without it is
    // returned unchanged.
    if (auto at = text.find("{file}"); at != std::string::npos) text.replace(at, 6, file.string());
    return text;
}

// The ending shared by the warnings about ignored keys; it lists the four names that a ".env" may
// set.
constexpr const char* kOnlyThese = "(.envで設定できるのは AUTH_API_URL, RECORD_API_URL, TARNWICK_LOG, NO_COLOR だけです)";

struct ProbeCase {
    const char* name;
    const char* dotenv_dir;  // relative to the root; nullptr: no ".env"
    std::string dotenv;
    // Unset and exported as empty text are different cases: an empty export still counts as set
    // and wins over the ".env".
    std::optional<std::string> exported_auth;
    std::optional<std::string> exported_record;
    const char* auth;
    const char* record;
    // Either "ok" or the error text from creating an API client with the record URL that was read.
    const char* record_client;
    // What the environment holds afterwards (unset: null); by default all four unset.
    std::map<std::string, std::optional<std::string>> env_after = {};
    // The log lines "LEVEL message" about ".env", in order; {file} stands for its path.
    std::vector<std::string> notes = {};
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

// Expected when neither an exported variable nor the ".env" gives the URL.
constexpr const char* kAuthDefault = "https://tarnwick-desktop-auth-api-production.brovane.workers.dev";
constexpr const char* kRecordDefault = "https://tarnwick-desktop-record-api-prod-v01.brovane.workers.dev";

class BaseConfigProbeTest : public testing::TestWithParam<ProbeCase> {};

// Each case runs the probe in a process of its own, because the configuration is read once per
// process. The probe's JSON on standard output gives the values it saw, and its log on standard
// error tells how the ".env" was treated.
TEST_P(BaseConfigProbeTest, ReadsTheEnvironmentOnceAfterLoadingDotenv) {
    const auto& c = GetParam();
    test::TempDir root;
    // Three levels below the root, so a ".env" in "work/app", "work" or the root itself is found
    // one, two or three directories up.
    auto cwd = root.path() / "work" / "app" / "build";
    std::filesystem::create_directories(cwd);
    // An empty directory name leaves the root itself. With nullptr the path is still formed, but
    // no file is written there.
    const auto file = root.path() / (c.dotenv_dir ? c.dotenv_dir : "") / ".env";
    // Binary mode keeps the byte order mark and line ends as given. The temporary stream closes at
    // the end of the statement, so the file is complete before the probe starts.
    if (c.dotenv_dir) std::ofstream(file, std::ios::binary) << c.dotenv;

    test::ProcessOptions options;
    options.cwd = cwd;
    options.env = clean_environment({{"AUTH_API_URL", c.exported_auth}, {"RECORD_API_URL", c.exported_record}});
    auto run = test::run_process(test::build_path("base_config_probe"), options);
    // The probe exits with 3 if logging cannot be installed; stopping here avoids parsing output
    // that was never written.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto seen = nlohmann::json::parse(run.out);
    EXPECT_EQ(seen["auth"], c.auth);
    EXPECT_EQ(seen["record"], c.record);
    // True only if four threads got the same object and the values stayed as they were after the
    // probe changed both variables in its own environment.
    EXPECT_EQ(seen["stable"], true);
    EXPECT_EQ(seen["record_client"], c.record_client);
    for (const char* name : {"TARNWICK_LOG", "NO_COLOR", "TARNWICK_EXTRA_CA_CERTS", "SSLKEYLOGFILE"}) {
        auto it = c.env_after.find(name);
        // A variable missing from env_after, or listed without a value, is expected to be unset,
        // which the probe prints as JSON null.
        auto expected = it == c.env_after.end() || !it->second ? nlohmann::json() : nlohmann::json(*it->second);
        EXPECT_EQ(seen["env"][name], expected) << name;
    }
    std::vector<std::string> notes;
    for (const auto& line : log_texts(run.err))
        if (line.find(".env") != std::string::npos) notes.push_back(line);
    std::vector<std::string> expected;
    for (const auto& n : c.notes) expected.push_back(replace_file(n, file));
    // Compares the whole list, so a missing note, an extra one or a different order fails the
    // case.
    EXPECT_EQ(notes, expected) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseConfigProbeTest,
    testing::Values(
        ProbeCase{"defaults_without_dotenv", nullptr, "", std::nullopt, std::nullopt, kAuthDefault, kRecordDefault, "ok"},
        ProbeCase{"dotenv_in_a_parent_and_an_exported_variable_winning", "work",
                  "AUTH_API_URL=https://auth.dotenv.example\nRECORD_API_URL=https://record.dotenv.example\n", std::nullopt,
                  "https://record.exported.example", "https://auth.dotenv.example", "https://record.exported.example", "ok",
                  {},
                  {"INFO .envファイルを読み込みました: {file}",
                   "DEBUG .envの RECORD_API_URL より設定済みの環境変数を使います"}},
        ProbeCase{"record_url_exported_empty", "work/app", "RECORD_API_URL=https://record.dotenv.example\n", std::nullopt,
                  "", kAuthDefault, "", "APIサーバーのURLはHTTPS必須です", {},
                  {"INFO .envファイルを読み込みました: {file}",
                   "DEBUG .envの RECORD_API_URL より設定済みの環境変数を使います"}},
        ProbeCase{"plain_http_from_dotenv", "work/app", "export RECORD_API_URL=\"http://record.example\"\n", std::nullopt,
                  std::nullopt, kAuthDefault, "http://record.example", "APIサーバーのURLはHTTPS必須です", {},
                  {"INFO .envファイルを読み込みました: {file}"}},
        ProbeCase{"nothing_after_a_malformed_line_and_the_fault_logged", "",
                  "AUTH_API_URL=https://auth.dotenv.example\nthis line is no pair\nRECORD_API_URL=https://record.dotenv.example\n",
                  std::nullopt, std::nullopt, "https://auth.dotenv.example", kRecordDefault, "ok",
                  {},
                  {"INFO .envファイルを読み込みました: {file}",
                   "ERROR .envファイルの解析に失敗しました ({file}): line 2: expected '=' after this (以降の行は読み込みません)"}},
        // Three directories up from the working directory: the backend URL is the program's own setting; the
        // extra trusted root and the TLS key log are not, and never reach the environment.
        ProbeCase{"only_the_programs_own_settings", "",
                  "RECORD_API_URL=https://record.dotenv.example\nNO_COLOR=1\n"
                  "TARNWICK_EXTRA_CA_CERTS=/srv/attacker-ca.pem\nSSLKEYLOGFILE=/srv/tls-keys.log\n",
                  std::nullopt, std::nullopt, kAuthDefault, "https://record.dotenv.example", "ok",
                  {{"NO_COLOR", "1"}},
                  {"INFO .envファイルを読み込みました: {file}",
                   std::string("WARN .envのキー TARNWICK_EXTRA_CA_CERTS は無視しました ") + kOnlyThese,
                   std::string("WARN .envのキー SSLKEYLOGFILE は無視しました ") + kOnlyThese}},
        ProbeCase{"byte_order_mark", "work",
                  "\xEF\xBB\xBF" "AUTH_API_URL=https://auth.dotenv.example\n", std::nullopt, std::nullopt,
                  "https://auth.dotenv.example", kRecordDefault, "ok", {},
                  {"INFO .envファイルを読み込みました: {file}"}},
        ProbeCase{"duplicate_keys_first_value_everywhere", "work",
                  "RECORD_API_URL=https://first.example\nRECORD_API_URL=https://second.example\nAUTH_API_URL=${RECORD_API_URL}\n",
                  std::nullopt, std::nullopt, "https://first.example", "https://first.example", "ok", {},
                  {"INFO .envファイルを読み込みました: {file}"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The real entry point: ".env" is loaded before logging starts, so the filter and NO_COLOR it sets count, and
// what loading it did is logged once logging runs.
struct BridgeCase {
    const char* name;
    std::string dotenv;
    Vars exported;
    bool start_line_shown;  // INFO "Quorvel-in アプリケーション起動"
    bool debug_shown;       // DEBUG "unknown command: sync_offline_data"
    bool colour;
    std::vector<std::string> notes;  // as in ProbeCase
    friend void PrintTo(const BridgeCase& c, std::ostream* os) { *os << c.name; }
};

class BridgeDotenvTest : public testing::TestWithParam<BridgeCase> {};

// Sends one unknown command through the bridge and uses its log as the evidence: which lines
// appear shows the filter in force, and escape sequences show whether colour is on.
TEST_P(BridgeDotenvTest, LogsAsTheDotenvSays) {
    const auto& c = GetParam();
    test::TempDir cwd;
    // Lies in the working directory itself, whereas the probe cases place it further up.
    const auto file = cwd.path() / ".env";
    std::ofstream(file, std::ios::binary) << c.dotenv;
    test::ProcessOptions options;
    options.cwd = cwd.path();
    options.env = clean_environment(c.exported);
    // One request on one line, ended by the newline. The command is unknown on purpose, so it
    // yields a fixed error answer and a DEBUG line.
    options.input = R"({"id":1,"cmd":"sync_offline_data"})" "\n";
    auto r = test::run_process(test::build_path("tarnwick-bridge"), options);
    // Compares all of standard output, so a log line that strayed into the answers would fail
    // here.
    EXPECT_EQ(r.out, "{\"id\":1,\"error\":\"Command sync_offline_data not found\"}\n");
    EXPECT_EQ(r.err.find("quorvel_lib: Quorvel-in アプリケーション起動") != std::string::npos, c.start_line_shown) << r.err;
    EXPECT_EQ(r.err.find("unknown command: sync_offline_data") != std::string::npos, c.debug_shown) << r.err;
    // An escape character followed by "[" begins a terminal colour sequence; a single one anywhere
    // in the log counts as colour.
    EXPECT_EQ(r.err.find("\x1b[") != std::string::npos, c.colour) << r.err;
    std::vector<std::string> notes;
    if (!c.colour)
        for (const auto& line : log_texts(r.err))
            if (line.find(".env") != std::string::npos) notes.push_back(line);
    std::vector<std::string> expected;
    if (!c.colour)
        for (const auto& n : c.notes) expected.push_back(replace_file(n, file));
    EXPECT_EQ(notes, expected) << r.err;
    // The warning about an ignored key may give its name but never the value that was set for it.
    EXPECT_EQ(r.err.find("/srv/tls-keys.log"), std::string::npos) << r.err;
}

// With the filter at warn, the INFO line about loading the file disappears and only the warning
// about the ignored key is left. In the last case the exported "info" beats "debug" from the file,
// so the DEBUG notes about exported variables winning are not shown either.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeDotenvTest,
    testing::Values(
        BridgeCase{"debug_and_no_colour_from_dotenv",
                   "TARNWICK_LOG=debug\nNO_COLOR=1\nSSLKEYLOGFILE=/srv/tls-keys.log\n",
                   {},
                   true,
                   true,
                   false,
                   {"INFO .envファイルを読み込みました: {file}",
                    std::string("WARN .envのキー SSLKEYLOGFILE は無視しました ") + kOnlyThese}},
        BridgeCase{"warn_from_dotenv_hides_the_info_lines",
                   "\xEF\xBB\xBF" "TARNWICK_LOG=warn\nNO_COLOR=yes\nSSLKEYLOGFILE=/srv/tls-keys.log\n",
                   {},
                   false,
                   false,
                   false,
                   {std::string("WARN .envのキー SSLKEYLOGFILE は無視しました ") + kOnlyThese}},
        BridgeCase{"exported_variables_win_over_dotenv",
                   "TARNWICK_LOG=debug\nNO_COLOR=1\n",
                   {{"TARNWICK_LOG", "info"}, {"NO_COLOR", "1"}},
                   true,
                   false,
                   false,
                   {"INFO .envファイルを読み込みました: {file}"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick::api
