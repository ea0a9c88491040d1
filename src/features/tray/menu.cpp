/*
 * Builds the tray menu from the category clocks and turns it into the view the desktop platform
 * shows. build_menu first picks the icon and tooltip from the running timed categories, then lists
 * the entries; tray_view ties each entry to the caller's choose function. Nothing is recorded
 * here: an entry only carries the choice, category and action to act on.
 */
#include "features/tray/menu.hpp"

#include <fmt/format.h>

#include "features/tray/messages.hpp"

namespace tarnwick::features::tray {

namespace {

using platform::desktop::TrayIcon;

struct Offer {
    std::string_view label;
    Choice choice;
};

// The tray's entry for one of the actions the time clock's buttons offer.
Offer offer_of(std::string_view action) {
    if (action == "log") return {messages::kLog, Choice::open_record_dialog};
    if (action == "break") return {messages::kBreak, Choice::record};
    if (action == "back") return {messages::kBack, Choice::record};
    if (action == "out") return {messages::kEnd, Choice::record};
    // Covers "in" and also any action not named above.
    return {messages::kStart, Choice::record};
}

// The action is kept beside the choice because several actions share Choice::record and differ
// only by this string.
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

// Expects a clock that is working or on a break; anything not working is worded as a break.
std::string tooltip_line(const CategoryClock& clock) {
    if (clock.state == WorkState::Working)
        return fmt::format(fmt::runtime(messages::kTooltipWorking), clock.name, format_minutes(clock.worked));
    return fmt::format(fmt::runtime(messages::kTooltipOnBreak), clock.name, format_minutes(clock.on_break));
}

}  // namespace

TrayMenu build_menu(const MenuInput& input) {
    TrayMenu menu;
    std::vector<std::string> running;
    bool working = false, on_break = false;
    for (const auto& clock : input.clocks) {
        // One-shot categories affect neither icon nor tooltip, but their actions still get entries
        // below.
        if (clock.kind != CategoryKind::duration) continue;
        if (clock.state == WorkState::Working) working = true;
        if (clock.state == WorkState::OnBreak) on_break = true;
        if (clock.state == WorkState::Working || clock.state == WorkState::OnBreak)
            running.push_back(tooltip_line(clock));
    }
    // Working wins over a break: with one category working and another on a break, the icon shows
    // working while the tooltip lists both.
    menu.icon = working ? TrayIcon::working : on_break ? TrayIcon::on_break : TrayIcon::idle;
    if (running.empty()) {
        menu.tooltip = messages::kTooltipIdle;
    } else {
        // The line break goes before each line but the first, so the tooltip does not end in an
        // empty line.
        for (size_t i = 0; i < running.size(); ++i) menu.tooltip += (i ? "\n" : "") + running[i];
    }

    if (input.signed_in) {
        for (const auto& clock : input.clocks) {
            // A busy category keeps its entries in place but disabled, all of them together.
            const bool enabled = !input.busy.contains(clock.id);
            for (const auto& action : clock.actions) {
                const Offer offer = offer_of(action);
                menu.entries.push_back(entry(fmt::format(fmt::runtime(messages::kEntry), clock.name, offer.label),
                                             offer.choice, enabled, clock.id, action));
            }
        }
        // Disabled, so this entry is only a notice; its choice is there to fill the field.
        if (input.clocks.empty())
            menu.entries.push_back(entry(std::string(messages::kNoCategories), Choice::show_window, false));
        MenuEntry line;
        line.separator = true;
        menu.entries.push_back(line);
    }
    // Added whether or not the user is signed in, so the window and quitting stay reachable.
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
        // Captures copies of the function and the entry, since the view may outlive both the menu
        // and this loop.
        item.activate = [choose, e] { choose(e); };
        view.items.push_back(std::move(item));
    }
    return view;
}

}  // namespace tarnwick::features::tray
