/*
 * Turns the time clock state last published into a status report, and that report into printable
 * lines. status_report moves the published figures on to the given instant through
 * tray::clocks_at, fills one entry per clock and takes its summary text from the tray's tooltip.
 * status_text reads nothing but the finished report. A signed-out state ends both early, so such a
 * report has no work day and no categories.
 */
#include "features/desktop/status.hpp"

#include <fmt/format.h>

#include "features/desktop/messages.hpp"
#include "features/tray/clock.hpp"
#include "features/tray/menu.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::desktop {

namespace msg = messages;
using namespace std::chrono;
using tray::WorkState;

namespace {

std::string_view state_text(WorkState state) {
    switch (state) {
        case WorkState::Working: return msg::kStateWorking;
        case WorkState::OnBreak: return msg::kStateOnBreak;
        case WorkState::Finished: return msg::kStateFinished;
        case WorkState::NotStarted: break;
    }
    return msg::kStateNotStarted;
}

std::string line_of(const tray::CategoryClock& c) {
    // A one-shot category gets an empty line, which status_text skips; it still has its entry in
    // the report.
    if (c.kind == tray::CategoryKind::one_shot) return {};
    const std::string today = tray::format_minutes(c.today);
    if (c.state == WorkState::Working)
        return fmt::format(fmt::runtime(msg::kStatusRunning), c.name, state_text(c.state), tray::format_minutes(c.worked), today);
    // On a break the break's own length stands where a working category shows the time worked.
    if (c.state == WorkState::OnBreak)
        return fmt::format(fmt::runtime(msg::kStatusRunning), c.name, state_text(c.state), tray::format_minutes(c.on_break), today);
    return fmt::format(fmt::runtime(msg::kStatusIdle), c.name, state_text(c.state), today);
}

}  // namespace

StatusReport status_report(const tray::Published& published, tray::Instant now) {
    StatusReport report;
    report.signed_in = published.state.signed_in;
    if (!report.signed_in) {
        report.text = msg::kSignedOut;
        return report;
    }
    report.work_day = published.state.work_day;
    const auto clocks = tray::clocks_at(published, now);
    // One index reads both lists, so this relies on clocks_at giving one clock per published
    // category, in the published order.
    for (size_t i = 0; i < clocks.size(); ++i) {
        const auto& c = clocks[i];
        const auto& p = published.state.categories[i];
        StatusCategory s;
        s.id = c.id;
        s.name = c.name;
        s.category_type = p.category_type;
        s.state = p.state;
        s.actions = c.actions;
        if (c.session_start) s.session_started_at = rfc3339::format_utc_z(*c.session_start);
        s.running_seconds = c.worked.count();
        if (c.state == WorkState::OnBreak) s.break_seconds = c.on_break.count();
        s.today_seconds = c.today.count();
        s.text = line_of(c);
        report.categories.push_back(std::move(s));
    }
    // The tooltip's lines: what runs, or the program's name.
    const auto menu = tray::build_menu({.clocks = clocks, .signed_in = true, .busy = {}});
    std::string text = menu.tooltip;
    // The search resumes where the replacement was put; " / " holds no newline, so it moves on and
    // ends: "a\nb" becomes "a / b".
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, " / ");
    report.text = std::move(text);
    return report;
}

std::string status_text(const StatusReport& report) {
    if (!report.signed_in) return fmt::format("{}\n", msg::kSignedOut);
    std::string out;
    for (const auto& c : report.categories)
        if (!c.text.empty()) out += c.text + "\n";
    // Tests the categories, not the text: with one-shot categories alone the result is empty,
    // without this message.
    if (report.categories.empty()) out = fmt::format("{}\n", msg::kNoCategories);
    return out;
}

}  // namespace tarnwick::features::desktop
