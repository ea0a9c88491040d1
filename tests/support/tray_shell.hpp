#pragma once
// A desktop shell on the test's private session bus: it reads a StatusNotifierItem that the fake watcher knows
// of — its properties, and its menu with com.canonical.dbusmenu's GetLayout — and presses the menu's items with
// Event "clicked", as a panel does. Calls wait by running the default main context (bus_peer.hpp), so the code
// under test keeps answering meanwhile.
//
//   test::Shell shell(watcher.items().front());
//   shell.labels();          // {"仕事: 開始", "-", "ウィンドウを表示", "終了"}
//   shell.click("仕事: 開始");
#include <cstdint>
#include <string>
#include <vector>

#include "support/bus_peer.hpp"
#include "support/fake_status_notifier_watcher.hpp"

namespace tarnwick::test {

// One menu item as GetLayout gives it, its label as shown.
struct ShellItem {
    std::int32_t id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
};

class Shell {
public:
    explicit Shell(WatchedItem item) : item_(std::move(item)) {}

    // A string property of the item ("(none)" when it has none).
    std::string property(const char* name);
    std::string menu_path();
    std::vector<ShellItem> menu();
    // "label" per item, "-" for a separator, "(label)" for a disabled item: what a person sees.
    std::vector<std::string> labels();
    // Presses the item of that label; a test failure when there is none.
    void click(const std::string& label);

private:
    BusPeer peer_;
    WatchedItem item_;
};

}  // namespace tarnwick::test
