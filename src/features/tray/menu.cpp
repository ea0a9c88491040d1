#include "features/tray/menu.hpp"

#include <fmt/format.h>

#include "features/tray/messages.hpp"

namespace tarnwick::features::tray {

namespace {

using platform::desktop::TrayIcon;

struct Offer {
    std::string_view action;
    std::string_view label;
    Choice choice;
};

// The time clock screen's buttons for a category in its state.
std::vector<Offer> offers(const CategoryClock& clock) {
    if (clock.kind == CategoryKind::one_shot) return {{"log", messages::kLog, Choice::open_record_dialog}};
    switch (clock.state) {
        case WorkState::Working:
            return {{"break", messages::kBreak, Choice::record}, {"out", messages::kEnd, Choice::record}};
        case WorkState::OnBreak: return {{"back", messages::kBack, Choice::record}};
        case WorkState::NotStarted:
        case WorkState::Finished: break;
    }
    return {{"in", messages::kStart, Choice::record}};
}

MenuEntry entry(std::string label, Choice choice, bool enabled = true, std::int64_t category_id = 0,
                std::string action = {}) {
    MenuEntry e;
    e.label = std::move(label);
    e.enabled = enabled;
    e.choice = choice;
    e.category_id = category_id;
    e.action = std::move(action);
    return e;
}

std::string tooltip_line(const CategoryClock& clock, Instant now) {
    if (clock.state == WorkState::Working) {
        if (!clock.timed) return fmt::format(fmt::runtime(messages::kTooltipWorkingUntimed), clock.name);
        return fmt::format(fmt::runtime(messages::kTooltipWorking), clock.name, format_minutes(clock.session_worked));
    }
    if (!clock.state_since) return fmt::format(fmt::runtime(messages::kTooltipOnBreakUntimed), clock.name);
    const auto on_break = std::chrono::duration_cast<std::chrono::seconds>(now - *clock.state_since);
    return fmt::format(fmt::runtime(messages::kTooltipOnBreak), clock.name, format_minutes(on_break));
}

}  // namespace

TrayMenu build_menu(const MenuInput& input) {
    TrayMenu menu;
    std::vector<std::string> running;
    bool working = false, on_break = false;
    for (const auto& clock : input.clocks) {
        if (clock.kind != CategoryKind::duration) continue;
        if (clock.state == WorkState::Working) working = true;
        if (clock.state == WorkState::OnBreak) on_break = true;
        if (clock.state == WorkState::Working || clock.state == WorkState::OnBreak)
            running.push_back(tooltip_line(clock, input.now));
    }
    menu.icon = working ? TrayIcon::working : on_break ? TrayIcon::on_break : TrayIcon::idle;
    if (running.empty()) {
        menu.tooltip = messages::kTooltipIdle;
    } else {
        for (size_t i = 0; i < running.size(); ++i) menu.tooltip += (i ? "\n" : "") + running[i];
    }

    if (input.signed_in) {
        for (const auto& clock : input.clocks) {
            const bool enabled = !input.busy.contains(clock.id);
            for (const auto& offer : offers(clock)) {
                menu.entries.push_back(entry(fmt::format(fmt::runtime(messages::kEntry), clock.name, offer.label),
                                             offer.choice, enabled, clock.id, std::string(offer.action)));
            }
        }
        if (input.clocks.empty())
            menu.entries.push_back(entry(std::string(messages::kNoCategories), Choice::show_window, false));
        MenuEntry line;
        line.separator = true;
        menu.entries.push_back(line);
    }
    menu.entries.push_back(entry(std::string(messages::kShowWindow), Choice::show_window));
    menu.entries.push_back(entry(std::string(messages::kQuit), Choice::quit));
    return menu;
}

platform::desktop::TrayView tray_view(const TrayMenu& menu, const std::function<void(const MenuEntry&)>& choose) {
    platform::desktop::TrayView view;
    view.icon = menu.icon;
    view.tooltip = menu.tooltip;
    for (const auto& e : menu.entries) {
        if (e.separator) {
            view.items.push_back(platform::desktop::TrayItem::line());
            continue;
        }
        platform::desktop::TrayItem item;
        item.label = e.label;
        item.enabled = e.enabled;
        item.activate = [choose, e] { choose(e); };
        view.items.push_back(std::move(item));
    }
    return view;
}

}  // namespace tarnwick::features::tray
