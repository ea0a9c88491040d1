// The token store under crashes and concurrent writers.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/console.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace tarnwick::secure_storage {
namespace {

namespace fs = std::filesystem;

// Starts program with HOME set to home; the caller waits for it.
pid_t spawn(const fs::path& program, const fs::path& home, std::vector<std::string> args = {}) {
    std::vector<std::string> env_store{"HOME=" + home.string()};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 5) != "HOME=") env_store.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), program.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// A writer killed with SIGKILL at random moments (seeded, so every run draws the same delays) must leave a
// store that parses, whose counter never goes back.
TEST(StoreCrash, AWriterKilledAtRandomPointsNeverLeavesAFileThatFailsToParse) {
    test::TempDir home;
    const fs::path dir = home.path() / "Library" / "Application Support" / "com.brovane.tarnwick";
    const fs::path file = dir / "tarnwick-secure.json";
    const auto writer = test::build_path("store_writer");
    ASSERT_TRUE(fs::exists(writer)) << writer;

    {
        // Forty kilobytes of other keys, so that a kill has plenty of file writing to land in.
        std::FILE* null = std::fopen("/dev/null", "w");
        console::set_stream(null);
        platform::MapEnv env{{{"HOME", home.path().string()}}};
        auto store = Store::open(env);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(store.set_string("payload_" + std::to_string(i), std::string(2048, static_cast<char>('a' + i))));
        console::set_stream(stdout);
        std::fclose(null);
    }

    std::mt19937 rng(20250301);
    // A write costs a few milliseconds (most of it fsync); the delays spread the kills over start-up, reading
    // and several writes.
    std::uniform_int_distribution<int> delay_us(0, 60000);
    int kills = 0, killed_mid_write = 0;
    long writes = 0;
    std::set<std::string> temps_seen;
    size_t most_temps = 0;
    std::vector<std::string> failures;
    while ((kills < 200 || writes < 200) && kills < 2000) {
        pid_t pid = spawn(writer, home.path());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ++kills;
        if (!WIFSIGNALED(status)) failures.push_back("writer exited by itself with " + std::to_string(WEXITSTATUS(status)));
        // A temporary file left behind shows that the kill landed inside a write. It holds the store as it
        // was, so the next writer removes it: never more than the last one is there.
        size_t temps_now = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".tmp") {
                ++temps_now;
                if (temps_seen.insert(entry.path().filename().string()).second) ++killed_mid_write;
            }
        most_temps = std::max(most_temps, temps_now);
        if (!fs::exists(file)) continue;
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        try {
            auto map = nlohmann::json::parse(text.str());
            if (!map.is_object()) throw std::runtime_error("not an object");
            long counter = map.contains("counter") ? std::stol(map["counter"].get<std::string>()) : 0;
            if (counter < writes) failures.push_back("counter went back to " + std::to_string(counter));
            writes = counter;
        } catch (const std::exception& e) {
            failures.push_back(std::string("unparsable after kill ") + std::to_string(kills) + ": " + e.what());
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_GE(kills, 200);
    EXPECT_GE(writes, 200);
    EXPECT_LE(most_temps, 1u);
    {
        // Logging out is a write like any other: afterwards no copy of the old content remains.
        std::FILE* null = std::fopen("/dev/null", "w");
        console::set_stream(null);
        platform::MapEnv env{{{"HOME", home.path().string()}}};
        EXPECT_TRUE(Store::open(env).remove("counter"));
        console::set_stream(stdout);
        std::fclose(null);
    }
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".tmp") << "left behind: " << entry.path();
    std::cout << "kills: " << kills << ", completed writes: " << writes << ", kills inside a write: " << killed_mid_write
              << "\n";
    RecordProperty("kills", kills);
    RecordProperty("writes", static_cast<int>(writes));
    RecordProperty("kills_inside_a_write", killed_mid_write);
}

