/*
 * Computes what stands beside and behind a code editor's text: the gutter's width, line numbers,
 * indent guides and fold chevrons. The width comes first, since guides and chevrons are placed
 * from the `gutter_width` stored in the frame's layout. The layout functions then walk the same
 * visible lines, and those that need a y advance it by every wrap row, which keeps them level with
 * the text. Chevrons are full elements that call back into the field when pressed.
 */
#include "velloc/input/gutter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fmt/format.h"
#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "ui/text/text_system.h"
#include "velloc/input/input_state.h"

namespace velloc {

namespace {

using Cx = InputBaseState::Cx;
constexpr float gutter_pad_px = 6.0F;
constexpr float fold_column_px = 18.0F;
// The largest number that fits the seven digits `number_width` allows; larger line numbers are
// shown as this one.
constexpr size_t max_line_number = 9'999'999;

size_t digit_count(size_t n) {
    size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

size_t number_width(const InputBaseState& state) {
    // Sized by the whole text, not the visible lines, so scrolling does not change the width. A
    // 12-line text still gets 3 digits, a 1200-line text gets 4.
    return std::clamp<size_t>(digit_count(std::max<size_t>(state.text().line_count(), 1)), 3, 7);
}

ui::ShapedLine shape(ui::TextSystem& ts, const std::string& text, ui::TextRun run, float font_size,
                     std::optional<ui::Hsla> color = {}) {
    // The run has to cover exactly the bytes being shaped, whatever length the caller's run had.
    // Empty text is passed with no runs at all.
    run.len = text.size();
    if (color) {
        run.color = *color;
    }
    return ts.shape_line(text, ui::px(font_size), { &run, text.empty() ? size_t { 0 } : size_t { 1 } });
}

// A chevron pointing right (folded) or down, in a 14 px box.
ui::Path chevron(ui::Bounds<ui::Pixels> box, bool folded) {
    float x = box.origin.x.value;
    float y = box.origin.y.value;
    auto p = [&](float dx, float dy) { return ui::Point<ui::Pixels> { ui::px(x + dx), ui::px(y + dy) }; };
    ui::PathBuilder builder = ui::PathBuilder::stroke(ui::px(1.5F));
    if (folded) {
        builder.move_to(p(5, 3.5F)).line_to(p(9, 7)).line_to(p(5, 10.5F));
    } else {
        builder.move_to(p(3.5F, 5)).line_to(p(7, 9)).line_to(p(10.5F, 5));
    }
    auto path = builder.build();
    // A path that fails to build becomes an empty one, so the caller can paint without checking.
    return path ? std::move(*path) : ui::Path {};
}

} // namespace

ui::ContentMask gutter_mask(const InputBaseState& state, ui::Bounds<ui::Pixels> bounds) {
    // The origin moves left by the padding and the width grows by the same amount, so the right
    // edge stays where it was.
    ui::Pixels left = ui::px(state.editor_paddings.left);
    return ui::ContentMask { { { bounds.origin.x - left, bounds.origin.y },
                               { bounds.size.width + left, bounds.size.height } } };
}

float gutter_width(const InputBaseState& state, ui::TextSystem& ts, const ui::TextRun& text_run,
                   float font_size) {
    float base = state.mode() == FieldMode::Editor ? gutter_pad_px : 0.0F;
    const LayoutMode& mode = state.layout_mode;
    if (!mode.is_code_editor()) {
        return base;
    }
    float width = base;
    if (mode.shows_line_numbers()) {
        // This replaces the base padding instead of adding to it. For a 12-line text with folding,
        // the result is the width of three plus signs, then 6 and 18 px. Only the digit count
        // matters, not which digits are shown.
        width = shape(ts, std::string(number_width(state), '+'), text_run, font_size).width().value +
                gutter_pad_px;
    }
    if (mode.folding()) {
        width += fold_column_px;
    }
    return width;
}

std::vector<std::vector<ui::ShapedLine>>
layout_line_numbers(const InputBaseState& state, const LastLayout& layout, std::optional<size_t> cursor_line,
                    ui::TextSystem& ts, const ui::TextRun& text_run, float font_size) {
    const InputEditorStyle& colors = state.text_layout.resolved_style;
    size_t digits = number_width(state);
    std::vector<std::vector<ui::ShapedLine>> out;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        size_t line = layout.visible_lines[i];
        // Padded on the left to the common width, so that numbers of different lengths line up at
        // their last digit.
        std::string number = fmt::format("{:>{}}", std::min(line + 1, max_line_number), digits);
        ui::Hsla color = cursor_line == line ? colors.primary : colors.placeholder;
        std::vector<ui::ShapedLine> rows { shape(ts, number, text_run, font_size, color) };
        // Starts at 1 because the number itself fills the first row.
        for (size_t r = 1; r < (*layout.lines)[i].row_count(); ++r) {
            rows.push_back(ui::ShapedLine());
        }
        out.push_back(std::move(rows));
    }
    return out;
}

std::optional<ui::Path> layout_indent_guides(const InputBaseState& state, const LastLayout& layout,
                                             ui::Point<ui::Pixels> text_origin, ui::TextSystem& ts,
                                             const ui::TextRun& text_run, float font_size) {
    TabSize tab = state.layout_mode.tab_size();
    // The width divides the column count below, so zero has to stop here.
    if (tab.width == 0) {
        base::fatal("assertion failed: step != 0");
    }
    float step = shape(ts, std::string(tab.width, ' '), text_run, font_size).width().value;
    ui::PathBuilder builder = ui::PathBuilder::stroke(ui::px(1));
    builder.translate(text_origin);
    float top = layout.visible_top;
    // Kept across lines on purpose: a blank line repeats the guides of the laid-out line before
    // it, so they run unbroken through empty lines. Blank lines at the top of the frame have none.
    size_t guides = 0;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        size_t line = layout.visible_lines[i];
        std::string text = RopeExt::slice_line(state.text(), line).to_string();
        bool blank = text.find_first_not_of(" \t") == std::string::npos;
        if (!blank) {
            size_t columns = tab.indent_count(text);
            // Rounded up, so a partial indent step still counts. At a tab width of 4, 5 columns
            // give (5 + 3) / 4 = 2 guides, at steps 0 and 1, while 4 columns give 1.
            guides = (columns + tab.width - 1) / tab.width;
        }
        for (size_t j = 0; j < guides; ++j) {
            float x = layout.gutter_width + static_cast<float>(j) * step;
            // The stroke spans the first row only; further wrap rows of the line get no guide,
            // though `top` moves past them.
            builder.move_to({ ui::px(x), ui::px(top) })
                .line_to({ ui::px(x), ui::px(top + layout.line_height) });
        }
        top += static_cast<float>((*layout.lines)[i].row_count()) * layout.line_height;
    }
    auto path = builder.build();
    if (!path) {
        return std::nullopt;
    }
    return std::move(*path);
}

