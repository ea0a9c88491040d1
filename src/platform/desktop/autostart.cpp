/*
 * Builds, writes and removes the desktop entry that starts the program at login. enable_autostart
 * settles the path and the whole text before it touches the disk, so a program path that cannot be
 * written leaves no folder behind; then it makes the folder, opens it and replaces the file
 * through that open folder. disable_autostart derives the same path and unlinks through the open
 * folder too. Disk failures come back as text led by the path concerned.
 */
#include "platform/desktop/autostart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include <fmt/format.h>

#include "platform/desktop/dirs.hpp"
#include "platform/owner_files.hpp"
#include "platform/paths.hpp"

namespace tarnwick::platform::desktop {

namespace {

// A string value: backslash and the line's own characters escaped, and a leading space kept (readers trim
// it otherwise). Other control characters have no escape and no business in a name: left out.
std::string escape_value(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default:
                // The cast keeps the bytes of UTF-8 letters, which are negative where char is
                // signed.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
        }
    }
    return out;
}

// One argument of Exec: quoted when it holds a character the rules reserve, with ", `, $ and \ escaped
// inside the quotes, and % doubled (a single one starts a field code).
std::string exec_argument(std::string_view arg) {
    // The percent sign is not in the list: it is doubled and needs no quotes. The four characters
    // escaped below are all in it, so an added backslash never ends up outside quotes.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string body;
    for (char c : arg) {
        if (c == '%') {
            body += "%%";
            continue;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') body += '\\';
        body += c;
    }
    return arg.find_first_of(kReserved) == std::string_view::npos ? body : "\"" + body + "\"";
}

bool has_control(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

std::unexpected<std::string> problem(const std::filesystem::path& at, const owner_files::Problem& p) {
    return std::unexpected(fmt::format("{}: {}", at.string(), p.text()));
}

std::string file_name(std::string_view id) { return std::string(id) + ".desktop"; }

}  // namespace

std::expected<std::filesystem::path, std::string> autostart_file(const Env& env, std::string_view id) {
    std::filesystem::path config;
    // An empty value is not absolute either, and falls through to the home folder.
    if (auto xdg = env.get("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        config = *xdg;
    } else if (auto home = find_home_dir(env)) {
        config = *home / ".config";
    } else {
        return std::unexpected("no home folder and no XDG_CONFIG_HOME: nowhere to keep the autostart entry");
    }
    return config / "autostart" / file_name(id);
}

std::expected<std::string, std::string> autostart_text(const AutostartEntry& entry) {
    const std::string program = entry.program.string();
    if (!entry.program.is_absolute())
        return std::unexpected(fmt::format("the program's path is not absolute: {}", program));
    // Refused rather than cleaned: escape_value would drop an ESC byte, for one, and Exec would
    // then name a different file.
    if (has_control(program) || !g_utf8_validate(program.data(), static_cast<gssize>(program.size()), nullptr))
        return std::unexpected("the program's path cannot be written into a desktop entry");
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + escape_value(entry.name) + "\n";
    if (!entry.comment.empty()) text += "Comment=" + escape_value(entry.comment) + "\n";
    // Two layers, in this order, because a reader undoes the value's escapes first and splits the
    // arguments after. /opt/a $b/run is quoted as "/opt/a \$b/run", and then its backslash is
    // doubled: "/opt/a \\$b/run".
    text += "Exec=" + escape_value(exec_argument(program) + " " + exec_argument(kHiddenOption)) + "\n";
    // A bare path, not an argument list: it gets no quotes and no doubled percent signs.
    text += "TryExec=" + escape_value(program) + "\n";
    if (!entry.icon.empty()) text += "Icon=" + escape_value(entry.icon) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

std::expected<void, std::string> enable_autostart(const Env& env, std::string_view id, const AutostartEntry& entry) {
    auto file = autostart_file(env, id);
    if (!file) return std::unexpected(file.error());
    auto text = autostart_text(entry);
    if (!text) return std::unexpected(text.error());
    const auto dir_path = file->parent_path();
    if (auto made = make_dirs(dir_path); !made) return problem(dir_path, made.error());
    auto dir = owner_files::open_owned_dir(dir_path, "autostart folder");
    if (!dir) return problem(dir_path, dir.error());
    // Named relative to the open folder, so the entry lands in the folder that was opened even if
    // its path is renamed meanwhile.
    if (auto written = owner_files::replace_file_at(dir->get(), file_name(id), *text, 0600); !written)
        return problem(*file, written.error());
    return {};
}

std::expected<void, std::string> disable_autostart(const Env& env, std::string_view id) {
    auto file = autostart_file(env, id);
    if (!file) return std::unexpected(file.error());
    const auto dir_path = file->parent_path();
    auto dir = owner_files::open_owned_dir(dir_path, "autostart folder");
    if (!dir) {
        // No folder means no entry, so there is nothing to remove, and the folder is not made for
        // it.
        if (dir.error().missing()) return {};
        return problem(dir_path, dir.error());
    }
    // ENOENT counts as done, so a second call succeeds like the first.
    if (::unlinkat(dir->get(), file_name(id).c_str(), 0) != 0 && errno != ENOENT)
        return problem(*file, owner_files::Problem{errno, {}});
    // The removal itself made durable, as a write is.
    ::fsync(dir->get());
    return {};
}

}  // namespace tarnwick::platform::desktop
