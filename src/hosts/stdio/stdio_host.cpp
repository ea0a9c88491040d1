#include "hosts/stdio/stdio_host.hpp"

#include <string>

#include "bridge/protocol.hpp"
#include "bridge/task_runner.hpp"
#include "platform/log.hpp"

namespace tarnwick::hosts::stdio {
namespace {
constexpr std::string_view kTarget = "quorvel_lib::bridge::stdio";
}

void ProtocolWriter::write_line(const Json& message) {
    auto line = bridge::to_line(message);
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

void ProtocolWriter::emit(std::string_view event, const Json& payload) {
    Json line = Json::object();
    line["event"] = event;
    line["payload"] = payload;
    write_line(line);
}

namespace {

// Reads the requests and runs them, leader/follower style: the worker that has read a request hands the
// reading on to another worker, then runs the request itself. A request thus starts on the thread that read
// it instead of waiting for a sleeping worker to wake, while the next line is already being read. One worker
// reads at a time; the hand-over goes through the task runner's lock, which orders the last read of one
// reader before the first of the next.
class Session {
public:
    Session(std::istream& in, ProtocolWriter& out, const bridge::Registry& registry, platform::Context& ctx,
            bridge::TaskRunner& tasks)
        : in_(in), out_(out), registry_(registry), ctx_(ctx), tasks_(tasks) {}

    void lead() {
        std::string line;
        while (std::getline(in_, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            Json id;
            auto request = bridge::read_request(line, &id);
            if (!request) {
                log::warn(kTarget, "malformed request line ignored");
                out_.write_line(bridge::envelope(&id, std::unexpected(request.error())));
                continue;
            }
            // With every worker busy the next reader waits in the queue, and reading resumes as soon as one
            // is free, as a queued request would have; only when no reader can be queued at all does this
            // thread go on reading after the request.
            const bool handed_over = tasks_.spawn([this] { lead(); }).has_value();
            out_.write_line(bridge::envelope(&request->id, registry_.call(request->cmd, request->args, ctx_)));
            if (handed_over) return;
        }
    }

private:
    std::istream& in_;
    ProtocolWriter& out_;
    const bridge::Registry& registry_;
    platform::Context& ctx_;
    bridge::TaskRunner& tasks_;
};

}  // namespace

void serve(std::istream& in, ProtocolWriter& out, const bridge::Registry& registry, platform::Context& ctx) {
    bridge::TaskRunner tasks;
    Session session(in, out, registry, ctx, tasks);
    if (!tasks.spawn([&session] { session.lead(); })) session.lead();
    tasks.wait_idle();
}

}  // namespace tarnwick::hosts::stdio
