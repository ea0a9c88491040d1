#pragma once
// `tarnwick --status`: each category's state, running time and today's total as the page last published them,
// moved on to now; as lines of text (one a timed category: "仕事: 計測中 1時間23分（今日 2時間5分）") or as
// JSON for a status bar. Pure.
#include <optional>
#include <string>

#include "features/desktop/records.hpp"
#include "features/tray/board.hpp"

namespace tarnwick::features::desktop {

StatusReport status_report(const tray::Published& published, tray::Instant now);

// The lines, each ending in a newline.
std::string status_text(const StatusReport& report);

}  // namespace tarnwick::features::desktop
