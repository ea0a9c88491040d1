#include "platform/input_turns.hpp"

#include <cerrno>

#ifdef __linux__
#include <sys/epoll.h>
#include <unistd.h>
#endif

namespace tarnwick::platform {

#ifdef __linux__
namespace {
// One-shot: an event goes to one waiter and then nothing more is reported until the turn is given back, so
// two threads never read at once, and input that arrived meanwhile (or the end of input) wakes the next.
constexpr epoll_event kArmed{.events = EPOLLIN | EPOLLONESHOT, .data = {}};
}  // namespace

InputTurns::InputTurns(int fd) : fd_(fd) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return;
    epoll_event armed = kArmed;
    // Fails for descriptors that cannot be polled (EPERM for a regular file): the token gives the turns then.
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &armed) != 0) {
        ::close(epoll_);
        epoll_ = -1;
    }
}

InputTurns::~InputTurns() {
    if (epoll_ >= 0) ::close(epoll_);
}
#else
InputTurns::InputTurns(int fd) : fd_(fd) {}
InputTurns::~InputTurns() = default;
#endif

void InputTurns::take() {
#ifdef __linux__
    if (epoll_ >= 0) {
        epoll_event ready{};
        // With a valid descriptor and buffer epoll_wait fails only when a signal interrupts it.
        while (::epoll_wait(epoll_, &ready, 1, -1) < 0 && errno == EINTR) {
        }
        return;
    }
#endif
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !taken_; });
    taken_ = true;
}

void InputTurns::pass() {
#ifdef __linux__
    if (epoll_ >= 0) {
        epoll_event armed = kArmed;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd_, &armed);
        return;
    }
#endif
    {
        std::lock_guard lock(mutex_);
        taken_ = false;
    }
    free_.notify_one();
}

}  // namespace tarnwick::platform
