#pragma once
// The way back to the main thread, where GTK and WebKit live: work queued on its loop from any thread, and
// work a worker waits for there.
#include <functional>
#include <future>
#include <memory>

namespace tarnwick::hosts::window {

// Queues fn on the main loop, behind whatever it is doing.
void post(std::function<void()> fn);

// Whether this thread runs the main loop.
bool on_main_thread();

// Runs fn on the main thread and waits for its result (directly when already there).
template <typename T>
T on_main_and_wait(std::function<T()> fn) {
    if (on_main_thread()) return fn();
    auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
}

}  // namespace tarnwick::hosts::window
