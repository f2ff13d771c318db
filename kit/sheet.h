#pragma once

// The kit's side sheet, shown in a window's sheet layer: a panel sliding in from the right
// over a dimmed window. `open_sheet` focuses it; escape, a press outside or `close_sheet`
// closes it and gives the focus back.

#include <functional>
#include <vector>

#include "ui/elements/div.h"

namespace kit {

class Sheet : public ui::Styled<Sheet> {
public:
    Sheet() = default;
    Sheet(Sheet&&) = default;
    Sheet& operator=(Sheet&&) = default;

    ui::StyleRefinement& style_refinement() { return m_panel_style; }
    template<ui::IntoElement E> Sheet&& child(E&& element) && {
        m_body.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }
    Sheet&& child(std::string text) && { return std::move(*this).child(ui::text(std::move(text))); }
    Sheet&& width(ui::Pixels value) && {
        m_width = value;
        return std::move(*this);
    }

private:
    friend class WindowLayers;

    ui::StyleRefinement m_panel_style;
    std::vector<ui::AnyElement> m_body;
    ui::Pixels m_width { 320 };
};

using SheetBuilder = std::function<Sheet(Sheet, ui::Window&, ui::App&)>;

void open_sheet(ui::Window& window, ui::App& app, SheetBuilder builder);
void close_sheet(ui::Window& window, ui::App& app);

} // namespace kit
