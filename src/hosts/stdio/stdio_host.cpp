#include "hosts/stdio/stdio_host.hpp"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "bridge/protocol.hpp"
#include "bridge/task_runner.hpp"
#include "platform/input_turns.hpp"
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

// Reads the requests and runs each on a worker of its own. Workers take turns at reading the input (see
// platform::InputTurns); the worker that has read a request runs it itself, so a request never waits for a
// sleeping worker to wake, and before it does, it makes sure that another worker goes on: one already
// waiting for input, or a new one. Done with its request, a worker waits for input again, unless enough
// others already do.
//
// What this buys, measured with scripts/bench.sh against one reader thread that hands each request to a
// worker: the HTTPS command figure (sequential get_categories) at 0.36 instead of 0.40-0.46 ms a command,
// 0.98-1.03 instead of 1.09-1.10 of curl's time; turns by a token instead of the kernel's one-shot wake-up
// measured like the single reader. It can go when such a reader comes within 5 % of it on that figure (the
// task runner handing a task to a worker without waking it, for one).
class Session {
public:
    Session(int in, ProtocolWriter& out, const bridge::Registry& registry, platform::Context& ctx,
            bridge::TaskRunner& tasks)
        : in_(in), turns_(in), out_(out), registry_(registry), ctx_(ctx), tasks_(tasks) {}

    void work() {
        while (auto line = next_line()) {
            handle(*line);
            std::lock_guard lock(mutex_);
            if (waiting_ >= kWaitingWorkers) return;
        }
    }

private:
    // Two waiting workers keep sequential requests from waking anyone: while one runs a request, the other
    // waits for the next, and the first is back to waiting before that one arrives.
    static constexpr std::size_t kWaitingWorkers = 2;

    // The next request line, read by this worker or by another before it; none at the end of input.
    std::optional<std::string> next_line() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (auto line = pop_line()) return go_on(std::move(*line));
                if (ended_) return std::nullopt;
                ++waiting_;
            }
            turns_.take();
            bool ended;
            {
                std::lock_guard lock(mutex_);
                --waiting_;
                ended = ended_;
            }
            // Read outside the lock: in the turns' token mode read() waits for input. Only the turn's holder
            // reads, and it appends before giving the turn back, so the input keeps its order.
            ssize_t n = 0;
            if (!ended) {
                do n = ::read(in_, buffer_, sizeof buffer_);
                while (n < 0 && errno == EINTR);
            }
            std::optional<std::string> line;
            {
                std::lock_guard lock(mutex_);
                if (n > 0)
                    pending_.append(buffer_, static_cast<std::size_t>(n));
                else
                    ended_ = true;  // a read error ends the input as its end does
                line = pop_line();
            }
            // At the end this wakes the next waiter, which sees the end and passes it on in turn.
            turns_.pass();
            if (line) {
                std::lock_guard lock(mutex_);
                return go_on(std::move(*line));
            }
        }
    }

    // Called with the lock held. Makes sure that another worker goes on while this one runs `line`: for a
    // request already read, or to wait for input when nobody else does.
    std::string go_on(std::string line) {
        if (has_line() || (waiting_ == 0 && !ended_)) {
            // With every worker busy the task waits in the runner's queue, and goes on as soon as one is free,
            // as a queued request would have. Only when no worker can be started at all does the input wait
            // for this request; this worker reads on after it then.
            (void)tasks_.spawn([this] { work(); });
        }
        return line;
    }

    // Called with the lock held. A whole line from the input read so far; at the end, what is left after
    // the last line break counts as a line too.
    std::optional<std::string> pop_line() {
        if (start_ == pending_.size()) return std::nullopt;
        const auto end = pending_.find('\n', start_);
        if (end == std::string::npos && !ended_) return std::nullopt;
        const auto stop = end == std::string::npos ? pending_.size() : end;
        std::string line = pending_.substr(start_, stop - start_);
        start_ = end == std::string::npos ? pending_.size() : end + 1;
        if (start_ == pending_.size()) {
            pending_.clear();
            start_ = 0;
        }
        return line;
    }

    bool has_line() const {
        return start_ < pending_.size() && (ended_ || pending_.find('\n', start_) != std::string::npos);
    }

    void handle(const std::string& line) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) return;
        Json id;
        auto request = bridge::read_request(line, &id);
        if (!request) {
            log::warn(kTarget, "malformed request line ignored");
            out_.write_line(bridge::envelope(&id, std::unexpected(request.error())));
            return;
        }
        out_.write_line(bridge::envelope(&request->id, registry_.call(request->cmd, request->args, ctx_)));
    }

    const int in_;
    platform::InputTurns turns_;
    ProtocolWriter& out_;
    const bridge::Registry& registry_;
    platform::Context& ctx_;
    bridge::TaskRunner& tasks_;

    std::mutex mutex_;
    std::string pending_;     // input read and not yet taken, from start_ on
    std::size_t start_ = 0;
    bool ended_ = false;
    std::size_t waiting_ = 0;  // workers waiting for, or holding, a turn at reading
    char buffer_[64 * 1024];   // used by the turn's holder only
};

}  // namespace

void serve(int in, ProtocolWriter& out, const bridge::Registry& registry, platform::Context& ctx) {
    bridge::TaskRunner tasks;
    Session session(in, out, registry, ctx, tasks);
    if (!tasks.spawn([&session] { session.work(); })) session.work();
    tasks.wait_idle();
}

}  // namespace tarnwick::hosts::stdio
