#pragma once

// The kit's dialogs, shown in a window's overlay layer: `open_dialog(window, app, builder)`
// puts one on top and focuses it; the builder runs every frame and shapes the panel (size,
// padding, radius, colour, body and footer) and its handlers. Closing it, by its keys, its
// buttons, a press outside or `close_dialog`, removes it and gives the focus back to what had
// it when it opened. An alert dialog ignores presses outside.
//     kit::open_dialog(window, app, [](kit::Dialog d, ui::Window&, ui::App&) {
//         return std::move(d).w(ui::px(268)).child(...).footer(...);
//     });

#include <functional>
#include <optional>
#include <vector>

#include "ui/elements/div.h"
#include "velloc/dialog.h"

namespace kit {

class Dialog : public ui::Styled<Dialog> {
public:
    Dialog() = default;
    Dialog(Dialog&&) = default;
    Dialog& operator=(Dialog&&) = default;

    // The panel's style.
    ui::StyleRefinement& style_refinement() { return m_panel_style; }

    template<ui::IntoElement E> Dialog&& child(E&& element) && {
        m_body.push_back(ui::into_any_element(std::forward<E>(element)));
        return std::move(*this);
    }
    Dialog&& child(std::string text) && { return std::move(*this).child(ui::text(std::move(text))); }
    template<ui::IntoElement E> Dialog&& footer(E&& element) && {
        m_footer = ui::into_any_element(std::forward<E>(element));
        return std::move(*this);
    }
    Dialog&& alert(bool value = true) && {
        m_alert = value;
        return std::move(*this);
    }
    Dialog&& overlay_closable(bool value) && {
        m_overlay_closable = value;
        return std::move(*this);
    }
    Dialog&& keyboard(bool value) && {
        m_keyboard = value;
        return std::move(*this);
    }
    Dialog&& on_ok(velloc::DialogVeto handler) && {
        m_on_ok = std::move(handler);
        return std::move(*this);
    }
    Dialog&& on_cancel(velloc::DialogVeto handler) && {
        m_on_cancel = std::move(handler);
        return std::move(*this);
    }
    Dialog&& on_close(velloc::ClickHandler handler) && {
        m_on_close = std::move(handler);
        return std::move(*this);
    }

    bool is_alert() const { return m_alert; }

private:
    friend class WindowLayers;

    ui::StyleRefinement m_panel_style;
    std::vector<ui::AnyElement> m_body;
    ui::AnyElement m_footer;
    bool m_alert { false };
    bool m_overlay_closable { true };
    bool m_keyboard { true };
    velloc::DialogVeto m_on_ok;
    velloc::DialogVeto m_on_cancel;
    velloc::ClickHandler m_on_close;
};

using DialogBuilder = std::function<Dialog(Dialog, ui::Window&, ui::App&)>;

// Opens a dialog on top of the window's others and focuses it.
void open_dialog(ui::Window& window, ui::App& app, DialogBuilder builder);
// As open_dialog, as an alert dialog.
void open_alert_dialog(ui::Window& window, ui::App& app, DialogBuilder builder);
// Closes the topmost dialog, running its close callbacks; nothing when none is open.
void close_dialog(ui::Window& window, ui::App& app);
bool has_active_dialog(ui::Window& window, ui::App& app);

} // namespace kit