std::vector<FoldIcon> layout_fold_icons(const ui::WeakEntity<InputBaseState>& weak,
                                        const InputBaseState& state, const LastLayout& layout,
                                        ui::Point<ui::Pixels> element_origin, float scroll_y,
                                        ui::ElementContext& cx) {
    std::vector<FoldIcon> out;
    const FoldMap& folds = state.display_map.fold_map();
    float lh = layout.line_height;
    float y = layout.visible_top;
    // Counts the chevrons made so far, not the lines. It gives each one a distinct element id
    // within the frame, and a custom icon receives it too.
    size_t k = 0;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        size_t line = layout.visible_lines[i];
        // The line's top is saved and `y` advanced before the candidate test, so lines without a
        // chevron still push later ones down.
        float line_y = y;
        y += static_cast<float>((*layout.lines)[i].row_count()) * lh;
        if (!folds.has_candidate_at(line)) {
            continue;
        }
        bool folded = folds.is_folded_at(line);
        ui::AnyElement icon;
        if (const auto& custom = state.text_layout.resolved_style.fold_icon) {
            icon = (*custom)(k, folded);
        } else {
            icon = ui::into_any_element(ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {},
                                                   [folded](ui::Bounds<ui::Pixels> b, ui::ElementContext& c) {
                                                       c.paint_path(chevron(b, folded), c.text_style().color);
                                                   })
                                            .w(ui::px(fold_icon_px))
                                            .h(ui::px(fold_icon_px)));
        }
        // The press handler runs after this function has returned, so it captures the weak handle
        // and the buffer line by value. The buffer line stays meaningful where the visible index
        // would not.
        auto element = ui::into_any_element(
            ui::div()
                .id(ui::ElementId("fold", k))
                .w(ui::px(fold_icon_px))
                .h(ui::px(fold_icon_px))
                .child(std::move(icon))
                .on_mouse_down(ui::MouseButton::Left,
                               [weak, line](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                                   (void)weak.update(app, [&](InputBaseState& s, Cx& ucx) {
                                       s.on_chevron_press(line, ucx);
                                   });
                               }));
        // At a gutter width of 48 the box spans x 26 to 40, leaving 8 px before the text. A line
        // height of 20 puts it 3 px down, centred on the line's first row.
        ui::Point<ui::Pixels> at { element_origin.x + ui::px(layout.gutter_width - 22.0F),
                                   element_origin.y +
                                       ui::px(scroll_y + line_y + (lh - fold_icon_px) * 0.5F) };
        element.prepaint_as_root(at,
                                 { ui::AvailableSpace::definite(ui::px(fold_column_px)),
                                   ui::AvailableSpace::definite(ui::px(lh)) },
                                 cx);
        out.push_back({ line, folded, std::move(element) });
        ++k;
    }
    return out;
}

} // namespace velloc
