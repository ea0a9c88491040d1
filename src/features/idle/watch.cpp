/*
 * Turns input times, sleep signals and category states into a question about time away, and the
 * answer into actions to record. poll() and sleep_event() start a stretch through begin_away(),
 * which fills away_, and end it through came_back(), which empties away_ and opens or extends
 * open_. Both respect floor_, the latest input known from a resume or an answer. set_categories(),
 * set_settings() and answer() can drop the stretch and the question.
 */
#include "features/idle/watch.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "features/idle/messages.hpp"
#include "platform/log.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::idle {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTarget = "quorvel_lib::features::idle::watch";

// Sources that count the time since the last input give it again at each read, give or take the moment
// between their reading and ours: input this close to the one before a stretch is that same input.
constexpr auto kSameInput = 1s;
constexpr auto kShortestAway = 1min;
// While away the return is looked for this often: the question comes this soon after the user is back.
constexpr auto kReturnPoll = 2s;
constexpr auto kShortestPoll = 1s;

std::string_view label(Answer a) {
    switch (a) {
        case Answer::keep: return messages::kKeep;
        case Answer::as_break: return messages::kAsBreak;
        case Answer::end: return messages::kEndAt;
    }
    return {};
}

}  // namespace

// Rounds down: 12:00:30 to 12:43:10 is 42 minutes 40 seconds and gives 42.
std::chrono::minutes Question::minutes_away() const {
    return std::chrono::floor<std::chrono::minutes>(came_back - idle_since);
}

Watch::Watch(platform::idle::IdleSource* source, const platform::Clock& clock, Settings settings)
    : source_(source), clock_(clock) {
    set_settings(settings);
}

std::vector<std::int64_t> Watch::working() const {
    std::vector<std::int64_t> ids;
    for (const auto& c : categories_)
        if (c.state == WorkState::working && std::ranges::find(ids, c.id) == ids.end()) ids.push_back(c.id);
    return ids;
}

// Keeps the order of ids and can only shrink the list: a category that was dropped is not put back
// when it starts working again.
std::vector<std::int64_t> Watch::still_working(const std::vector<std::int64_t>& ids) const {
    const auto now = working();
    std::vector<std::int64_t> kept;
    for (auto id : ids)
        if (std::ranges::find(now, id) != now.end()) kept.push_back(id);
    return kept;
}

Update Watch::poll() {
    if (!settings_.enabled || !source_) return {};
    const auto reported = source_->last_input();
    if (!reported) return {};
    const Instant now = clock_.now();
    // A reading ahead of the clock counts as now, one behind floor_ counts as floor_. After a
    // resume at 08:00, a source that still reports 23:00 gives 08:00, so no stretch starts back in
    // the night.
    const Instant input = std::max(std::min(*reported, now), floor_);
    last_input_ = input;
    // Input from before a sleep signal is no return either: it lies behind the start of the
    // stretch.
    if (away_) return input > away_->since + kSameInput ? came_back(input) : Update{};
    if (now - input >= settings_.threshold) return begin_away(input, false);
    return {};
}

Update Watch::sleep_event(const platform::idle::SleepEvent& event) {
    // floor_ moves before the enabled check, so detection switched on later does not reach back
    // behind this resume.
    if (event.kind == platform::idle::SleepEvent::Kind::resumed) {
        // The resume is the user's doing, or will be taken as such: no stretch reaches back behind it.
        floor_ = std::max(floor_, event.at);
        if (!settings_.enabled || !away_) return {};  // (a resume without its sleep signal: when it slept is not known)
        return came_back(event.at);
    }
    if (!settings_.enabled) return {};
    if (away_) {
        // The stretch keeps its earlier start: last input at 12:00 and sleep at 12:20, once
        // already away, is one stretch from 12:00.
        away_->slept = true;
        return {};
    }
    return begin_away(event.at, true);
}

// A stretch away begins, about the working categories (those of the open question, while one is open).
Update Watch::begin_away(Instant since, bool slept) {
    auto ids = open_ ? still_working(open_->categories) : working();
    if (ids.empty()) return {};
    log::debug(kTarget, messages::kAwayLog, rfc3339::format_utc(since), fmt::join(ids, ","));
    away_ = Away{since, std::move(ids), slept};
    return {};
}

