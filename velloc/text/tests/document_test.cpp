#include <gtest/gtest.h>

#include "velloc/text/block_node.h"
#include "velloc/text/parsed_document.h"

namespace velloc {
namespace {

TEST(Document, CompactsNestedSingleChildRoots) {
    BlockNode::Root inner;
    inner.children.emplace_back(Paragraph("x"));
    BlockNode::Root outer;
    outer.children.emplace_back(std::move(inner));
    BlockNode compacted = BlockNode(std::move(outer)).compact();
    ASSERT_NE(compacted.get<Paragraph>(), nullptr);
}

} // namespace
} // namespace velloc
