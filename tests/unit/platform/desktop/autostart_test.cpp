/*
 * Checks the desktop entry that starts the program at login, first as text and then as a file. The
 * text tests build an entry, pass it through autostart_text and read Exec back the way a session
 * would, so quoting is judged by the resulting arguments rather than by its spelling. The file
 * tests point HOME or XDG_CONFIG_HOME at temporary folders through a MapEnv, which keeps the real
 * user's settings out of reach, and then look at paths, contents and modes after enabling and
 * disabling. The last test hands a written file to desktop-file-validate, which must be installed
 * under /usr/bin.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <glib.h>

#include "platform/desktop/autostart.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace tarnwick::platform::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kId = "com.brovane.tarnwick";

// A valid entry in which just the program varies; tests that need another name or comment change
// the returned copy.
AutostartEntry entry(fs::path program = "/usr/bin/tarnwick") {
    return {.name = "ターンウィック",
            .comment = "A modern attendance-management system",
            .program = std::move(program),
            .icon = "com.brovane.tarnwick"};
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a mismatch in
// the caller's comparison.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mask keeps the setuid, setgid and sticky bits along with the permissions, so an unexpected
// one of those fails the comparison too.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST(Autostart, TheEntryStartsTheProgramHidden) {
    EXPECT_EQ(autostart_text(entry()).value(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=ターンウィック\n"
              "Comment=A modern attendance-management system\n"
              "Exec=/usr/bin/tarnwick --hidden\n"
              "TryExec=/usr/bin/tarnwick\n"
              "Icon=com.brovane.tarnwick\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

// What a session reads back from Exec: the key's string value unescaped (GKeyFile), "%%" as "%", then split by
// the quoting rules (a subset of the shell's).
std::vector<std::string> exec_argv(const std::string& text) {
    GKeyFile* file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) << text;
    // Returns the value with its key-file escapes undone, in memory of its own, which is why the
    // file can be freed before the value is used.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(file);
    std::string command = exec ? exec : "";
    g_free(exec);
    // Erasing one sign of the pair and then stepping past the other keeps a pair from being read
    // twice: "%%%%" becomes "%%", not "%".
    for (size_t at = 0; (at = command.find("%%", at)) != std::string::npos; ++at) command.erase(at, 1);
    gchar** argv = nullptr;
    std::vector<std::string> out;
    // When the quoting does not parse, argv stays null, the result is empty and the caller's
    // comparison fails. g_strfreev accepts the null.
    if (g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr))
        for (gchar** a = argv; *a; ++a) out.emplace_back(*a);
    g_strfreev(argv);
    return out;
}

// Each path holds something that one of the three layers treats specially: a space, a percent
// sign, shell characters, backslashes, both kinds of quote or non-ASCII text. The path must come
// back as a single argument, with --hidden as the second.
TEST(Autostart, AnyProgramPathReadsBackAsItself) {
    for (const char* program : {"/usr/bin/tarnwick", "/home/me/My Apps/tarnwick", "/opt/100%/tarnwick",
                                "/opt/a$HOME/`id`/tarnwick", "/opt/back\\slash/\"quoted\"/tarnwick", "/opt/it's/tarnwick",
                                "/opt/ターンウィック/tarnwick", "/opt/a;b|c&d/tarnwick"}) {
        auto text = autostart_text(entry(program));
        ASSERT_TRUE(text) << program << ": " << text.error();
        EXPECT_EQ(exec_argv(*text), (std::vector<std::string>{program, "--hidden"})) << *text;
    }
}

TEST(Autostart, NoValueCanStartAnotherLine) {
    auto e = entry();
    e.name = "ターン\nExec=/bin/sh -c evil";
    e.comment = " leading space\\and\tcontrol\x01";
    auto text = autostart_text(e).value();
    // The doubled backslash in this literal is one backslash in the file, so the name's line break
    // is written as the two characters \n and the line goes on.
    EXPECT_NE(text.find("Name=ターン\\nExec=/bin/sh -c evil\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Comment=\\sleading space\\\\and\\tcontrol\n"), std::string::npos) << text;
    // The command inside the name stays part of Name, and Exec still gives the real program.
    EXPECT_EQ(exec_argv(text), (std::vector<std::string>{"/usr/bin/tarnwick", "--hidden"}));
}

TEST(Autostart, AProgramPathThatCannotBeWrittenIsRefused) {
    EXPECT_EQ(autostart_text(entry("tarnwick")).error(), "the program's path is not absolute: tarnwick");
    // A line break is refused here although a name may hold one. The second path is not UTF-8, in
    // which the bytes 0xff and 0xfe cannot occur.
    for (const char* program : {"/opt/line\nbreak/tarnwick", "/opt/\xff\xfe/tarnwick"})
        EXPECT_EQ(autostart_text(entry(program)).error(), "the program's path cannot be written into a desktop entry");
}

TEST(Autostart, WritesOwnerOnlyAndRemoves) {
    test::TempDir home;
    MapEnv env({{"HOME", home.path().string()}});
    const fs::path file = home.path() / ".config/autostart/com.brovane.tarnwick.desktop";
    EXPECT_EQ(autostart_file(env, kId).value(), file);

    ASSERT_TRUE(enable_autostart(env, kId, entry()));
    EXPECT_EQ(read(file), autostart_text(entry()).value());
    EXPECT_EQ(mode_of(file), 0600u);
    // The home folder starts empty, so enabling creates both levels, and each must be closed to
    // other users.
    EXPECT_EQ(mode_of(home.path() / ".config"), 0700u);
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    // Nothing else is left in the folder (no temporary file, no lock).
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

    // Written again, whole: a new program path replaces the old entry.
    ASSERT_TRUE(enable_autostart(env, kId, entry("/opt/tarnwick/tarnwick")));
    EXPECT_NE(read(file).find("Exec=/opt/tarnwick/tarnwick --hidden\n"), std::string::npos);

    ASSERT_TRUE(disable_autostart(env, kId));
    EXPECT_FALSE(fs::exists(file));
    // Off when it is already off, and when the folder is not there at all.
    EXPECT_TRUE(disable_autostart(env, kId));
    // Removes the whole configuration folder, so the next call finds neither the entry nor its
    // parent.
    fs::remove_all(home.path() / ".config");
    EXPECT_TRUE(disable_autostart(env, kId));
}

TEST(Autostart, OtherEntriesInTheFolderAreLeftAlone) {
    test::TempDir home;
    MapEnv env({{"HOME", home.path().string()}});
    fs::create_directories(home.path() / ".config/autostart");
    std::ofstream(home.path() / ".config/autostart/other.desktop") << "[Desktop Entry]\n";
    ASSERT_TRUE(enable_autostart(env, kId, entry()));
    ASSERT_TRUE(disable_autostart(env, kId));
    EXPECT_EQ(read(home.path() / ".config/autostart/other.desktop"), "[Desktop Entry]\n");
}

TEST(Autostart, FollowsXdgConfigHomeWhenItIsAbsolute) {
    test::TempDir home, config;
    struct Case {
        std::optional<std::string> xdg;
        fs::path expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {config.path().string(), config.path() / "autostart/com.brovane.tarnwick.desktop"},
             // The rule ignores a relative or empty value.
             {"relative/config", home.path() / ".config/autostart/com.brovane.tarnwick.desktop"},
             {"", home.path() / ".config/autostart/com.brovane.tarnwick.desktop"},
             {std::nullopt, home.path() / ".config/autostart/com.brovane.tarnwick.desktop"}}) {
        MapEnv env({{"HOME", home.path().string()}});
        // Leaves the variable out for nullopt, so unset and empty are tried as separate cases.
        if (c.xdg) env.set("XDG_CONFIG_HOME", *c.xdg);
        EXPECT_EQ(autostart_file(env, kId).value(), c.expected) << c.xdg.value_or("(unset)");
    }
    MapEnv env({{"HOME", home.path().string()}, {"XDG_CONFIG_HOME", config.path().string()}});
    ASSERT_TRUE(enable_autostart(env, kId, entry()));
    EXPECT_TRUE(fs::exists(config.path() / "autostart/com.brovane.tarnwick.desktop"));
    // With a usable XDG_CONFIG_HOME, enabling must not create the fallback folder under HOME as a
    // side effect.
    EXPECT_FALSE(fs::exists(home.path() / ".config"));
}

TEST(Autostart, AFileWhereTheFolderShouldBeIsAnError) {
    test::TempDir home;
    MapEnv env({{"HOME", home.path().string()}});
    // A regular file takes the name of the folder, so creating autostart beneath it must fail and
    // the system's reason must reach the caller.
    std::ofstream(home.path() / ".config") << "not a folder";
    auto written = enable_autostart(env, kId, entry());
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("Not a directory"), std::string::npos) << written.error();
}

TEST(Autostart, TheEntryPassesTheDesktopFileValidator) {
    test::TempDir home;
    MapEnv env({{"HOME", home.path().string()}});
    // The space and percent sign need Exec quoting and the line break in the name needs key-file
    // escaping, so both kinds are validated in one file.
    auto e = entry("/home/me/My Apps/100%/tarnwick");
    e.name = "ターン\nウィック";
    ASSERT_TRUE(enable_autostart(env, kId, e));
    auto checked = test::run_process("/usr/bin/desktop-file-validate",
                                     {.args = {autostart_file(env, kId).value().string()}});
    EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
    // The validator can print warnings and still exit with 0, so its silence is required as well.
    EXPECT_EQ(checked.out + checked.err, "");
}

}  // namespace
}  // namespace tarnwick::platform::desktop
