#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

bool Node::can_have_children() const {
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

} // namespace velloc::markdown
