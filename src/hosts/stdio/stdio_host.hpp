#pragma once
// The stdio transport: one JSON request per input line, protocol lines only on the output.
//   in:  {"id": ..., "cmd": "name", "args": {...}}
//   out: {"id": ..., "ok": <result>} | {"id": ..., "error": "<text>"} | {"event": "...", "payload": {...}}
#include <cstdio>
#include <mutex>

#include "bridge/registry.hpp"
#include "platform/events.hpp"

namespace tarnwick::hosts::stdio {

// Writes whole protocol lines; safe to use from many tasks at once.
class ProtocolWriter final : public platform::EventSink {
public:
    explicit ProtocolWriter(std::FILE* out) : out_(out) {}
    void write_line(const Json& message);
    void emit(std::string_view event, const Json& payload) override;

private:
    std::mutex mutex_;
    std::FILE* out_;
};

// Serves the requests read from the descriptor `in` until its end, then waits for the calls still in flight.
void serve(int in, ProtocolWriter& out, const bridge::Registry& registry, platform::Context& ctx);

}  // namespace tarnwick::hosts::stdio
