#pragma once
// The away-from-the-desk question of the window program, shared by its two places: the window's dialog (the
// page's commands, on the bridge's workers) and the notification (on the main loop). One Watch decides; the
// desk numbers its questions, shows the open one to whoever asks, and lets exactly one answer close it.
//
// The main loop feeds it (poll, sleep_event, set_categories, set_settings) once started; any thread may read
// the open question and answer it. A listener hears of every change of the open question (asked, extended,
// withdrawn, answered), on the thread that made it. Until it is started (the stdio host, a session without
// sources) no question is open and an answer finds none.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "features/idle/records.hpp"
#include "features/idle/watch.hpp"

namespace tarnwick::features::idle {

// The machine's offset from UTC at an instant, for the question's clock times and the recorded moments.
using UtcOffset = std::function<std::chrono::seconds(Instant)>;

// Records an answer's actions (the window program's record path); runs on the answering worker.
using Recorder = std::function<AnswerResult(const std::vector<Action>&)>;

class Desk {
public:
    // Main loop. `source` may be null (sleep only); it and the clock outlive the desk's use.
    void start(platform::idle::IdleSource* source, const platform::Clock& clock, Settings settings, UtcOffset offset);
    bool started() const;

    // Main loop, once started: what the watch decides, as its Update (the listener has heard of it by then).
    Update poll();
    Update sleep_event(const platform::idle::SleepEvent& event);
    Update set_categories(std::vector<CategoryState> states);
    Update set_settings(Settings settings);
    std::optional<std::chrono::milliseconds> next_poll() const;

    // Any thread: the open question, as the page and the notification show it.
    std::optional<ShownQuestion> shown() const;

    // Any thread: closes question `id` with the answer and records its actions through the recorder. A
    // question no longer open (answered in the other place, withdrawn, or not this one) records nothing and
    // answers kNotOpen.
    AnswerResult answer(std::int64_t id, Answer answer);

    void listen(std::function<void()> listener);
    void set_recorder(Recorder recorder);

private:
    template <typename Decide>
    Update feed(Decide decide);
    Update changed(Update update);
    void tell();

    mutable std::mutex mutex_;
    std::unique_ptr<Watch> watch_;
    UtcOffset offset_;
    Recorder recorder_;
    std::function<void()> listener_;
    std::int64_t last_id_ = 0;
    std::optional<ShownQuestion> shown_;
};

// The name of an answer as the page sends it ("keep", "as_break", "end").
std::optional<Answer> answer_named(std::string_view name);

// An instant as RFC 3339 with the machine's offset, to the second: "2025-03-03T09:00:00+09:00".
std::string local_rfc3339(Instant at, std::chrono::seconds utc_offset);

}  // namespace tarnwick::features::idle
