#pragma once

// Inline objects: atomic pieces of a rich-text flow that are not ordinary text. An object is the
// element its renderer (the document's extensions) draws, or else its text as one unbreakable
// chip in its own style. The flow measures each object once per layout request and places it on
// the text's baseline; `InlineObject` is the element that draws it there. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "velloc/text/inline_flow.h"
#include "velloc/text/inline_text.h"
#include "velloc/text/markdown_extensions.h"

namespace velloc {

// How one object was measured in its flow's text style.
struct MeasuredInlineObject {
    ui::TextStyle text_style;
    // The renderer's element, laid out; empty when the object shows its text.
    ui::AnyElement element;
    ui::Size<ui::Pixels> size;
    // From the top of the object to its baseline.
    ui::Pixels baseline;
};

using InlineObjectRenderer =
    std::function<std::optional<InlineElement>(const InlineRenderContext&, ui::Window&, ui::App&)>;

// A custom inline object of a flow.
struct InlineObjectBox {
    // Line breaks shown as spaces.
    std::string text;
    HighlightStyle style;
    Shared<bool> selected;
    InlineObjectRenderer render;
    // A range highlight over the object's text, drawn behind the whole object.
    std::optional<ui::Hsla> mark;
    // A pending reveal of the object's text: the object reports where it was drawn.
    std::optional<RevealAt> reveal;
    // Set by `measure`.
    MeasuredInlineObject measured;

    // Measures the object in the current text style: its text as one line (at least 1 pixel wide,
    // at least one line high), then the renderer's element when it gives a usable one.
    void measure(ui::ElementContext& cx);
};

class InlineObject final : public ui::Element {
public:
    InlineObject(std::shared_ptr<InlineObjectBox> object, ui::Hsla selection_color)
        : m_object(std::move(object)), m_selection_color(selection_color) {}

    // The link a click on the object opens, through the flow's handler.
    InlineObject link(std::optional<LinkMark> link, LinkClickHandler on_link_click) && {
        m_link = std::move(link);
        m_on_link_click = std::move(on_link_click);
        return std::move(*this);
    }

    // Where the flow placed it: its own slot of its row (absolute, the row's height) and the
    // whole row, which a triple click selects.
    InlineObject placed(ui::Bounds<ui::Pixels> line_slot, ui::Bounds<ui::Pixels> line_box) && {
        m_line_slot = line_slot;
        m_line_box = line_box;
        return std::move(*this);
    }

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    // Its range highlight and selection behind it, then the renderer's element or the chip (the
    // chip's fill under both), scaled with its box when the row was too narrow for it. Inside a
    // selectable text view the object is selected as one unit: by select-all, by a double or
    // triple click on it or its line, or when the window selection covers its slot as it would
    // one character.
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    void update_selected(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx);
    void install_multi_click(ui::ElementContext& cx);

    std::shared_ptr<InlineObjectBox> m_object;
    ui::Hsla m_selection_color;
    std::optional<LinkMark> m_link;
    LinkClickHandler m_on_link_click;
    ui::Hitbox m_hitbox {};
    ui::Bounds<ui::Pixels> m_line_slot {};
    ui::Bounds<ui::Pixels> m_line_box {};
};

} // namespace velloc
