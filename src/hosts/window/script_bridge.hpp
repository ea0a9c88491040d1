#pragma once
// The page's "invoke" message: one command call {"cmd": …, "args": {…}}, run on a worker and answered with
// its reply envelope as one string. Only the program's own pages may call.
#include <functional>
#include <string>
#include <string_view>

#include "bridge/registry.hpp"
#include "bridge/task_runner.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tarnwick::hosts::window {

class Page;

// Runs the command on a worker and hands its reply envelope to `answer` on the main thread. Called on the
// main thread, which waits a moment (timed on the steady clock, whatever the context's clock says) for a
// quick answer and otherwise gets it through its loop, so the command may itself wait for the main thread
// (a dialog).
void call_from_main(const bridge::Registry& registry, platform::Context& ctx, bridge::TaskRunner& tasks,
                    std::string cmd, Json args, std::function<void(const Json&)> answer);

class ScriptBridge {
public:
    ScriptBridge(const Page& page, const bridge::Registry& registry, platform::Context& ctx, bridge::TaskRunner& tasks)
        : page_(page), registry_(registry), ctx_(ctx), tasks_(tasks) {}
    ScriptBridge(const ScriptBridge&) = delete;
    ScriptBridge& operator=(const ScriptBridge&) = delete;

    void attach(WebKitUserContentManager* content);

    const Page& page() const { return page_; }
    void call(std::string cmd, Json args, std::function<void(const Json&)> answer) const {
        call_from_main(registry_, ctx_, tasks_, std::move(cmd), std::move(args), std::move(answer));
    }
    // Told of each call once it has been answered: its name and reply envelope, on the main thread.
    void observe(std::function<void(std::string_view, const Json&)> observer) { observer_ = std::move(observer); }
    const std::function<void(std::string_view, const Json&)>& observer() const { return observer_; }

private:
    const Page& page_;
    const bridge::Registry& registry_;
    platform::Context& ctx_;
    bridge::TaskRunner& tasks_;
    std::function<void(std::string_view, const Json&)> observer_;
};

}  // namespace tarnwick::hosts::window
