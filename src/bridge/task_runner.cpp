#include "bridge/task_runner.hpp"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/log.hpp"

namespace tarnwick::bridge {
namespace {
constexpr std::string_view kTarget = "quorvel_lib::bridge";
}

bool TaskRunner::start_detached_thread(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error& e) {
        log::error(kTarget, "worker thread could not start: {}", e.what());
        return false;
    }
}

TaskRunner::TaskRunner(std::size_t max_workers, ThreadStarter start)
    : max_workers_(max_workers == 0 ? 1 : max_workers), start_(std::move(start)) {}

TaskRunner::~TaskRunner() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
    stopping_ = true;
    ready_.notify_all();
    exited_.wait(lock, [this] { return workers_ == 0; });
}

std::expected<void, std::string> TaskRunner::spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    ++running_;
    queue_.push_back(std::move(task));
    if (queue_.size() <= waiting_ || workers_ >= max_workers_) {
        // Woken under the lock, the worker would find it still held and sleep once more until it is released.
        lock.unlock();
        ready_.notify_one();
        return {};
    }
    ++workers_;
    // The new worker blocks on the mutex until we release it, so starting it under the lock is safe.
    if (start_([this] { work(); })) return {};
    --workers_;
    if (workers_ > 0) {  // an existing worker will take the task when it is free
        ready_.notify_one();
        return {};
    }
    queue_.pop_back();
    if (--running_ == 0) idle_.notify_all();
    return std::unexpected(std::string("no worker thread could be started"));
}

void TaskRunner::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        --waiting_;
        if (queue_.empty()) break;  // stopping
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
        if (waiting_ >= kWarmWorkers && queue_.empty()) break;
    }
    if (--workers_ == 0) exited_.notify_all();
}

void TaskRunner::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

void dispatch(const Registry& registry, platform::Context& ctx, TaskRunner& tasks, std::string name, Json args,
              std::function<void(Result)> done) {
    // Shared so that `done` is still here to answer when the task could not be queued.
    auto answer = std::make_shared<std::function<void(Result)>>(std::move(done));
    auto spawned = tasks.spawn([&registry, &ctx, name, args = std::move(args), answer] {
        (*answer)(registry.call(name, args, ctx));
    });
    if (!spawned) {
        log::error(kTarget, "command {} not started: {}", name, spawned.error());
        (*answer)(std::unexpected(fmt::format("内部エラー: {}", spawned.error())));
    }
}

}  // namespace tarnwick::bridge
