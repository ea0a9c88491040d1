/*
 * Binds the two bridge commands to one shared Desk: one wraps the question it shows, the other
 * turns the answer's name into an Answer and passes it on with the question's id.
 */
#include "features/idle/commands.hpp"

#include <fmt/format.h>

#include "features/idle/messages.hpp"
#include "features/idle/records.hpp"

namespace tarnwick::features::idle {
namespace {

using bridge::Answer;

Answer<QuestionState> get_idle_question(const Desk& desk) { return QuestionState{desk.shown()}; }

// Waits for the records the answer makes: the dialog says what became of them.
Answer<AnswerResult> answer_idle_question(Desk& desk, const AnswerArgs& a) {
    // An unknown name is refused before the desk is touched, so the question stays open for
    // another answer.
    auto answer = answer_named(a.answer);
    if (!answer) return std::unexpected(fmt::format(fmt::runtime(messages::kBadAnswer), a.answer));
    return desk.answer(a.id, *answer);
}

}  // namespace

bridge::CommandList commands(std::shared_ptr<Desk> desk) {
    // Both handlers hold the shared pointer, so the desk lives as long as they do.
    if (!desk) desk = std::make_shared<Desk>();
    return {
        bridge::command("get_idle_question",
                        [desk](const bridge::NoArgs&, platform::Context&) { return get_idle_question(*desk); }),
        bridge::command("answer_idle_question",
                        [desk](const AnswerArgs& a, platform::Context&) { return answer_idle_question(*desk, a); }),
    };
}

}  // namespace tarnwick::features::idle
