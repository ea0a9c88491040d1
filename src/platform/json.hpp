#pragma once
// The program's one JSON type: members keep the order they were written in, so records come out in the
// order their readers expect.
#include <nlohmann/json.hpp>

namespace tarnwick {

using Json = nlohmann::ordered_json;

}  // namespace tarnwick
