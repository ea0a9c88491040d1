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

void serve(std::istream& in, ProtocolWriter& out, const bridge::Registry& registry, platform::Context& ctx) {
    bridge::TaskRunner tasks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json id;
        auto request = bridge::read_request(line, &id);
        if (!request) {
            log::warn(kTarget, "malformed request line ignored");
            out.write_line(bridge::envelope(&id, std::unexpected(request.error())));
            continue;
        }
        bridge::dispatch(registry, ctx, tasks, std::move(request->cmd), std::move(request->args),
                         [&out, id = std::move(request->id)](bridge::Result result) {
                             out.write_line(bridge::envelope(&id, std::move(result)));
                         });
    }
    tasks.wait_idle();
}

}  // namespace tarnwick::hosts::stdio
