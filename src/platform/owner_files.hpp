#pragma once
// Files only their owner controls, written so that a reader never sees half of one: the pieces the token
// store, the user configuration and the updater share.
//
// Everything goes through a descriptor of the directory, opened once and checked, so the directory checked
// is the directory used. A file is read only when it is a regular file (never a symbolic link, FIFO or
// device) of bounded size; a file is replaced by writing a new one beside it, flushing it and renaming it
// over the old one; writers of one file serialise on an advisory lock on "<name>.lock" beside it.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick::platform::owner_files {

// A file descriptor closed at scope end.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    // Hands the descriptor over (to close it and see the result).
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Why a file or directory cannot be used: a system error number, or (err 0) a reason of our own.
struct Problem {
    int err = 0;
    std::string reason;
    // The directory (or one of its parents) is not there, or a file stands where a directory should.
    bool missing() const;
    std::string text() const;
};

template <typename T>
using Outcome = std::expected<T, Problem>;

// The directory with "." for an empty parent.
std::filesystem::path directory_of(const std::filesystem::path& file);

// Opens a directory for the *at calls, after making sure nobody else controls what is in it: a directory of
// another user is refused ("the <what> belongs to another user (uid N)"), and one of ours that others may use
// is narrowed to owner-only (0700).
Outcome<Fd> open_owned_dir(const std::filesystem::path& dir, std::string_view what);

// The whole content of `name` in `dir`, or no value when it does not exist. Only a regular file of at most
// max_size bytes is read; `what` names the file in the reasons ("the <what> is a symbolic link").
Outcome<std::optional<std::string>> read_regular_file_at(int dir, const std::string& name, off_t max_size,
                                                         std::string_view what);

// read_regular_file_at for a file that a setting names by path (not one of ours in a directory we own):
// symbolic links on the way to it are followed, since whoever set the path chose them; what they lead to is
// read under the same rules (a regular file of at most max_size bytes, opened without blocking, every read
// checked). No value when nothing is there.
Outcome<std::optional<std::string>> read_regular_file(const std::filesystem::path& path, off_t max_size,
                                                      std::string_view what);

// An exclusive advisory lock on "<name>.lock" in `dir`, held while it lives. The lock file is created
// owner-only and never removed (removing it would let two writers lock two different files).
//
// Writers that take this lock for `name` replace it only while they hold it, so a temporary file of `name`
// (see replace_file_at) found by the holder was left by a writer killed mid-write. Taking the lock removes
// such files: they hold an old copy of the content, secrets the file itself may no longer have. A temporary
// file that cannot be removed fails the take.
class FileLock {
public:
    static Outcome<FileLock> take(int dir, const std::string& name);

private:
    explicit FileLock(Fd fd) : fd_(std::move(fd)) {}
    Fd fd_;  // closing it releases the lock
};

// Replaces `name` in `dir` with `bytes`: a new file of exactly `mode` beside it (".<name>.<pid>-<n>-<hex>.tmp"),
// flushed, renamed over the old one, and the directory flushed, so that the file is always either the old or
// the new content.
Outcome<void> replace_file_at(int dir, const std::string& name, std::string_view bytes, mode_t mode);

}  // namespace tarnwick::platform::owner_files
