#pragma once
// Away from the desk: when to ask the user about a stretch without input while a category was working, and
// what each answer records. Pure decisions: input times come from an injected IdleSource, sleep events and
// the categories' states are handed in, time is read from the injected Clock; nothing here shows, records,
// waits or starts a thread. Not thread-safe: one caller (the window's main loop) serialises every call.
//
// How a stretch away goes:
//   - A poll reads the source's last input. No input for at least the threshold while a category is working
//     makes the user away since that last input, as the source reports it (not since the poll that noticed).
//   - The system going to sleep makes the user away since the sleep signal, unless already away since
//     earlier.
//   - The return is the first poll that sees input after that, or the resume. Then the watch asks
//     (Update::ask). While an earlier question is still open it extends that one instead (Update::extend):
//     the question then spans from its first start to the latest return.
//   - A stretch shorter than a minute (a sleep of a few seconds) is no stretch away.
//   - The answer gives the actions to record, as data: the caller records each through the record path
//     (record, then update_record to set its moment) or the offline queue. No answer changes nothing.
// A question is about the categories working when the stretch began and still working when it is asked and
// answered: a category on a break is never asked about, and one that stopped meanwhile is left alone. The
// question is withdrawn (Update::withdraw) when none is left, or when the detection is switched off.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/idle/source.hpp"

namespace tarnwick::features::idle {

using Instant = std::chrono::system_clock::time_point;

// A duration category's state today, as the time clock shows it.
enum class WorkState { not_started, working, on_break, finished };

struct CategoryState {
    std::int64_t id;
    WorkState state;
};

struct Settings {
    bool enabled = true;                  // off: no question at all, for idle time or sleep
    std::chrono::minutes threshold{10};   // no input this long is away; less than a minute counts as one
};

struct Question {
    Instant idle_since;                    // the last input before the stretch, or the sleep signal
    Instant came_back;                     // the first input after it as the source reports it, or the resume
    std::vector<std::int64_t> categories;  // the working categories it is about, in the order handed in
    bool slept = false;                    // the system slept during it
    std::chrono::minutes minutes_away() const;  // whole minutes from idle_since to came_back
};

struct Update {
    enum class Kind {
        none,
        ask,       // show `question`
        extend,    // the open question now reads as `question`
        withdraw,  // take the open question away: its answer would record nothing
    };
    Kind kind = Kind::none;
    Question question = {};
};

enum class Answer {
    keep,      // "そのまま記録": nothing changes
    as_break,  // "休憩として記録": a "break" when idle began and a "back" now
    end,       // "{}で終了": an "out" when idle began
};

struct Action {
    std::int64_t category_id;
    std::string_view action;  // "break", "back" or "out"
    Instant at;               // the moment the record must carry
    bool operator==(const Action&) const = default;
};

class Watch {
public:
    // `source` may be null (the session tells no input times): then only sleep makes a stretch away. The
    // source is told the threshold (IdleSource::watch_for).
    Watch(platform::idle::IdleSource* source, const platform::Clock& clock, Settings settings = {});

    // Reads the source once.
    Update poll();
    // A sleep signal, with the moment it came.
    Update sleep_event(const platform::idle::SleepEvent& event);
    // The duration categories' states now (after every change the time clock sees).
    Update set_categories(std::vector<CategoryState> states);
    Update set_settings(Settings settings);

    // Closes the open question with the user's answer: the actions to record, in order (for each category its
    // "break" before its "back"). Nothing when no question is open (it was answered already, or withdrawn).
    std::vector<Action> answer(Answer answer);

    const std::optional<Question>& question() const { return open_; }
    const Settings& settings() const { return settings_; }

    // How long the caller may wait before the next poll without missing a stretch or a return: soon while
    // away, else when the threshold since the last input is reached. Nothing while there is nothing to watch
    // (off, no source, no category working and no question open); ask again after set_categories.
    std::optional<std::chrono::milliseconds> next_poll() const;

private:
    struct Away {
        Instant since;
        std::vector<std::int64_t> categories;
        bool slept = false;
    };

    std::vector<std::int64_t> working() const;
    std::vector<std::int64_t> still_working(const std::vector<std::int64_t>& ids) const;
    Update begin_away(Instant since, bool slept);
    Update came_back(Instant at);

    platform::idle::IdleSource* source_;
    const platform::Clock& clock_;
    Settings settings_;
    std::vector<CategoryState> categories_;
    std::optional<Away> away_;
    std::optional<Question> open_;
    std::optional<Instant> last_input_;  // as last read, never before floor_
    Instant floor_{};                    // input known without the source: a resume, an answer
};

// The question's texts, with times in the machine's zone: `utc_offset` is its offset from UTC at idle_since.
struct QuestionTexts {
    std::string message;   // "{}から{}分間操作がありませんでした"
    std::string keep;      // "そのまま記録"
    std::string as_break;  // "休憩として記録"
    std::string end;       // "{}で終了"
};
QuestionTexts texts_for(const Question& question, std::chrono::seconds utc_offset);

}  // namespace tarnwick::features::idle
