#pragma once

// The kit's state of one window, a plugin of the window root: the overlay layers of dialogs
// and sheets (tooltips and notifications join them), the rem size and the text style of the
// root from the kit theme, and the window's frame around the root. `WindowLayers::of` finds
// a window's layers. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/dialog.h"
#include "kit/sheet.h"
#include "ui/context.h"
#include "velloc/root.h"
#include "velloc/text_selection/scope.h"

namespace kit {

class WindowLayers {
public:
    WindowLayers(ui::Window& window, ui::Context<WindowLayers>& cx);

    // The layers of `window`, when it has a kit root.
    static std::optional<ui::Entity<WindowLayers>> of(ui::Window& window, ui::App& app);

    void open_dialog(DialogBuilder builder, bool alert, ui::Window& window, ui::Context<WindowLayers>& cx);
    void close_dialog(ui::Window& window, ui::Context<WindowLayers>& cx);
    size_t dialog_count() const { return m_dialogs.size(); }
    void open_sheet(SheetBuilder builder, ui::Window& window, ui::Context<WindowLayers>& cx);
    void close_sheet(ui::Window& window, ui::Context<WindowLayers>& cx);
    bool has_sheet() const { return m_sheet.has_value(); }

    // Root plugin.
    ui::AnyElement render(ui::Window& window, ui::Context<WindowLayers>& cx);
    void before_render(ui::Window& window, ui::Context<WindowLayers>& cx);
    void style(ui::Div& root, ui::Window& window, ui::Context<WindowLayers>& cx);
    ui::AnyElement wrap(ui::AnyElement root, velloc::Root&, ui::Window& window,
                        ui::Context<WindowLayers>& cx);

private:
    struct ActiveDialog {
        // Unique in the window: the dialog's element state is kept under it.
        uint64_t id;
        // When it opened among the window's layers; only the order counts.
        uint64_t opened;
        DialogBuilder builder;
        bool alert;
        ui::FocusHandle focus;
        std::optional<ui::FocusHandle> restore_focus;
        // Text behind the dialog takes no part in the window selection while it is open.
        velloc::TextSelectionScopeId selection_scope { velloc::TextSelectionScopeId::new_id() };
    };
    struct ActiveSheet {
        uint64_t opened;
        SheetBuilder builder;
        ui::FocusHandle focus;
        std::optional<ui::FocusHandle> restore_focus;
        velloc::TextSelectionScopeId selection_scope { velloc::TextSelectionScopeId::new_id() };
    };

    // `position` is the layer's place in the window's stack, 1 for the lowest.
    ui::AnyElement render_dialog(const ActiveDialog& active, uint64_t position, ui::Window& window,
                                 ui::Context<WindowLayers>& cx);
    ui::AnyElement render_sheet(const ActiveSheet& active, uint64_t position, ui::Window& window,
                                ui::Context<WindowLayers>& cx);
    void remove_dialog(uint64_t id, ui::Window& window);
    void remove_sheet(ui::Window& window);

    std::vector<ActiveDialog> m_dialogs;
    std::optional<ActiveSheet> m_sheet;
    uint64_t m_next_dialog_id { 1 };
    uint64_t m_next_opened { 1 };
    ui::WindowHandle m_window;
    // Redraws the touch selection's edit menu when the window selection's touch state changes.
    ui::Subscription m_touch_selection;
};

} // namespace kit
