#pragma once
// The away-from-the-desk question as the page and the notification show it, and the page's answer.
//
// A question has an id that stays while it is extended; an answer names it, so that a dialog left open over a
// question that has since been answered elsewhere, withdrawn or replaced by a newer one records nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/json/fields.hpp"

namespace tarnwick::features::idle {

// The open question, with its texts in the machine's time zone.
struct ShownQuestion {
    std::int64_t id = 0;
    std::string idle_since;  // RFC 3339, UTC: the last input before the stretch, or the sleep signal
    std::string came_back;   // RFC 3339, UTC
    std::int64_t minutes = 0;
    bool slept = false;
    std::vector<std::int64_t> category_ids;
    std::string message;   // "{}から{}分間操作がありませんでした"
    std::string keep;      // "そのまま記録"
    std::string as_break;  // "休憩として記録"
    std::string end;       // "{}で終了"
};
constexpr auto describe(json::Of<ShownQuestion>) {
    using R = ShownQuestion;
    return json::record<R>("IdleQuestion", json::Absent::null,
                           json::field("id", &R::id),
                           json::field("idle_since", &R::idle_since),
                           json::field("came_back", &R::came_back),
                           json::field("minutes", &R::minutes),
                           json::field("slept", &R::slept),
                           json::field("category_ids", &R::category_ids),
                           json::field("message", &R::message),
                           json::field("keep", &R::keep),
                           json::field("as_break", &R::as_break),
                           json::field("end", &R::end));
}

// get_idle_question's answer, and the payload of the event "idle-question" sent whenever it changes: the
// question open now, or null when none is.
struct QuestionState {
    std::optional<ShownQuestion> question;
};
constexpr auto describe(json::Of<QuestionState>) {
    using R = QuestionState;
    return json::record<R>("IdleQuestionState", json::Absent::null,
                           json::field("question", &R::question));
}

// answer_idle_question: the question's id and "keep", "as_break" or "end".
struct AnswerArgs {
    std::int64_t id = 0;
    std::string answer;
};
constexpr auto describe(json::Of<AnswerArgs>) {
    using R = AnswerArgs;
    return json::record<R>("IdleAnswerArgs", json::Absent::left_out,
                           json::field("id", &R::id),
                           json::field("answer", &R::answer));
}

// What the answer did: `success` false with the text to show when the question was no longer open or a record
// could not be made; `kept` counts the actions kept on the device for the service.
struct AnswerResult {
    bool success = false;
    std::string message;
    std::int64_t recorded = 0;
    std::int64_t kept = 0;
};
constexpr auto describe(json::Of<AnswerResult>) {
    using R = AnswerResult;
    return json::record<R>("IdleAnswerResult", json::Absent::null,
                           json::field("success", &R::success),
                           json::field("message", &R::message),
                           json::field("recorded", &R::recorded),
                           json::field("kept", &R::kept));
}

}  // namespace tarnwick::features::idle
