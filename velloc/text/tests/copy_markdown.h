#pragma once

// Copying a whole document as Markdown the way the view does it: every paragraph laid out into
// its runs and each run selected whole, then each block's selected Markdown.

#include <functional>
#include <string>

#include "velloc/text/inline_flow.h"
#include "velloc/text/parsed_document.h"

namespace velloc::test {

inline void select_all(const BlockNode& block) {
    auto select_paragraph = [](const Paragraph& p) {
        for (const auto& item : inline_flow_items(p, {}, NodeContext {})) {
            if (const auto* run = std::get_if<FlowTextItem>(&item)) {
                run->state->with([](InlineState& s) { s.selection = ByteRange { 0, s.text.size() }; });
            }
        }
    };
    if (const auto* p = block.get<Paragraph>()) {
        select_paragraph(*p);
    } else if (const auto* h = block.get<BlockNode::Heading>()) {
        select_paragraph(h->paragraph);
    } else if (const auto* c = block.get<CodeBlock>()) {
        c->state->with([](InlineState& s) { s.selection = ByteRange { 0, s.text.size() }; });
    } else if (const auto* t = block.get<Table>()) {
        for (const auto& row : t->rows) {
            for (const auto& cell : row.cells) {
                select_paragraph(cell.paragraph);
            }
        }
    } else if (const auto* children = block.children()) {
        for (const auto& child : *children) {
            select_all(child);
        }
    }
}

inline std::string copy_as_markdown(const ParsedDocument& document) {
    for (const auto& block : *document.blocks) {
        block.clear_selection();
    }
    std::string written;
    for (const auto& block : *document.blocks) {
        select_all(block);
        written += block.text_by_kind(TextKind::SelectedMarkdown) + "\n";
    }
    return written;
}

// A group (an HTML block) ends with one more line break than the paragraph it is written as:
// texts are compared up to blank lines.
inline std::string without_blank_lines(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\n' || (!out.empty() && out.back() != '\n')) {
            out += c;
        }
    }
    return out;
}

} // namespace velloc::test
