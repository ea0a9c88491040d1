#pragma once
// What the tray shows, decided from the categories' clocks: each category's next actions exactly as the time
// clock screen's buttons offer them, in their order ("仕事: 開始"; "仕事: 休憩", "仕事: 終了"; "仕事: 休憩終了";
// a one-shot category "読書: 記録…"), then "ウィンドウを表示" and "終了"; the icon of the state; the tooltip
// with each running category and its running time ("仕事: 計測中 1時間23分", "仕事: 休憩中 12分").
// Pure; the window host turns the entries into platform/desktop/tray items and runs their choices.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "features/tray/clock.hpp"
#include "platform/desktop/tray.hpp"

namespace tarnwick::features::tray {

// What choosing an entry does.
enum class Choice {
    record,              // records `action` for `category_id` at once, as the time clock's dialog would
    open_record_dialog,  // opens the window's record dialog for (`category_id`, `action`): a one-shot entry
                         // takes a value and a memo
    show_window,
    quit,
};

struct MenuEntry {
    std::string label;
    bool enabled = true;
    bool separator = false;
    Choice choice = Choice::show_window;
    std::int64_t category_id = 0;
    std::string action;  // "in", "break", "back", "out" or "log"; empty for the window and quit entries
};

struct TrayMenu {
    platform::desktop::TrayIcon icon = platform::desktop::TrayIcon::idle;
    std::string tooltip;
    std::vector<MenuEntry> entries;
};

struct MenuInput {
    std::vector<CategoryClock> clocks;  // clocks_at, in the category list's order
    // Signed out there is nothing to record: no category entries (the window is where one signs in).
    bool signed_in = false;
    // Categories with a record on its way: their entries are disabled until it is answered, as the dialog's
    // buttons are while it saves.
    std::set<std::int64_t> busy;
};

TrayMenu build_menu(const MenuInput& input);

// The menu as the tray shows it: each entry's activation calls `choose` with (a copy of) the entry.
platform::desktop::TrayView tray_view(const TrayMenu& menu, const std::function<void(const MenuEntry&)>& choose);

}  // namespace tarnwick::features::tray
