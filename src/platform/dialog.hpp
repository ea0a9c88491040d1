#pragma once
// Native confirmation dialogs for C++ code (e.g. the update prompt). A call blocks the calling worker thread
// until the user answers; the dialog itself runs on the main thread.
#include <string_view>

namespace tarnwick::platform {

class Dialog {
public:
    virtual ~Dialog() = default;
    virtual bool confirm(std::string_view title, std::string_view message) = 0;
};

}  // namespace tarnwick::platform
