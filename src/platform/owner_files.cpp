/*
 * Reads and replaces small private files through directory descriptors, reporting failures as a
 * Problem instead of throwing one. A writer opens the directory with open_owned_dir, takes a
 * FileLock for the name, and calls replace_file_at while the lock lives; replace_file_at takes no
 * lock itself. Temporary names tie the two together: temp_name makes them, and is_temp_of
 * recognises them when FileLock::take sweeps up leftovers. Readers need no lock, since a rename
 * swaps the whole file at once.
 */
#include "platform/owner_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <fmt/format.h>

namespace tarnwick::platform::owner_files {

namespace fs = std::filesystem;

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

bool Problem::missing() const { return err == ENOENT || err == ENOTDIR; }
// An err of 0 marks a reason of our own, so sys must be given a real error number or the text
// comes out empty.
std::string Problem::text() const { return err ? std::string(std::strerror(err)) : reason; }

namespace {

std::unexpected<Problem> sys(int err) { return std::unexpected(Problem{err, {}}); }
std::unexpected<Problem> ours(std::string reason) { return std::unexpected(Problem{0, std::move(reason)}); }

// On false, errno still holds the failed write's error, which the caller reports.
bool write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the bytes: if 4096 of 10000 went out, the next round
        // starts at offset 4096 with 5904 left.
        done += static_cast<size_t>(n);
    }
    return true;
}

// For "tokens" this gives a name like ".tokens.4211-0-9f3c.tmp". The pid separates running
// processes, the counter separates calls within one, and the random salt, drawn once per process,
// helps when a pid is used again. A change of form must be made in is_temp_of too, or leftovers
// are no longer found.
std::string temp_name(const std::string& name) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long salt = std::random_device{}();
    return fmt::format(".{}.{}-{}-{:x}.tmp", name, ::getpid(), counter.fetch_add(1), salt);
}

// Whether `entry` has the form temp_name gives `name`, and no other: files of other names that happen to
// share a prefix stay.
bool is_temp_of(std::string_view entry, std::string_view name) {
    const std::string prefix = fmt::format(".{}.", name);
    constexpr std::string_view suffix = ".tmp";
    // The <= demands at least one character between prefix and suffix, which also keeps the length
    // computed for middle from wrapping below zero.
    if (entry.size() <= prefix.size() + suffix.size() || !entry.starts_with(prefix) || !entry.ends_with(suffix))
        return false;
    auto middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    // Takes the longest run of digits off the front of middle and fails when there is none.
    auto digits = [&](bool hex) {
        size_t n = 0;
        while (n < middle.size() && (hex ? std::isxdigit(static_cast<unsigned char>(middle[n]))
                                         : std::isdigit(static_cast<unsigned char>(middle[n]))))
            ++n;
        middle.remove_prefix(n);
        return n > 0;
    };
    auto dash = [&] {
        if (middle.empty() || middle.front() != '-') return false;
        middle.remove_prefix(1);
        return true;
    };
    // Each step consumes what it matched, so the order is the format. For name "a",
    // ".a.12-0-ff.tmp" leaves "12-0-ff" and passes; ".a.b.12-0-ff.tmp", a temporary file of "a.b",
    // leaves "b.12-0-ff" and fails at the first step.
    return digits(false) && dash() && digits(false) && dash() && digits(true) && middle.empty();
}

// Removes the temporary files of `name` in `dir`; see FileLock.
Outcome<void> remove_stale_temps(int dir, const std::string& name) {
    // A descriptor of its own, so that reading the directory does not move the caller's.
    Fd listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return sys(errno);
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing.get()), ::closedir);
    if (!entries) return sys(errno);
    (void)listing.release();  // closedir closes it now
    // Names are collected first and removed after the listing ends, so that deletions do not
    // disturb the directory being read.
    std::vector<std::string> stale;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(entries.get());
        if (!entry) {
            if (errno != 0) return sys(errno);
            break;
        }
        if (is_temp_of(entry->d_name, name)) stale.emplace_back(entry->d_name);
    }
    for (const auto& file : stale)
        if (::unlinkat(dir, file.c_str(), 0) != 0 && errno != ENOENT) return sys(errno);
    return {};
}

}  // namespace

fs::path directory_of(const fs::path& file) {
    fs::path dir = file.parent_path();
    // A bare "tokens.json" has an empty parent, and opening an empty path fails.
    return dir.empty() ? fs::path(".") : dir;
}

