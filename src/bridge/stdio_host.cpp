/*
 * Serves the registry over line-delimited JSON: each non-blank input line becomes either an
 * immediate error answer or a task. Tasks answer through the shared ProtocolWriter as they finish,
 * so answers may come in another order than the requests, and the id pairs them.
 */
#include "bridge/stdio_host.hpp"

#include <string>

#include "platform/log.hpp"

namespace tarnwick::bridge {
namespace {
constexpr std::string_view kTarget = "quorvel_lib::bridge::stdio";
}

void ProtocolWriter::write_line(const json& message) {
    // Invalid UTF-8 from a peer is replaced rather than allowed to throw on a worker thread.
    auto line = message.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    // Holding the lock over both write and flush keeps lines from different worker threads whole;
    // the flush sends each line at once instead of leaving it in the buffer.
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

void ProtocolWriter::emit(std::string_view event, const nlohmann::ordered_json& payload) {
    json line = json::object();
    line["event"] = event;
    line["payload"] = payload;
    write_line(line);
}

void serve_stdio(std::istream& in, ProtocolWriter& out, const Registry& registry, platform::Context& ctx) {
    TaskRunner tasks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // With exceptions off, bad JSON yields a discarded value that is not an object, so it gets
        // the error answer with a null id.
        json request = json::parse(line, nullptr, false);
        json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            log::warn(kTarget, "malformed request line ignored");
            json answer = json::object();
            answer["id"] = id;
            answer["error"] = "invalid request: expected {\"id\", \"cmd\", \"args\"}";
            out.write_line(answer);
            continue;
        }
        json args = request.contains("args") ? request["args"] : json::object();
        dispatch(registry, ctx, tasks, request["cmd"].get<std::string>(), std::move(args),
                 [&out, id](Result result) {
                     json answer = json::object();
                     answer["id"] = id;
                     if (result) answer["ok"] = std::move(*result);
                     else answer["error"] = std::move(result.error());
                     out.write_line(answer);
                 });
    }
    // At the end of input, answers still pending are written before this returns.
    tasks.wait_idle();
}

}  // namespace tarnwick::bridge
