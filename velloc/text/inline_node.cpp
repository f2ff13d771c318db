/*
 * Builds inline nodes for images and custom markdown, decodes data URL images on demand and
 * manages selection. Both factories attach a state object, which the selection methods reach
 * through a pointer and so can change on a const node.
 */
#include "velloc/text/inline_node.h"

#include "velloc/text/utils.h"

namespace velloc {

std::shared_ptr<const DataImage> ImageNode::data_image() const {
    // Once this has completed, later calls return the stored pointer without reading `url` again.
    std::call_once(m_data_image->once, [&] { m_data_image->image = utils::data_url_image(url.view()); });
    return m_data_image->image;
}

std::string MarkdownNode::to_markdown() const {
    return source.empty() ? text.str() : source.str();
}

// Fills only the fields that are still empty, and consumes the node it is called on.
MarkdownNode MarkdownNode::with_inline_source(std::string_view inline_source) && {
    if (text.empty()) {
        text = SharedString(inline_source);
    }
    if (source.empty()) {
        source = SharedString(inline_source);
    }
    return std::move(*this);
}

InlineNode InlineNode::from_image(ImageNode image) {
    InlineNode inline_node;
    inline_node.m_image = std::move(image);
    inline_node.m_state = std::make_shared<ObjectState>();
    return inline_node;
}

InlineNode InlineNode::from_custom(MarkdownNode node) {
    // `node.text` must be read before `node` is moved from below.
    InlineNode inline_node(node.text);
    inline_node.m_custom = std::move(node);
    inline_node.m_state = std::make_shared<ObjectState>();
    return inline_node;
}

bool InlineNode::has_selection() const {
    // A node without state counts as unselected.
    return m_state && (m_state->state.get().selection || m_state->selected.get());
}

void InlineNode::clear_selection() const {
    if (m_state) {
        m_state->selected.set(false);
        m_state->state.with([](InlineState& s) { s.selection.reset(); });
    }
}

} // namespace velloc
