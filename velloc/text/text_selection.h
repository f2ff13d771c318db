#pragma once

// The window-wide text selection as the window root sees it: the selected text of a window,
// and the selection layer element every root hosts as its first child. Rich-text views fill
// the selection; the layer numbers them in paint order by resetting the counter in
// `GlobalState` each frame. Main thread only.

#include <string>
#include <unordered_map>

#include "ui/elements/canvas.h"
#include "ui/window.h"

namespace velloc {

class TextSelection {
public:
    // The selection's text, its copy items joined with "\n"; empty without a selection.
    static std::string selected_text(ui::Window& window, ui::App& app);
    static void set_selected_text(ui::Window& window, ui::App& app, std::string text);
    static void clear(ui::Window& window, ui::App& app);

private:
    std::unordered_map<ui::WindowId, std::string> m_selected;
};

class TextSelectionLayer {
public:
    ui::AnyElement into_element() &&;
};

} // namespace velloc
