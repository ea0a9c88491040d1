// The reference backend's listener under many connections opened at once, as the app opens them when several
// calls start together and its pool holds fewer idle connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <vector>

#include "https_call.hpp"
#include "support/reference_backend.hpp"

namespace tarnwick::test {
namespace {

// Starts a connection without waiting for it; -1 when the attempt failed outright.
int start_connecting(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A connection the listening queue has no room for is dropped by the kernel and comes through only when the
// client tries again, a second later: every one of a burst must be through well before that.
TEST(Connections, ABurstIsAcceptedWithoutWaitingForARetry) {
    ReferenceBackend backend;
    constexpr int kBurst = 32;
    std::vector<pollfd> pending;
    for (int i = 0; i < kBurst; ++i) {
        int fd = start_connecting(backend.port());
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        pending.push_back({fd, POLLOUT, 0});
    }
    int connected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (connected < kBurst && std::chrono::steady_clock::now() < deadline) {
        ASSERT_GE(::poll(pending.data(), pending.size(), 50), 0);
        for (auto& p : pending) {
            if (p.fd < 0 || !(p.revents & (POLLOUT | POLLERR | POLLHUP))) continue;
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            EXPECT_EQ(error, 0) << std::strerror(error);
            ::close(p.fd);
            p.fd = -1;  // poll skips it from now on
            ++connected;
        }
    }
    for (auto& p : pending)
        if (p.fd >= 0) ::close(p.fd);
    EXPECT_EQ(connected, kBurst);
    // The backend serves on once the burst has gone.
    EXPECT_EQ(call(backend, "GET", "/auth/health").status, 200);
}

}  // namespace
}  // namespace tarnwick::test
