#pragma once

// `InlineFlow`, the element that shows one inline flow: the text of a paragraph, a heading, a
// table cell or a code block, with the images and inline objects set into it. It measures its
// objects, lays the flow out as a measured leaf (keeping the last three widths it was laid out at,
// and handing them to the next frame's flow of the same paragraph), then draws its images, an
// `InlineObject` per object and its text through an `Inline`; a click on a linked image opens
// its link. Main thread only.

#include <optional>
#include <vector>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "velloc/text/inline_flow_layout.h"
#include "velloc/text/inline_object.h"
#include "velloc/text/inline_text.h"

namespace velloc {

// The layouts of one flow at the widths it was last laid out at: at most three, newest last.
class InlineFlowLayouts {
public:
    static constexpr size_t capacity = 3;

    // The layout made for `width` (none: unwrapped), made the newest; null when there is none.
    const InlineFlowLayout* find(std::optional<ui::Pixels> width);
    // Adds a layout, dropping the oldest when three are held already.
    const InlineFlowLayout& push_layout(InlineFlowLayout layout);

    const std::vector<InlineFlowLayout>& layouts() const { return m_layouts; }
    std::vector<InlineFlowLayout> take() { return std::move(m_layouts); }
    void reset(std::vector<InlineFlowLayout> layouts) { m_layouts = std::move(layouts); }

private:
    std::vector<InlineFlowLayout> m_layouts;
};

class InlineFlow final : public ui::Element {
public:
    InlineFlow(InlineTextContent text, std::vector<InlineBox> boxes, LinkClickHandler on_link_click,
               TripleClick triple_click = TripleClick::Text)
        : m_text(std::move(text), on_link_click), m_boxes(std::move(boxes)),
          m_on_link_click(std::move(on_link_click)) {
        std::vector<bool> is_object;
        for (const InlineBox& box : m_boxes) {
            is_object.push_back(bool(box.object));
        }
        m_text.set_boxes(std::move(is_object));
        m_text.set_triple_click(triple_click);
    }

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    struct ImageLinkArea {
        ui::Hitbox hitbox;
        size_t box { 0 };
    };
    struct PlacedObject {
        InlineObject element;
        ui::Bounds<ui::Pixels> bounds;
    };

    const InlineFlowLayout& layout_for(ui::TextSystem& text_system, const ui::TextStyle& style,
                                       std::optional<ui::Pixels> width);
    // Hands the layouts to the next frame's flow of the same paragraph.
    void retain_layouts();
    const InlineStateHandle* retained_key() const;

    Inline m_text;
    std::vector<InlineBox> m_boxes;
    LinkClickHandler m_on_link_click;
    InlineFlowLayouts m_layouts;
    std::optional<inline_text::LayoutInputs> m_inputs;
    std::vector<ImageLinkArea> m_image_link_areas;
    // The objects prepainted this frame, painted where they were placed.
    std::vector<PlacedObject> m_objects;
};

} // namespace velloc
