#pragma once

// The settings window's actions: opening the settings window, the About dialog and the update
// check. Their handlers are installed with the settings window.

#include <string_view>

#include "ui/action.h"

namespace quenza::settings {

struct OpenSettings : ui::ActionBase<OpenSettings> {
    static constexpr std::string_view action_name = "settings::OpenSettings";
};
struct AboutTheQuenza : ui::ActionBase<AboutTheQuenza> {
    static constexpr std::string_view action_name = "settings::AboutTheQuenza";
};
struct CheckForUpdates : ui::ActionBase<CheckForUpdates> {
    static constexpr std::string_view action_name = "settings::CheckForUpdates";
};

} // namespace quenza::settings
