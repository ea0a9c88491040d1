/*
 * Turns a suggested name into one fit for a save dialog, and writes exported bytes to the chosen
 * path by replacing the name inside its opened directory.
 */
#include "platform/save_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/owner_files.hpp"

namespace tarnwick::platform {

std::string safe_file_name(std::string_view suggested, std::string_view fallback) {
    if (auto slash = suggested.find_last_of('/'); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) continue;
        name += c;
    }
    // For a name that is empty or all dots, find_first_not_of gives npos and erase removes
    // everything, which leads to the fallback.
    name.erase(0, name.find_first_not_of('.'));
    if (name.size() > 255) {
        // name[255] is the first byte to go. If a three-byte character fills bytes 254 to 256, the
        // cut steps back to 254 and the whole character is dropped.
        std::size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        name.resize(cut);
    }
    return name.empty() ? std::string(fallback) : name;
}

std::expected<void, std::string> write_chosen_file(const std::filesystem::path& path, std::string_view bytes) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::unexpected(fmt::format("{}: not a file name", path.string()));
    owner_files::Fd dir(::open(owner_files::directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(fmt::format("{}: {}", path.parent_path().string(), std::strerror(errno)));
    auto written = owner_files::replace_file_at(dir.get(), name, bytes, 0600);
    if (!written) return std::unexpected(fmt::format("{}: {}", path.string(), written.error().text()));
    return {};
}

}  // namespace tarnwick::platform