Update Watch::came_back(Instant at) {
    // Needs away_ to be set, which both callers check. It is emptied first, so no path below
    // leaves a stretch running.
    Away away = std::move(*away_);
    away_.reset();
    // 59 seconds end here without a question, exactly 60 go on, so a new question spans at least
    // one minute.
    if (at - away.since < kShortestAway) return {};
    if (open_) {
        // Only the end moves. A question from 12:00 to 12:30 followed by a stretch from 12:40 to
        // 13:00 reads as 60 minutes from 12:00.
        open_->came_back = std::max(open_->came_back, at);
        open_->slept = open_->slept || away.slept;
        open_->categories = still_working(open_->categories);
        if (open_->categories.empty()) {
            open_.reset();
            log::info(kTarget, messages::kWithdrawLog);
            return {Update::Kind::withdraw};
        }
        log::info(kTarget, messages::kExtendLog, rfc3339::format_utc(open_->idle_since), open_->minutes_away().count(),
                  open_->slept, fmt::join(open_->categories, ","));
        return {Update::Kind::extend, *open_};
    }
    auto ids = still_working(away.categories);
    if (ids.empty()) return {};
    open_ = Question{away.since, at, std::move(ids), away.slept};
    log::info(kTarget, messages::kAskLog, rfc3339::format_utc(open_->idle_since), open_->minutes_away().count(),
              open_->slept, fmt::join(open_->categories, ","));
    return {Update::Kind::ask, *open_};
}

Update Watch::set_categories(std::vector<CategoryState> states) {
    categories_ = std::move(states);
    // The stretch is trimmed before the question because a withdrawal below returns early.
    if (away_) {
        away_->categories = still_working(away_->categories);
        if (away_->categories.empty()) away_.reset();
    }
    if (open_) {
        open_->categories = still_working(open_->categories);
        if (open_->categories.empty()) {
            open_.reset();
            log::info(kTarget, messages::kWithdrawLog);
            return {Update::Kind::withdraw};
        }
    }
    return {};
}

Update Watch::set_settings(Settings settings) {
    // Zero becomes one minute. next_poll() relies on this: its clamp needs an upper bound no lower
    // than kShortestPoll.
    settings.threshold = std::max(settings.threshold, std::chrono::minutes(1));
    settings_ = settings;
    if (source_) source_->watch_for(settings_.threshold);
    if (settings_.enabled) return {};
    away_.reset();
    if (!open_) return {};
    open_.reset();
    log::info(kTarget, messages::kOffWithdrawLog);
    return {Update::Kind::withdraw};
}

std::vector<Action> Watch::answer(Answer answer) {
    if (!open_) return {};
    const Question question = std::move(*open_);
    open_.reset();
    away_.reset();
    const Instant now = clock_.now();
    // Answering is input: a stretch that began before it is over.
    floor_ = std::max(floor_, now);
    std::vector<Action> actions;
    if (answer != Answer::keep) {
        for (auto id : still_working(question.categories)) {
            // With idle_since 12:00, the return at 12:45 and the answer at 12:47, the break runs
            // from 12:00 to 12:47: "back" carries the moment of the answer, not came_back.
            if (answer == Answer::as_break) {
                actions.push_back({id, "break", question.idle_since});
                actions.push_back({id, "back", now});
            } else {
                actions.push_back({id, "out", question.idle_since});
            }
        }
    }
    std::vector<std::string> described;
    for (const auto& a : actions) described.push_back(fmt::format("{}:{}@{}", a.category_id, a.action, rfc3339::format_utc(a.at)));
    log::info(kTarget, messages::kAnswerLog, label(answer), fmt::join(described, ","));
    return actions;
}

std::optional<std::chrono::milliseconds> Watch::next_poll() const {
    using std::chrono::milliseconds;
    if (!settings_.enabled || !source_) return std::nullopt;
    if (away_) return kReturnPoll;
    if (!open_ && working().empty()) return std::nullopt;
    if (!last_input_) return milliseconds(0);
    // With a threshold of 10 minutes and input 4 minutes ago, 6 minutes are left. Rounding up
    // keeps the poll from falling just short of the threshold, and an overdue one still waits
    // kShortestPoll.
    const auto left = std::chrono::ceil<milliseconds>(*last_input_ + settings_.threshold - clock_.now());
    return std::clamp<milliseconds>(left, kShortestPoll, settings_.threshold);
}

QuestionTexts texts_for(const Question& question, std::chrono::seconds utc_offset) {
    // Shifts to local time, then drops the date: 23:50:30 UTC with an offset of nine hours is
    // 08:50:30 the next day and shows as 08:50.
    const auto local = std::chrono::floor<std::chrono::minutes>(question.idle_since + utc_offset);
    const std::chrono::hh_mm_ss clock_time(local - std::chrono::floor<std::chrono::days>(local));
    const std::string at = fmt::format("{:02}:{:02}", clock_time.hours().count(), clock_time.minutes().count());
    return {fmt::format(messages::kQuestion, at, question.minutes_away().count()),
            std::string(messages::kKeep), std::string(messages::kAsBreak), fmt::format(messages::kEndAt, at)};
}

}  // namespace tarnwick::features::idle
