#pragma once
// Runs each command call as its own task so that a slow call never holds up another: a task goes to an
// idle worker when there is one and to a new worker otherwise, up to a cap; past the cap tasks queue for
// the next free worker. A few idle workers are kept warm, because starting a thread costs more than most
// commands' own work.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "bridge/registry.hpp"
#include "platform/background.hpp"

namespace tarnwick::bridge {

class TaskRunner final : public platform::Background {
public:
    // Enough for every call a window or a script makes at once; each worker reserves its own stack, so an
    // unbounded number would exhaust memory under a flood of calls waiting on a silent peer.
    static constexpr std::size_t kMaxWorkers = 64;
    static constexpr std::size_t kWarmWorkers = 8;

    // Starts `work` on a new thread; false when no thread could be started. Tests replace it.
    using ThreadStarter = std::function<bool(std::function<void()> work)>;
    static bool start_detached_thread(std::function<void()> work);

    explicit TaskRunner(std::size_t max_workers = kMaxWorkers, ThreadStarter start = start_detached_thread);
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    // Waits for every task, then lets the workers go.
    ~TaskRunner() override;

    // Queues the task. Fails, without queueing it, only when no worker exists and none can be started.
    std::expected<void, std::string> spawn(std::function<void()> task) override;
    // Blocks until every spawned task has finished.
    void wait_idle();

private:
    void work();

    const std::size_t max_workers_;
    const ThreadStarter start_;
    std::mutex mutex_;
    std::condition_variable idle_;    // no task queued or running
    std::condition_variable ready_;   // a task queued, or stopping
    std::condition_variable exited_;  // no worker left
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;  // queued or running
    std::size_t waiting_ = 0;  // workers waiting for a task
    std::size_t workers_ = 0;
    bool stopping_ = false;
};

// Starts `name` as a task; `done` receives the result on the task's thread, or on the calling thread with
// an error text when no task could be started.
void dispatch(const Registry& registry, platform::Context& ctx, TaskRunner& tasks, std::string name, Json args,
              std::function<void(Result)> done);

}  // namespace tarnwick::bridge
