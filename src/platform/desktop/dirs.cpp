/*
 * Walks a path from its top and tries to make each level in turn, taking one that exists as done
 * if it is a folder.
 */
#include "platform/desktop/dirs.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tarnwick::platform::desktop {

owner_files::Outcome<void> make_dirs(const std::filesystem::path& dir) {
    std::filesystem::path at;
    for (const auto& part : dir) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return std::unexpected(owner_files::Problem{errno, {}});
        struct stat st {};
        // stat follows links, so a symlink to a folder passes.
        if (::stat(at.c_str(), &st) != 0) return std::unexpected(owner_files::Problem{errno, {}});
        if (!S_ISDIR(st.st_mode)) return std::unexpected(owner_files::Problem{ENOTDIR, {}});
    }
    return {};
}

}  // namespace tarnwick::platform::desktop
