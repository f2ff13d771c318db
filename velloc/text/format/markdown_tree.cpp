/*
 * Gives nodes lazily allocated details, a deep copy and the test for which kinds may hold
 * children.
 */
#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

bool Node::can_have_children() const {
    // Kinds not listed count as leaves, so a new container kind must be added here.
    switch (kind) {
    case NodeKind::Root:
    case NodeKind::Blockquote:
    case NodeKind::FootnoteDefinition:
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement:
    case NodeKind::List:
    case NodeKind::ListItem:
    case NodeKind::Delete:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Link:
    case NodeKind::LinkReference:
    case NodeKind::Heading:
    case NodeKind::Table:
    case NodeKind::TableRow:
    case NodeKind::TableCell:
    case NodeKind::Paragraph:
        return true;
    default:
        return false;
    }
}

NodeDetails& Node::details() {
    if (!m_details) {
        m_details = std::make_unique<NodeDetails>();
    }
    return *m_details;
}

// Reading a node without details yields one shared empty object, so nothing is allocated.
const NodeDetails& Node::info() const {
    static const NodeDetails empty;
    return m_details ? *m_details : empty;
}

// The owned details rule out a default copy; a new field must be added here or copies lose it.
Node::Node(const Node& other)
    : kind(other.kind), math_pieces(other.math_pieces), position(other.position), children(other.children),
      value(other.value), ordered(other.ordered), spread(other.spread), start(other.start),
      checked(other.checked), depth(other.depth), jsx_tag(other.jsx_tag),
      m_details(other.m_details ? std::make_unique<NodeDetails>(*other.m_details) : nullptr) {}

Node& Node::operator=(const Node& other) {
    if (this != &other) {
        // Copying first keeps `other` readable even when it is a descendant of this node.
        Node copy(other);
        *this = std::move(copy);
    }
    return *this;
}

} // namespace velloc::markdown
