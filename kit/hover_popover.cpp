#include "kit/hover_popover.h"

#include <string>

#include "kit/card.h"
#include "kit/theme.h"
#include "ui/elements/anchored.h"
#include "ui/elements/canvas.h"
#include "ui/elements/deferred.h"
#include "ui/elements/div.h"
#include "ui/window.h"
#include "velloc/text/text_view.h"

namespace kit {

namespace {

constexpr float hover_width_px = 360;

// Plain text shown as written: every character Markdown would read as markup is escaped.
std::string escaped_markdown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (std::string_view("\\`*_{}[]<>()#+-.!|~").find(c) != std::string_view::npos) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

std::string hover_markdown(const velloc::lsp::Hover& hover) {
    std::string out;
    for (const auto& content : hover.contents) {
        if (!out.empty()) {
            out += "\n\n";
        }
        out += content.kind == velloc::lsp::MarkupKind::Markdown ? content.value
                                                                 : escaped_markdown(content.value);
    }
    return out;
}

std::optional<ui::AnyElement> render_hover_popover(const velloc::InputBaseState& field,
                                                   const ui::Entity<velloc::InputBaseState>& handle,
                                                   const ui::Entity<velloc::TextViewState>& view, ui::Window&,
                                                   ui::App& app) {
    if ((!field.hover && !field.hovered_diagnostic) || !field.last_layout) {
        return std::nullopt;
    }
    // An open menu is what the keys go to: a hover left from before never covers it.
    if (field.completion_menu_open || field.code_action_menu_open) {
        return std::nullopt;
    }
    size_t anchor_offset = field.hover ? field.hover_range.start : field.hovered_diagnostic->range.start;
    // Nothing for text scrolled out of view.
    auto at = field.shown_position_for_offset(anchor_offset);
    if (!at) {
        return std::nullopt;
    }
    const Theme& theme = Theme::global(app);
    ui::Div bubble = popover_card(ui::div()
                                      .id("kit-hover-popover")
                                      .occlude()
                                      .relative()
                                      .flex()
                                      .flex_col()
                                      .gap(ui::px(6))
                                      .p_x(ui::px(10))
                                      .p_y(ui::px(8))
                                      .rounded(ui::px(theme.radius)),
                                  theme, CardShadow { 0.16f, 3, 12 });
    if (field.hovered_diagnostic) {
        bubble = std::move(bubble).child(ui::div()
                                             .id("kit-hover-diagnostic")
                                             .text_color(theme.colors.danger)
                                             .child(field.hovered_diagnostic->diagnostic.message));
    }
    if (field.hover) {
        bubble = std::move(bubble).child(
            ui::div()
                .id("kit-hover-contents")
                .w(ui::px(hover_width_px))
                .child(velloc::TextView::markdown("kit-hover-markdown",
                                                  velloc::SharedString(hover_markdown(*field.hover)))
                           .state(view)));
    }
    // A press outside the bubble ends the hover once the press has been handled: a Ctrl+click
    // follows the definition link under it first, which clearing now would take away.
    bubble = std::move(bubble).child(
        ui::canvas([](ui::Bounds<ui::Pixels> bounds, ui::ElementContext&) { return bounds; },
                   [weak = handle.downgrade()](ui::Bounds<ui::Pixels>, ui::Bounds<ui::Pixels>& bounds,
                                               ui::ElementContext& cx) {
                       cx.on_mouse_event<ui::MouseDownEvent>([weak, bounds](const ui::MouseDownEvent& event,
                                                                            ui::DispatchPhase phase,
                                                                            ui::Window&, ui::App& app) {
                           if (phase == ui::DispatchPhase::Capture && !bounds.contains(event.position)) {
                               app.defer([weak](ui::App& app) {
                                   (void)weak.update(
                                       app, [](velloc::InputBaseState& s, velloc::InputBaseState::Cx& cx) {
                                           s.clear_hover_state(cx);
                                       });
                               });
                           }
                       });
                   })
            .absolute()
            .inset_0());
    // Anchored at the middle of the line with half a line of offset: above the line, and when
    // that does not fit, flipped below it rather than over the text it describes.
    float half_line = field.last_layout->line_height / 2;
    ui::Point<ui::Pixels> point { at->x, ui::px(at->y.value + half_line) };
    return ui::into_any_element(ui::deferred(ui::anchored()
                                                 .position(point)
                                                 .position_mode(ui::AnchoredPositionMode::Window)
                                                 .anchor(ui::AnchorCorner::BottomLeft)
                                                 .offset({ ui::px(0), ui::px(-(half_line + 4)) })
                                                 .child(std::move(bubble)))
                                    .with_priority(1));
}

} // namespace kit
