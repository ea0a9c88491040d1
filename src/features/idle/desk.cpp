/*
 * Keeps one Watch and the question it has open behind a single mutex. The feeding calls pass
 * through feed, where the watch decides and changed brings shown_ into line under the lock; tell
 * runs the listener once the lock is released. answer takes the actions and closes the question
 * under that same lock, then tells the listener, then calls the recorder. Until start has made the
 * watch, feeds do nothing and answers are refused.
 */
#include "features/idle/desk.hpp"

#include <fmt/format.h>

#include "features/idle/messages.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::idle {

void Desk::start(platform::idle::IdleSource* source, const platform::Clock& clock, Settings settings, UtcOffset offset) {
    std::lock_guard lock(mutex_);
    offset_ = std::move(offset);
    watch_ = std::make_unique<Watch>(source, clock, settings);
}

bool Desk::started() const {
    std::lock_guard lock(mutex_);
    return watch_ != nullptr;
}

// Called with the mutex held: the shown question follows the watch's update.
Update Desk::changed(Update update) {
    // A new id is taken for ask alone. An extended question keeps its id, so an answer from a
    // dialog opened earlier still matches: ask gives 1, extend stays at 1, the next ask gives 2.
    switch (update.kind) {
        case Update::Kind::none: return update;
        case Update::Kind::withdraw: shown_.reset(); return update;
        case Update::Kind::ask: ++last_id_; break;
        case Update::Kind::extend: break;
    }
    const auto& q = update.question;
    // The offset is the one in force when idle began; without an offset function the texts are in
    // UTC.
    auto texts = texts_for(q, offset_ ? offset_(q.idle_since) : std::chrono::seconds(0));
    shown_ = ShownQuestion{last_id_,
                           rfc3339::format_utc(q.idle_since),
                           rfc3339::format_utc(q.came_back),
                           q.minutes_away().count(),
                           q.slept,
                           q.categories,
                           std::move(texts.message),
                           std::move(texts.keep),
                           std::move(texts.as_break),
                           std::move(texts.end)};
    return update;
}

// Calls a copy of the listener with the mutex free, so a listener that reads shown() does not
// deadlock.
void Desk::tell() {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        listener = listener_;
    }
    if (listener) listener();
}

// Each feeding call: the watch decides under the lock, the listener hears of a change after it.
template <typename Decide>
Update Desk::feed(Decide decide) {
    Update update;
    {
        std::lock_guard lock(mutex_);
        if (!watch_) return {};
        update = changed(decide(*watch_));
    }
    if (update.kind != Update::Kind::none) tell();
    return update;
}

Update Desk::poll() {
    return feed([](Watch& w) { return w.poll(); });
}
Update Desk::sleep_event(const platform::idle::SleepEvent& event) {
    return feed([&](Watch& w) { return w.sleep_event(event); });
}
Update Desk::set_categories(std::vector<CategoryState> states) {
    return feed([&](Watch& w) { return w.set_categories(std::move(states)); });
}
Update Desk::set_settings(Settings settings) {
    return feed([&](Watch& w) { return w.set_settings(settings); });
}

std::optional<std::chrono::milliseconds> Desk::next_poll() const {
    std::lock_guard lock(mutex_);
    if (!watch_) return std::nullopt;
    return watch_->next_poll();
}

std::optional<ShownQuestion> Desk::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

AnswerResult Desk::answer(std::int64_t id, Answer answer) {
    std::vector<Action> actions;
    Recorder recorder;
    {
        std::lock_guard lock(mutex_);
        // The check, the taking of the actions and the reset share one lock, so two threads
        // answering the same id cannot both get actions.
        if (!watch_ || !shown_ || shown_->id != id) return {false, std::string(messages::kNotOpen), 0, 0};
        actions = watch_->answer(answer);
        shown_.reset();
        // Copied out so that a slow recorder runs without the lock and does not hold up the main
        // loop's polls.
        recorder = recorder_;
    }
    // Withdrawn from the other place before anything is recorded: a second answer finds nothing open.
    tell();
    // Tested before the recorder: an answer that needs no records succeeds even where nothing can
    // be recorded.
    if (actions.empty()) return {true, "", 0, 0};
    if (!recorder) return {false, std::string(messages::kCannotRecord), 0, 0};
    return recorder(actions);
}

void Desk::listen(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Desk::set_recorder(Recorder recorder) {
    std::lock_guard lock(mutex_);
    recorder_ = std::move(recorder);
}

std::optional<Answer> answer_named(std::string_view name) {
    if (name == "keep") return Answer::keep;
    if (name == "as_break") return Answer::as_break;
    if (name == "end") return Answer::end;
    return std::nullopt;
}

std::string local_rfc3339(Instant at, std::chrono::seconds utc_offset) {
    using namespace std::chrono;
    // The offset is added before the split into day and time, so the date follows local time:
    // 20:00 UTC at +9 hours is 05:00 on the next day.
    const auto local = floor<seconds>(at) + utc_offset;
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{local - day};
    const auto off = utc_offset.count();
    // The sign is printed apart, so the parts come from the absolute value: -12600 gives '-',
    // 12600 / 3600 = 3 and 1800 / 60 = 30, "-03:30".
    const auto abs = off < 0 ? -off : off;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), off < 0 ? '-' : '+', abs / 3600, abs % 3600 / 60);
}

}  // namespace tarnwick::features::idle
