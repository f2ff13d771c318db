#include "kit/hover_popover.h"

#include <string>
#include <vector>

#include "kit/card.h"
#include "kit/theme.h"
#include "ui/elements/anchored.h"
#include "ui/elements/canvas.h"
#include "ui/elements/deferred.h"
#include "ui/elements/div.h"
#include "ui/window.h"

namespace kit {

namespace {

constexpr float hover_max_width_px = 420;

struct HoverBlock {
    std::string text;
    bool code { false };
};

// Paragraphs and fenced code blocks of the contents; everything else is shown as written.
std::vector<HoverBlock> hover_blocks(const velloc::lsp::Hover& hover) {
    std::vector<HoverBlock> blocks;
    for (const auto& content : hover.contents) {
        if (content.kind == velloc::lsp::MarkupKind::PlainText) {
            blocks.push_back({ content.value, false });
            continue;
        }
        std::string_view rest = content.value;
        std::optional<HoverBlock> open;
        std::string paragraph;
        auto flush = [&] {
            while (!paragraph.empty() && paragraph.back() == '\n') {
                paragraph.pop_back();
            }
            // A paragraph that is one code span reads as code.
            bool one_span = paragraph.size() > 2 && paragraph.front() == '`' && paragraph.back() == '`' &&
                            paragraph.find('`', 1) == paragraph.size() - 1;
            if (one_span) {
                blocks.push_back({ paragraph.substr(1, paragraph.size() - 2), true });
            } else if (!paragraph.empty()) {
                blocks.push_back({ std::move(paragraph), false });
            }
            paragraph.clear();
        };
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
            if (line.starts_with("```")) {
                if (open) {
                    if (!open->text.empty() && open->text.back() == '\n') {
                        open->text.pop_back();
                    }
                    blocks.push_back(std::move(*open));
                    open.reset();
                } else {
                    flush();
                    open = HoverBlock { {}, true };
                }
                continue;
            }
            std::string& into = open ? open->text : paragraph;
            into.append(line);
            into.push_back('\n');
        }
        if (open) {
            blocks.push_back(std::move(*open));
        }
        flush();
    }
    return blocks;
}

} // namespace

std::optional<ui::AnyElement> render_hover_popover(const velloc::InputBaseState& field,
                                                   const ui::Entity<velloc::InputBaseState>& handle,
                                                   ui::Window&, ui::App& app) {
    if ((!field.hover && !field.hovered_diagnostic) || !field.input_bounds || !field.last_layout) {
        return std::nullopt;
    }
    size_t anchor_offset = field.hover ? field.hover_range.start : field.hovered_diagnostic->range.start;
    auto at = field.line_and_position_for_offset(anchor_offset);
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
                                      .max_w(ui::px(hover_max_width_px))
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
        size_t index = 0;
        for (HoverBlock& block : hover_blocks(*field.hover)) {
            ui::Div piece = ui::div().id(ui::ElementId("kit-hover-block", index++));
            if (block.code) {
                piece = std::move(piece)
                            .font_family(theme.mono_font_family)
                            .text_size(ui::px(theme.mono_font_size))
                            .p(ui::px(4))
                            .rounded(ui::px(4))
                            .bg(theme.colors.muted);
            }
            bubble = std::move(bubble).child(std::move(piece).child(std::move(block.text)));
        }
    }
    // A press outside the bubble ends the hover.
    bubble = std::move(bubble).child(
        ui::canvas([](ui::Bounds<ui::Pixels> bounds, ui::ElementContext&) { return bounds; },
                   [handle](ui::Bounds<ui::Pixels>, ui::Bounds<ui::Pixels>& bounds, ui::ElementContext& cx) {
                       cx.on_mouse_event<ui::MouseDownEvent>([handle, bounds](const ui::MouseDownEvent& event,
                                                                              ui::DispatchPhase phase,
                                                                              ui::Window&, ui::App& app) {
                           if (phase == ui::DispatchPhase::Capture && !bounds.contains(event.position)) {
                               handle.update(app,
                                             [](velloc::InputBaseState& s, velloc::InputBaseState::Cx& cx) {
                                                 s.clear_hover_state(cx);
                                             });
                           }
                       });
                   })
            .absolute()
            .inset_0());
    // Anchored at the middle of the line with half a line of offset: above the line, and when
    // that does not fit, flipped below it rather than over the text it describes.
    float half_line = field.last_layout->line_height / 2;
    ui::Point<ui::Pixels> point { ui::px(field.input_bounds->origin.x.value + at->point.x.value),
                                  ui::px(field.input_bounds->origin.y.value + at->point.y.value +
                                         half_line) };
    return ui::into_any_element(ui::deferred(ui::anchored()
                                                 .position(point)
                                                 .position_mode(ui::AnchoredPositionMode::Window)
                                                 .anchor(ui::AnchorCorner::BottomLeft)
                                                 .offset({ ui::px(0), ui::px(-(half_line + 4)) })
                                                 .child(std::move(bubble)))
                                    .with_priority(1));
}

} // namespace kit
