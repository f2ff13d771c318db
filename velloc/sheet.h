#pragma once

// The full-window overlay for side panels: a host layer with the key context "Sheet" (escape
// becomes Cancel), a focus trap, an optional backdrop that answers presses outside the panel,
// and the panel as the caller's content (its side, size and motion are the content's). It has
// no open state and no veto: it shows while the caller renders it, and each way of closing
// calls `request_close` and then `on_close`. Cancel continues outwards after the sheet ran.
// Where it paints is the caller's choice; keep passing the same focus handle across frames.

#include <functional>
#include <memory>
#include <optional>

#include "ui/elements/div.h"
#include "velloc/button.h"
#include "velloc/move_assign.h"

namespace velloc {

class Sheet {
public:
    Sheet(Sheet&&) = default;
    Sheet& operator=(Sheet&& other) { return velloc::move_assign(*this, std::move(other)); }
    explicit Sheet(ui::App& app);

    Sheet&& request_close(std::function<void(ui::Window&, ui::App&)> callback) && {
        m_callbacks->request_close = std::move(callback);
        return std::move(*this);
    }
    Sheet&& on_close(ClickHandler callback) && {
        m_callbacks->on_close = std::move(callback);
        return std::move(*this);
    }
    Sheet&& focus_handle(const ui::FocusHandle& handle) && {
        m_focus_handle = handle;
        return std::move(*this);
    }
    Sheet&& backdrop_top(ui::Pixels y) && {
        m_backdrop_top = y;
        return std::move(*this);
    }
    template<ui::IntoElement E> Sheet&& backdrop(E&& element) && {
        m_backdrop = ui::into_any_element(std::forward<E>(element));
        return std::move(*this);
    }
    template<ui::IntoElement E> Sheet&& content(E&& element) && {
        m_content = ui::into_any_element(std::forward<E>(element));
        return std::move(*this);
    }
    Sheet&& overlay(bool value) && {
        m_overlay = value;
        return std::move(*this);
    }
    Sheet&& overlay_closable(bool value) && {
        m_overlay_closable = value;
        return std::move(*this);
    }
    Sheet&& style(ui::StyleRefinement refinement) && {
        m_style = std::move(refinement);
        return std::move(*this);
    }

    ui::AnyElement render(ui::Window& window, ui::App& app) &&;
    ui::AnyElement into_element() &&;

private:
    struct Callbacks {
        std::function<void(ui::Window&, ui::App&)> request_close { [](ui::Window&, ui::App&) {} };
        ClickHandler on_close { [](const ui::ClickEvent&, ui::Window&, ui::App&) {} };

        void close(ui::Window& window, ui::App& app) const {
            ui::ClickEvent click {};
            request_close(window, app);
            on_close(click, window, app);
        }
    };

    ui::StyleRefinement m_style;
    std::optional<ui::Pixels> m_backdrop_top;
    ui::FocusHandle m_focus_handle;
    std::shared_ptr<Callbacks> m_callbacks { std::make_shared<Callbacks>() };
    ui::AnyElement m_backdrop;
    ui::AnyElement m_content;
    bool m_overlay { true };
    bool m_overlay_closable { true };
};

} // namespace velloc