// Eight commands, each with its own handle, each storing its own hundred keys at the same time.
TEST(StoreConcurrency, EightHandlesWritingAtOnceLoseNoKey) {
    test::TempDir home;
    platform::MapEnv env{{{"HOME", home.path().string()}}};
    std::FILE* null = std::fopen("/dev/null", "w");
    console::set_stream(null);
    std::vector<std::string> errors(8);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                auto store = Store::open(env);
                for (int k = 0; k < 100; ++k) {
                    // Reading first fills the handle's cache, the stale copy a careless write would start from.
                    (void)store.get_string("t0_k0");
                    auto key = "t" + std::to_string(t) + "_k" + std::to_string(k);
                    if (auto done = store.set_string(key, key + "_value"); !done) {
                        errors[t] = done.error();
                        return;
                    }
                }
            });
    }
    console::set_stream(stdout);
    std::fclose(null);
    for (const auto& e : errors) EXPECT_EQ(e, "");

    auto fresh = Store::open(env);
    auto all = nlohmann::json::parse(std::ifstream(fresh.path()));
    EXPECT_EQ(all.size(), 800u);
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 100; ++k) {
            auto key = "t" + std::to_string(t) + "_k" + std::to_string(k);
            EXPECT_EQ(all.value(key, ""), key + "_value") << key;
        }
}

// Two programs (two tarnwick-bridge processes, say), each storing its own three hundred keys at the same time,
// each key through a handle of its own. The in-process lock cannot order them; the lock file beside the store
// must, or each rewrite drops the keys the other program stored since it read the file.
TEST(StoreConcurrency, TwoProcessesWritingAtOnceLoseNoKey) {
    test::TempDir home;
    const auto writer = test::build_path("store_writer");
    ASSERT_TRUE(fs::exists(writer)) << writer;
    constexpr int kKeys = 300;
    const std::vector<std::string> prefixes{"first", "second"};
    std::vector<pid_t> pids;
    for (const auto& prefix : prefixes) {
        pid_t pid = spawn(writer, home.path(), {"keys", prefix, std::to_string(kKeys)});
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << " ended with status " << status;
    }

    platform::MapEnv env{{{"HOME", home.path().string()}}};
    auto all = nlohmann::json::parse(std::ifstream(Store::open(env).path()));
    EXPECT_EQ(all.size(), prefixes.size() * kKeys);
    int missing = 0;
    for (const auto& prefix : prefixes)
        for (int k = 0; k < kKeys; ++k) {
            auto key = prefix + "_k" + std::to_string(k);
            if (all.value(key, "") != key + "_value") ++missing;
        }
    EXPECT_EQ(missing, 0);
    // The lock file stays beside the store, owner-only.
    struct stat st {};
    ASSERT_EQ(::stat((Store::open(env).path().string() + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace tarnwick::secure_storage

namespace tarnwick::secure_storage {
namespace {

// A write whose data cannot be flushed must fail, with the store's text, and leave the old file as it was:
// renaming an unflushed file over the store could lose both versions in a crash.
TEST(StoreDurability, AFailedFlushFailsTheWriteAndKeepsTheOldFile) {
    test::TempDir home;
    platform::MapEnv env{{{"HOME", home.path().string()}}};
    ASSERT_TRUE(Store::open(env).set_string("old", "value"));
    const auto file = Store::open(env).path();
    std::stringstream before;
    before << std::ifstream(file).rdbuf();

    auto r = test::run_process(test::build_path("store_writer"),
                               {.args = {"keys", "new", "1"},
                                .env = {{"HOME", home.path().string()},
                                        {"LD_PRELOAD", test::build_path("libfail_fsync.so").string()}}});
    EXPECT_EQ(r.exit_code, 4) << r.err;
    EXPECT_NE(r.err.find("new_k0: ストアファイルの書き込みに失敗: Input/output error"), std::string::npos) << r.err;

    std::stringstream after;
    after << std::ifstream(file).rdbuf();
    EXPECT_EQ(after.str(), before.str());
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << "left behind: " << entry.path();
}

}  // namespace
}  // namespace tarnwick::secure_storage
