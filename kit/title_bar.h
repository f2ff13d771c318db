#pragma once

// The title-bar element at the top of a window's content: a 52 px row that leaves room for
// the window controls, moves the window when pressed on its background and then moved, and
// toggles the window's size on a double click where the platform offers it. Its children are
// laid out in the row; interactive children keep their presses to themselves.

#include <vector>

#include "ui/elements/div.h"
#include "velloc/move_assign.h"

namespace kit {

inline constexpr float title_bar_height_px = 52;

class TitleBar : public ui::Styled<TitleBar> {
public:
    TitleBar() = default;
    TitleBar(TitleBar&&) = default;
    TitleBar& operator=(TitleBar&& other) { return velloc::move_assign(*this, std::move(other)); }

    ui::StyleRefinement& style_refinement() { return m_style; }
    template<ui::IntoElement E> TitleBar&& child(E&& element) && {
        m_children.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    ui::StyleRefinement m_style;
    std::vector<ui::AnyElement> m_children;
};

} // namespace kit
