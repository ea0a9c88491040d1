#pragma once
// The away-from-the-desk question's commands: the page reads the open question (get_idle_question) and
// answers it (answer_idle_question) on the window program's desk; the event "idle-question" tells it when the
// question changes. Without a desk (the stdio host) no question is ever open.
#include <memory>

#include "bridge/registry.hpp"
#include "features/idle/desk.hpp"

namespace tarnwick::features::idle {

bridge::CommandList commands(std::shared_ptr<Desk> desk);

}  // namespace tarnwick::features::idle
