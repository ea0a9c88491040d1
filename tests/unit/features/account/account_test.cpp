// The database-credential audit: findings in the store first, then in the environment, each in the order of
// the forbidden keys; only text values count.
#include <gtest/gtest.h>

#include "features/account/commands.hpp"
#include "shared/secure_storage/secure_storage.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::features::account {
namespace {

struct Audit : testing::Test {
    Audit() : env({{"HOME", home.path().string()}}) {
        for (auto& command : commands()) registry.add(std::move(command));
    }
    Json audit() {
        struct : platform::EventSink {
            void emit(std::string_view, const Json&) override {}
        } events;
        platform::Context ctx{env, clock, events, {}};
        return registry.call("verify_no_database_credentials", Json::object(), ctx).value();
    }
    test::TempDir home;
    platform::MapEnv env;
    platform::ManualClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    bridge::Registry registry;
};

TEST_F(Audit, ACleanClientPasses) {
    EXPECT_EQ(audit().dump(),
              R"({"is_compliant":true,"violations":[],"audit_timestamp":"2025-03-01T00:00:00Z","message":"セキュリティ監査に合格: データベース接続情報はクライアントに保存されていません"})");
}

TEST_F(Audit, StoreFindingsComeFirstAndOnlyTextsCount) {
    auto store = secure_storage::Store::open(env);
    ASSERT_TRUE(store.set_string("turso_auth_token", "t"));
    ASSERT_TRUE(store.set_json("database_url", 5));  // a number: no finding
    env.set("DB_CONFIG", "x");
    env.set("SQLITE_PATH", std::string("\xff", 1));  // not valid text: no finding
    EXPECT_EQ(audit().dump(),
              R"({"is_compliant":false,"violations":["データベース接続情報が検出されました: turso_auth_token","環境変数にデータベース接続情報が検出されました: DB_CONFIG"],"audit_timestamp":"2025-03-01T00:00:00Z","message":"セキュリティ監査に失敗: データベース接続情報がクライアントに保存されています"})");
}

// Bytes that only look like UTF-8 are not text: an overlong "/", a surrogate, a code point past U+10FFFF and a
// lead byte without its continuation are no findings; a character of four bytes is one.
TEST_F(Audit, OnlyWellFormedUtf8InTheEnvironmentCounts) {
    env.set("DATABASE_URL", std::string("\xC0\xAF"));
    env.set("DATABASE_PASSWORD", std::string("\xED\xA0\x80"));
    env.set("DATABASE_USERNAME", std::string("\xF4\x90\x80\x80"));
    env.set("CONNECTION_STRING", std::string("x\xE3\x81"));
    env.set("DB_CONFIG", std::string("\xF0\x9F\x94\x91"));
    EXPECT_EQ(audit()["violations"].dump(), R"(["環境変数にデータベース接続情報が検出されました: DB_CONFIG"])");
}

}  // namespace
}  // namespace tarnwick::features::account