Outcome<Fd> open_owned_dir(const fs::path& dir, std::string_view what) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return sys(errno);
    struct stat st {};
    // The descriptor is examined, not the path, so the checks hold for the directory returned even
    // if the path is changed meanwhile.
    if (::fstat(fd.get(), &st) != 0) return sys(errno);
    if (st.st_uid != ::geteuid()) return ours(fmt::format("the {} belongs to another user (uid {})", what, st.st_uid));
    // Any group or other bit triggers the narrowing: 0755 & 077 is 055, so the mode becomes 0700,
    // while 0700 & 077 is 0 and is left alone.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return sys(errno);
    return fd;
}

Outcome<std::optional<std::string>> read_regular_file_at(int dir, const std::string& name, off_t max_size,
                                                         std::string_view what) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, so that the type check
    // below can refuse it. O_NOFOLLOW makes a symbolic link in the last step fail with ELOOP.
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<std::string>{};
        if (errno == ELOOP) return ours(fmt::format("the {} is a symbolic link", what));
        return sys(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return sys(errno);
    if (!S_ISREG(st.st_mode)) return ours(fmt::format("the {} is not a regular file", what));
    const auto too_large = [&] { return ours(fmt::format("the {} is larger than {} bytes", what, max_size)); };
    // Refuses early, before anything is read; a file of exactly max_size bytes is accepted.
    if (st.st_size > max_size) return too_large();
    std::string text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
            // The file may have grown since fstat.
            if (text.size() > static_cast<size_t>(max_size)) return too_large();
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return sys(errno);
        }
    }
    // An empty file gives an empty string, which is distinct from the no value of a missing one.
    return std::optional<std::string>{std::move(text)};
}

Outcome<std::optional<std::string>> read_regular_file(const fs::path& path, off_t max_size, std::string_view what) {
    // The links resolved first, so that the last step can be opened without following one.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        // A link whose target is gone also ends here and counts as nothing there.
        if (errno == ENOENT) return std::optional<std::string>{};
        return sys(errno);
    }
    const fs::path target(resolved.get());
    // Opening the parent and then the last step reuses the checks of read_regular_file_at; if that
    // step becomes a link after realpath, it is refused.
    Fd dir(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return sys(errno);
    // "/" has no last step of its own: it is read (and refused) as "." of itself.
    return read_regular_file_at(dir.get(), target.has_filename() ? target.filename().string() : ".", max_size, what);
}

Outcome<FileLock> FileLock::take(int dir, const std::string& name) {
    const std::string lock_name = name + ".lock";
    Fd fd(::openat(dir, lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return sys(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return sys(errno);
    if (!S_ISREG(st.st_mode)) return ours("the lock file is not a regular file");
    // Anyone able to open the file could take the flock and hold up the writers, so an existing
    // 0644 file is narrowed to 0600.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) return sys(errno);
    // Waits without a time limit until the current holder closes its descriptor; a signal only
    // restarts the wait.
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) return sys(errno);
    // Must come after the lock is held: earlier, it could delete the temporary file another writer
    // is still filling. On failure fd closes on return, which releases the lock.
    if (auto swept = remove_stale_temps(dir, name); !swept) return std::unexpected(swept.error());
    return FileLock(std::move(fd));
}

Outcome<void> replace_file_at(int dir, const std::string& name, std::string_view bytes, mode_t mode) {
    std::string tmp;
    Fd fd;
    // O_EXCL refuses a name already in use, and only that case is retried, up to 8 times with a
    // fresh name. Other errors end the loop with errno intact for the return below.
    for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
        tmp = temp_name(name);
        fd = Fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) return sys(errno);
    // The error number is passed by value, so the unlinkat in here cannot overwrite it before it
    // is reported.
    auto fail = [&](int err) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return sys(err);
    };
    // The umask may only narrow the mode of a new file; make it exactly what was asked.
    if (::fchmod(fd.get(), mode) != 0) return fail(errno);
    if (!write_all(fd.get(), bytes)) return fail(errno);
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(fd.get()) != 0) return fail(errno);
    // Closed by hand because close can report a late write error, which the destructor would drop.
    // release() keeps the destructor from closing the same number again.
    int closed = ::close(fd.release());
    if (closed != 0) return fail(errno);
    // Both names are in one directory, so the rename is a single step: a reader opening the name
    // gets the old file or the new one.
    if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) return fail(errno);
    // Make the rename itself durable. The new content is already in place, so a directory that cannot be
    // flushed (some file systems refuse) does not turn the write into a failure.
    ::fsync(dir);
    return {};
}

}  // namespace tarnwick::platform::owner_files
