// What the page's save call is answered, apart from the dialog.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "hosts/window/save_request.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::hosts::window {
namespace {

// A row of the table below. An empty refusal cannot stand for an expected empty error, because it
// selects the branch that demands success.
struct RequestCase {
    std::string name;
    std::string text;
    std::string refusal;  // empty: read
    // gtest finds this by argument lookup and prints the row's name in a failure instead of its
    // raw bytes.
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class SaveRequests : public testing::TestWithParam<RequestCase> {};

// Accepted rows are all held to the same name and content, so a new row without a refusal must
// carry these two values. The extra member in the "both" row shows that an unknown member does not
// make the read fail.
TEST_P(SaveRequests, ReadsBothMembersOrRefuses) {
    auto request = read_save_request(GetParam().text);
    if (GetParam().refusal.empty()) {
        ASSERT_TRUE(request) << request.error();
        EXPECT_EQ(request->suggested_name, "記録.csv");
        EXPECT_EQ(request->content, "a,b\n");
    } else {
        ASSERT_FALSE(request);
        EXPECT_EQ(request.error(), GetParam().refusal);
    }
}

// The last argument turns each row's name into a test name, so names must be unique and made of
// letters, digits and underscores. In the raw strings \n stays two characters, which the JSON
// parser turns into a newline.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveRequests,
    testing::Values(RequestCase{"both", R"({"suggestedName":"記録.csv","content":"a,b\n","extra":1})", ""},
                    RequestCase{"no_content", R"({"suggestedName":"記録.csv"})", "missing field `content`"},
                    RequestCase{"content_not_text", R"({"suggestedName":"x","content":3})",
                                "invalid type: integer `3`, expected a string (field `content`)"},
                    RequestCase{"not_an_object", R"(["x"])", "invalid type: sequence, expected struct save request"},
                    RequestCase{"not_json", "save",
                                "parse error at line 1, column 1: syntax error while parsing value - invalid literal"}),
    [](const auto& p) { return p.param.name; });

TEST(SaveTo, AnswersWithThePathOrTheReason) {
    test::TempDir dir;
    const auto path = dir.path() / "記録.csv";
    EXPECT_EQ(save_to(path, "a,b\n"), Json({{"saved", path.string()}}));
    std::ifstream in(path);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "a,b\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits: 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The parent folder is absent and is not created. The error names that folder, not x.csv.
    const auto nowhere = dir.path() / "nowhere" / "x.csv";
    EXPECT_EQ(save_to(nowhere, "x"),
              Json({{"error", "ファイルの保存に失敗しました: " + (dir.path() / "nowhere").string() +
                                  ": No such file or directory"}}));
}

// The variable answers the dialog only in a window started with --automation.
TEST(SaveTo, TheAutomationPathIsReadOnlyUnderAutomation) {
    platform::MapEnv env(std::map<std::string, std::string>{{"TARNWICK_AUTOMATION_SAVE_PATH", "/tmp/saved"}});
    EXPECT_EQ(automation_save_path(env, true), std::filesystem::path("/tmp/saved"));
    EXPECT_EQ(automation_save_path(env, false), std::nullopt);
    platform::MapEnv empty(std::map<std::string, std::string>{{"TARNWICK_AUTOMATION_SAVE_PATH", ""}});
    // An empty value counts as unset, not as an empty path.
    EXPECT_EQ(automation_save_path(empty, true), std::nullopt);
    EXPECT_EQ(automation_save_path(platform::MapEnv{}, true), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::hosts::window
