#pragma once
// Turns at reading one input descriptor for several threads. A thread waits for its turn, which comes when
// input is ready and no other thread is reading; it reads, and gives the turn back before it works on what
// it read, so that another thread is already waiting for the next input meanwhile.
//
// On Linux the threads wait in the kernel (epoll, one-shot), so giving the turn back wakes nobody: the next
// input wakes exactly one waiter. Elsewhere, and for input epoll cannot watch (a regular file, /dev/null),
// the turn is a token behind a lock and its holder waits in read() itself. Only the kernel's turns are worth
// their keep: with the token the stdio host's HTTPS command figure is no better than with a single reader
// (hosts/stdio/stdio_host.cpp says what they buy and when they can go).
#include <condition_variable>
#include <mutex>

namespace tarnwick::platform {

class InputTurns {
public:
    explicit InputTurns(int fd);
    InputTurns(const InputTurns&) = delete;
    InputTurns& operator=(const InputTurns&) = delete;
    ~InputTurns();

    // Blocks until it is this thread's turn to read the descriptor. When the kernel gives the turns, input
    // (or its end) is ready, so one read() does not block.
    void take();
    // Ends this thread's turn.
    void pass();

private:
    const int fd_;
    int epoll_ = -1;  // -1: the token below gives the turns
    std::mutex mutex_;
    std::condition_variable free_;
    bool taken_ = false;
};

}  // namespace tarnwick::platform
