#pragma once

// The line layout of an inline flow: a paragraph's text with images and inline objects set into
// it as boxes. Hard lines end at line feeds; with a width, the text wraps at word boundaries and
// boxes break like words. Each row holds shaped pieces of text (one per text size, so inline code
// is shaped at its own size) and boxes standing on the text's baseline. A plain value: the flow
// element lays it out, the inline text paints and hit-tests through it.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/elements/style.h"
#include "ui/scene/primitives.h"
#include "ui/text/shaped_line.h"
#include "velloc/text/inline_flow.h"

namespace ui {
class TextSystem;
} // namespace ui

namespace velloc {

struct InlineObjectBox;

// An image or an inline object standing in the flow at byte `at` of the text.
struct InlineBox {
    size_t at { 0 };
    std::shared_ptr<const ui::ImageData> image;
    std::optional<Length> width;
    std::optional<Length> height;
    std::optional<LinkMark> link;
    std::shared_ptr<InlineObjectBox> object;
    // The image's own size in logical pixels, when its pixels are denser than that.
    std::optional<ui::Size<ui::Pixels>> natural;
};

struct InlineFlowLayout {
    // Inline code is drawn this far in from each side of its box.
    static constexpr ui::Pixels code_inset { 2 };

    // The rounded box behind a piece of inline code: from its cap height above the baseline to
    // below it, padded, as wide as the piece.
    struct CodeBox {
        // From the top of the piece's line box.
        ui::Pixels top;
        ui::Pixels height;
        ui::Hsla color;
    };

    // One laid-out piece of a row: shaped text or a box.
    struct Piece {
        ui::Pixels x;
        size_t start { 0 };
        // Text pieces have a line; box pieces an index into the boxes.
        std::optional<ui::ShapedLine> line;
        size_t box { 0 };
        ui::Size<ui::Pixels> box_size;
        // How far the box reaches above the row's baseline.
        ui::Pixels box_ascent;
        // Smaller inline code is moved down onto the row's baseline.
        ui::Pixels dy;
        float scale { 1 };
        // Inline code: its text stands `code_inset` in from `x`, with a box behind it when the
        // code has a background.
        bool code { false };
        std::optional<CodeBox> code_box;

        // Where the text's first caret stands, relative to the row.
        ui::Pixels text_x() const { return code ? x + code_inset : x; }
        ui::Pixels width() const {
            if (!line) {
                return box_size.width;
            }
            return code ? line->width() + code_inset * 2 : line->width();
        }
    };
    struct Row {
        size_t start { 0 };
        size_t end { 0 };
        ui::Pixels width;
        ui::Pixels height;
        // Below the row's baseline: the text's part, or more when a box reaches lower.
        ui::Pixels below_baseline;
        ui::Pixels text_below;
        std::vector<Piece> pieces;

        ui::Pixels box_top(ui::Pixels row_top, const Piece& box) const {
            return row_top + height - below_baseline - box.box_ascent;
        }
        // The top of the text's line box in the row.
        ui::Pixels text_top(ui::Pixels row_top, ui::Pixels line_height) const {
            return row_top + height - below_baseline + text_below - line_height;
        }
    };

    // The width it was made for; none: unwrapped.
    std::optional<ui::Pixels> width;
    std::vector<Row> rows;
    ui::Pixels height;
    ui::Pixels widest;
};

namespace inline_flow {

// The rows of `text` with its highlights and boxes at `width` (none: unwrapped) in `style`.
// Objects must have been measured.
InlineFlowLayout layout_measured_flow(ui::TextSystem& text_system, std::string_view text,
                                      const Ranged<InlineHighlight>& highlights,
                                      const std::vector<InlineBox>& boxes, const ui::TextStyle& style,
                                      std::optional<ui::Pixels> width);

// The size a box takes in a row of `available` width and how far it reaches above the baseline:
// images sized by `measure_image_size` and never wider than the row, objects without a renderer's
// element scaled down to the row, those with one kept as they are. `reference` is the flow's
// line height.
struct BoxMetrics {
    ui::Size<ui::Pixels> size;
    ui::Pixels ascent;
};
BoxMetrics measure_box(const InlineBox& box, std::optional<ui::Pixels> available, ui::Pixels reference);

// The display size of an image in a flow. Explicit pixel sizes are taken as they are, fractions
// of `reference`. With one side given, the other follows the natural aspect ratio (a missing
// natural size gives a height of `reference`, or a square); with none, the image is 0.75 ×
// `reference` high, at least 1 pixel each way.
ui::Size<ui::Pixels> measure_image_size(std::optional<Length> width, std::optional<Length> height,
                                        std::optional<ui::Size<ui::Pixels>> natural, ui::Pixels reference);

// The narrowest width the flow can wrap to: its widest word or box; and its height there.
ui::Size<ui::Pixels> min_content_size(ui::TextSystem& text_system, std::string_view text,
                                      const Ranged<InlineHighlight>& highlights,
                                      const std::vector<InlineBox>& boxes, const ui::TextStyle& style);

// The width of the flow without a width limit: its widest hard line. Objects must have been
// measured.
ui::Pixels intrinsic_width(ui::TextSystem& text_system, std::string_view text,
                           const Ranged<InlineHighlight>& highlights, const std::vector<InlineBox>& boxes,
                           const ui::TextStyle& style);

// How far a row of `row_width` moves right in a box of `width` under `align`.
ui::Pixels align_shift(ui::TextAlign align, ui::Pixels width, ui::Pixels row_width);

// Where byte `index` of the text is drawn: its row and x. An index at a hard line end belongs to
// the end of that line; one at a soft wrap, to the start of the next row.
std::optional<std::pair<size_t, ui::Pixels>> position_of(const InlineFlowLayout& layout, size_t index);

// The byte under a point, when the point is on the text or a box of a layout drawn in `bounds`.
std::optional<size_t> index_at(const InlineFlowLayout& layout, ui::Bounds<ui::Pixels> bounds,
                               ui::TextAlign align, ui::Point<ui::Pixels> point);

// The box under a point, when the point is on a box of a layout drawn in `bounds`.
std::optional<size_t> box_at(const InlineFlowLayout& layout, ui::Bounds<ui::Pixels> bounds,
                             ui::TextAlign align, ui::Point<ui::Pixels> point);

// The bounds of each row of a layout drawn in `bounds`, as wide as `bounds`.
std::vector<ui::Bounds<ui::Pixels>> row_boxes(const InlineFlowLayout& layout, ui::Bounds<ui::Pixels> bounds);

} // namespace inline_flow

} // namespace velloc
