#pragma once
// The command registry: name -> declared arguments + function. Transport-neutral: the GUI shell and the
// stdio host both feed it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.hpp"
#include "platform/context.hpp"

namespace tarnwick::bridge {

using Result = std::expected<json, std::string>;
using Handler = std::function<Result(const Args&, platform::Context&)>;

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    Handler run;
};

class Registry {
public:
    void add(Command command);
    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;

    // Finds the command, converts its arguments and runs it on the calling thread. Unknown names and bad
    // arguments are answered with the bridge's own error texts.
    Result call(std::string_view name, const json& args, platform::Context& ctx) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

// Converts raw arguments against a declaration; the error is the bridge's full error text.
std::expected<Args, std::string> convert_args(std::string_view command, const std::vector<ArgSpec>& specs,
                                              const json& raw);

// Runs each call as its own task so that a slow call never holds up another: a task goes to an idle
// worker when there is one and to a new worker otherwise. A few idle workers are kept warm, because
// starting a thread costs more than most commands' own work.
class TaskRunner {
public:
    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    // Waits for every task, then lets the workers go.
    ~TaskRunner();

    void spawn(std::function<void()> task);
    // Blocks until every spawned task has finished.
    void wait_idle();

private:
    void work();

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

// Starts `name` as a task; `done` receives the result on the task's thread.
void dispatch(const Registry& registry, platform::Context& ctx, TaskRunner& tasks, std::string name, json args,
              std::function<void(Result)> done);

}  // namespace tarnwick::bridge
