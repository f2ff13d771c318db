#pragma once

// The registry of the widget kit's dock panels: panel names to factories that build a panel
// view for a window. The layer only holds it; the kit fills it.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/elements/view.h"

namespace velloc {

using PanelFactory = std::function<ui::AnyView(const std::any& build_context, ui::Window&, ui::App&)>;

struct PanelRegistry {
    std::map<std::string, std::shared_ptr<const PanelFactory>> panels;
};

} // namespace velloc
