#pragma once

// The element that lays out and paints the text of a paragraph, a heading, a table cell or a
// code block: styled runs from inline highlights, wrapped at the width it gets (or kept on one
// line under no-wrap), with images and custom inline objects set into the flow as boxes on the
// text's baseline. Range highlights paint behind the text and the selections of its runs' shared
// states over it; links take the pointing-hand cursor and open on a primary or middle click, and
// a pending reveal learns where its offset was drawn. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/text/text_run.h"
#include "velloc/text/inline_flow.h"
#include "velloc/text/markdown_extensions.h"

namespace velloc {

class TextViewState;

// A custom inline object: the element its renderer draws, or else its text as one unbreakable
// chip in its own style. Measured when the text element asks for its layout.
struct InlineObjectBox {
    // Line breaks shown as spaces.
    std::string text;
    HighlightStyle style;
    Shared<bool> selected;
    std::function<std::optional<InlineElement>(const InlineRenderContext&, ui::Window&, ui::App&)> render;

    // Set by measuring.
    ui::AnyElement element;
    ui::Size<ui::Pixels> size;
    ui::Pixels baseline;
    ui::TextStyle text_style;
};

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

// A text run's shared state: its selection is drawn over the `length` bytes of the element's
// text that start at `offset`.
struct SelectionSource {
    InlineStateHandle state;
    size_t offset { 0 };
    size_t length { 0 };
};

struct InlineTextContent {
    std::string text;
    Ranged<InlineHighlight> highlights;
    Ranged<LinkMark> links;
    // Range highlights, painted behind the text.
    Ranged<ui::Hsla> backgrounds;
    std::vector<InlineBox> boxes;
    std::optional<RevealAt> reveal;
    // Selections painted over the text; images inside a selected range count as selected.
    std::vector<SelectionSource> selections;
    ui::Hsla selection_color {};
};

using LinkClickHandler = std::function<void(std::string_view url)>;

class InlineText final : public ui::Element {
public:
    InlineText(InlineTextContent content, LinkClickHandler on_link_click)
        : m_content(std::move(content)), m_on_link_click(std::move(on_link_click)) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

    // One laid-out row: shaped pieces of text and boxes, left to right.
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
    };
    struct Row {
        size_t start { 0 };
        size_t end { 0 };
        ui::Pixels width;
        ui::Pixels height;
        // Below the row's baseline: the text's part, or more when an object reaches lower.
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
    struct Layout {
        std::optional<ui::Pixels> width;
        std::vector<Row> rows;
        ui::Pixels height;
        ui::Pixels widest;
    };

    // The rows at `width` (none: unwrapped) in `style`.
    static Layout layout(ui::TextSystem& text_system, const InlineTextContent& content,
                         const ui::TextStyle& style, std::optional<ui::Pixels> width);

    // What a layout depends on besides the width: equal inputs lay out the same rows.
    struct LayoutInputs {
        std::string text;
        ui::TextStyle style;
        Ranged<InlineHighlight> highlights;
        // Per box: where it stands, its size rules and what it shows. Objects are made anew each
        // frame: only their measured metrics count.
        struct Box {
            size_t at { 0 };
            std::optional<Length> width;
            std::optional<Length> height;
            std::optional<ui::Size<ui::Pixels>> natural;
            const void* image { nullptr };
            ui::Size<ui::Pixels> object_size;
            ui::Pixels object_baseline;
            bool object_element { false };

            bool operator==(const Box&) const = default;
        };
        std::vector<Box> boxes;

        bool operator==(const LayoutInputs&) const = default;
    };

    // The byte under a point, when the point is on the text or a box.
    static std::optional<size_t> index_at(const Layout& laid_out, ui::Bounds<ui::Pixels> bounds,
                                          ui::TextAlign align, ui::Point<ui::Pixels> point);

private:
    struct LinkArea {
        ui::Hitbox hitbox;
        size_t link { 0 };
        bool from_box { false };
    };

    const Layout& layout_at(ui::ElementContext& cx, ui::Pixels width);
    void measure_objects(ui::ElementContext& cx);
    void paint_object(InlineObjectBox& object, ui::Bounds<ui::Pixels> box, ui::ElementContext& cx);
    void paint_selection(const Layout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    // The text view's select-all or multi-click, written into the runs' states.
    void take_view_selection(const Layout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    void install_multi_click(const Layout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    // The window selection's part in this text, and its rows, run and carets for the view.
    void join_window_selection(const Layout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    void report_line_spans(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    static void store_selection(const std::vector<SelectionSource>& selections,
                                std::optional<ByteRange> range);

    // The layout at `width`, from the layouts this element (or the last element of the same
    // paragraph with the same inputs) already made: up to three widths, newest last.
    const Layout& layout_for(ui::TextSystem& text_system, const ui::TextStyle& style,
                             std::optional<ui::Pixels> width);
    // Hands the layouts to the next frame's element of the same paragraph.
    void retain_layouts();

    InlineTextContent m_content;
    LinkClickHandler m_on_link_click;
    std::vector<Layout> m_layouts;
    std::optional<LayoutInputs> m_inputs;
    std::vector<LinkArea> m_link_areas;
    ui::Hitbox m_hitbox {};
};

namespace inline_text {

// The runs that shape `text_length` bytes in `style` with the highlights laid over it.
std::vector<ui::TextRun> text_runs(size_t text_length, const ui::TextStyle& style,
                                   const Ranged<InlineHighlight>& highlights);

// Consecutive (range, scale) segments where inline code is drawn at its own size; elsewhere 1.
Ranged<float> text_size_ranges(size_t text_length, const Ranged<InlineHighlight>& highlights);

// The selected ranges of the content's states in its text, sorted, touching ones joined.
std::vector<ByteRange> selected_ranges(const InlineTextContent& content);

// Whether the view shows a selection being made (select-all, a multi-click, or a window
// selection that spans some text): a release then ends it instead of following a link.
bool view_is_selecting(const TextViewState& view, ui::App& app);

// The layouts the last painted element of the same paragraph left, when they were made from the
// same inputs; taken out of the per-thread cache. Empty otherwise.
std::vector<InlineText::Layout> take_retained_layouts(const InlineTextContent& content,
                                                      const InlineText::LayoutInputs& inputs);
// Keeps a paragraph's layouts for its next frame (the first element of a frame to offer them
// wins); entries whose paragraph is gone are swept once the cache holds more than 4,095.
void retain_layouts(const InlineTextContent& content, InlineText::LayoutInputs inputs,
                    std::vector<InlineText::Layout> layouts);

// How far a row of `row_width` moves right in a box of `width` under `align`.
ui::Pixels align_shift(ui::TextAlign align, ui::Pixels width, ui::Pixels row_width);

// The word (or run of spaces or punctuation) around byte `index`, as a double click selects it.
std::optional<ByteRange> word_range_at(std::string_view text, size_t index);

// Opens an allowed link (http, https, mailto) or hands it to the host's callback.
void handle_link_click(const LinkClickHandler& on_link_click, std::string_view url, ui::App& app);

} // namespace inline_text

} // namespace velloc
