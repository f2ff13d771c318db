#pragma once

// `Inline`, the element that paints the text of one inline flow (a paragraph, a heading, a table
// cell or a code block) through the flow's layout: styled runs from inline highlights, range
// highlights behind the text and the selections of its runs' shared states over it. It joins the
// text view's selection (select-all, double and triple click, the window's pointer selection),
// takes the pointing-hand cursor over links and opens them on a primary or middle click, and
// tells a pending reveal where its offset was drawn. Also the helpers that turn highlights into
// runs and size ranges, and the per-thread cache that keeps a paragraph's layouts across frames.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "ui/text/text_run.h"
#include "velloc/text/inline_flow.h"
#include "velloc/text/inline_flow_layout.h"

namespace velloc {

class TextViewState;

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
    std::optional<RevealAt> reveal;
    // Selections painted over the text; boxes inside a selected range count as selected.
    std::vector<SelectionSource> selections;
    ui::Hsla selection_color {};
};

using LinkClickHandler = std::function<void(std::string_view url)>;

// What a triple click selects: the whole text, or the clicked line of a paragraph's flow.
enum class TripleClick : uint8_t { Text, Line };

class Inline final : public ui::Element {
public:
    Inline(InlineTextContent content, LinkClickHandler on_link_click)
        : m_content(std::move(content)), m_on_link_click(std::move(on_link_click)) {}

    const InlineTextContent& content() const { return m_content; }
    // The layout of the flow that holds the text, set by the flow before each phase.
    void set_layout(const InlineFlowLayout* layout) { m_layout = layout; }
    // Set by a flow with images or objects among its text: per box, whether it is an inline
    // object (selected as a whole by its own element).
    void set_boxes(std::vector<bool> is_object) { m_object_boxes = std::move(is_object); }
    void set_triple_click(TripleClick triple_click) { m_triple_click = triple_click; }

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    struct LinkArea {
        ui::Hitbox hitbox;
        size_t link { 0 };
    };

    void paint_selection(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                         ui::ElementContext& cx);
    // Clears the runs' states, so that this frame's gesture alone decides what is selected.
    void reset_selection(ui::ElementContext& cx);
    // The text view's select-all or multi-click, written into the runs' states.
    void take_view_selection(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                             ui::ElementContext& cx);
    void install_multi_click(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                             ui::ElementContext& cx);
    // The window selection's part in this text, and its rows, run and carets for the view.
    void join_window_selection(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds,
                               ui::ElementContext& cx);
    void report_line_spans(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    // Tells a pending reveal where its offset was laid out, and asks the scroll container around
    // to show it when it lies outside.
    void report_reveal(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    bool on_object(const InlineFlowLayout& laid_out, ui::Bounds<ui::Pixels> bounds, ui::TextAlign align,
                   ui::Point<ui::Pixels> point) const;
    static void store_selection(const std::vector<SelectionSource>& selections,
                                std::optional<ByteRange> range);

    InlineTextContent m_content;
    LinkClickHandler m_on_link_click;
    const InlineFlowLayout* m_layout { nullptr };
    std::vector<LinkArea> m_link_areas;
    ui::Hitbox m_hitbox {};
    std::vector<bool> m_object_boxes;
    TripleClick m_triple_click { TripleClick::Text };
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

// The ends of the window selection as the view's text takes them: window points, with an end
// that lies in another view moved before or after all of this view's text. None without a
// selection in the view.
std::optional<std::pair<ui::Point<ui::Pixels>, ui::Point<ui::Pixels>>>
view_selection_ends(const TextViewState& view, ui::App& app);

// What a flow's layout depends on besides the width: equal inputs lay out the same rows.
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

// The layouts the last painted element of the same paragraph (keyed by its first run's state)
// left, when they were made from the same inputs; taken out of the per-thread cache. Empty
// otherwise.
std::vector<InlineFlowLayout> take_retained_layouts(const InlineStateHandle* key, const LayoutInputs& inputs);
// Keeps a paragraph's layouts for its next frame (the first element of a frame to offer them
// wins); entries whose paragraph is gone are swept once the cache holds more than 4,095.
void retain_layouts(const InlineStateHandle* key, LayoutInputs inputs, std::vector<InlineFlowLayout> layouts);

// The word (or run of spaces or punctuation) around byte `index`, as a double click selects it.
std::optional<ByteRange> word_range_at(std::string_view text, size_t index);

// Tells a reveal that its target was drawn at `rect`, and asks the scroll container around to
// bring it into view when it lies outside the content mask.
void report_reveal(ui::Bounds<ui::Pixels> rect, const RevealAt& reveal, ui::ElementContext& cx);

// Opens an allowed link (http, https, mailto) or hands it to the host's callback.
void handle_link_click(const LinkClickHandler& on_link_click, std::string_view url, ui::App& app);

// One listener for the frame that opens the link under a primary or middle release over one of
// `targets` (hitbox ids and URLs), unless the text view around is making a selection.
void install_link_release(std::vector<std::pair<uint32_t, std::string>> targets, LinkClickHandler handler,
                          ui::ElementContext& cx);

} // namespace inline_text

} // namespace velloc
