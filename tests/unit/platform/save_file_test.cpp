/*
 * Checks how a suggested file name is reduced to a plain one, and how bytes are written to a path
 * the user chose. The write tests work in a temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/save_file.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::platform {
namespace {

TEST(SaveFile, SuggestedNamesLoseDirectoriesAndControlCharacters) {
    const std::string long_ascii(300, 'a');
    // Leading dots go together with the directories, so "../../.bashrc" becomes "bashrc"; a name
    // with nothing left becomes "export".
    for (auto [suggested, expected] : std::initializer_list<std::pair<std::string, std::string>>{
             {"tarnwick-2026-12.csv", "tarnwick-2026-12.csv"},
             {"../../.bashrc", "bashrc"},
             {"/etc/passwd", "passwd"},
             {"a\nb\tc\x7f.csv", "abc.csv"},
             {"..", "export"},
             {"", "export"},
             {"月次.csv", "月次.csv"},
         })
        EXPECT_EQ(safe_file_name(suggested), expected) << suggested;
    // Cut to 255 bytes without splitting a character: "あ" is three bytes, so 85 of them fit.
    std::string kana;
    for (int i = 0; i < 100; ++i) kana += "あ";
    EXPECT_EQ(safe_file_name(kana).size(), 255u);
    // This is 301 bytes; the cut still falls after the 85th character.
    EXPECT_EQ(safe_file_name(kana + "x").size(), 255u);
    EXPECT_EQ(safe_file_name(long_ascii).size(), 255u);
}

TEST(SaveFile, WritesTheWholeFileOwnerOnlyAndReplacesAnOldOne) {
    test::TempDir dir;
    auto path = dir.path() / "month.csv";
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the write. Being longer, it would leave a tail if the file were overwritten without
    // being cut.
    std::ofstream(path) << "old content that is longer than the new one";
    const std::string bytes = "\xEF\xBB\xBF日付\r\n\"a,b\"\r\n";
    ASSERT_TRUE(write_chosen_file(path, bytes));
    std::stringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(read.str(), bytes);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The old file got its mode from the umask, so 0600 has to come from the write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SaveFile, AMissingDirectoryIsAFailureNamingIt) {
    test::TempDir dir;
    auto written = write_chosen_file(dir.path() / "nowhere" / "x.csv", "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("nowhere"), std::string::npos) << written.error();
}

}  // namespace
}  // namespace tarnwick::platform
