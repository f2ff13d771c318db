/*
 * Appends every block to one string, depth first: dump hands each top-level block to dump_block,
 * which writes the block's own line and then recurses into its children one level deeper.
 * Paragraphs, headings and table cells share dump_paragraph, which uses mark_flags for the marks.
 */
#pragma once

// A compact text form of a document for tests: one line per block with its kind, span and
// inline nodes (text, then the marks that are set).

#include <string>

#include <fmt/format.h>

#include "velloc/text/parsed_document.h"

namespace velloc::test {

// Letters come in a fixed order with the link last, so a bold link to u gives "bL(u)" and a mark
// with nothing set gives an empty string.
inline std::string mark_flags(const TextMark& mark) {
    std::string out;
    if (mark.bold)
        out += "b";
    if (mark.italic)
        out += "i";
    if (mark.strikethrough)
        out += "s";
    if (mark.underline)
        out += "u";
    if (mark.code)
        out += "c";
    if (mark.highlight)
        out += "h";
    if (mark.link)
        out += "L(" + mark.link->url.str() + ")";
    return out;
}

inline std::string dump_paragraph(const Paragraph& paragraph) {
    std::string out;
    for (const auto& node : paragraph.inlines) {
        if (node.image()) {
            out += "[img " + node.image()->url.str() + "]";
            // An image node prints only its URL; its text and marks are skipped.
            continue;
        }
        out += "«" + node.text.str() + "»";
        for (const auto& [range, mark] : node.marks) {
            auto flags = mark_flags(mark);
            // A range whose mark sets none of the known flags is left out. Bold over the first two
            // bytes of "Hi" gives «Hi»0..2:b and a trailing space.
            if (!flags.empty()) {
                out += fmt::format("{}..{}:{} ", range.start, range.end, flags);
            }
        }
    }
    return out;
}

inline void dump_block(const BlockNode& block, int depth, std::string& out) {
    std::string indent(size_t(depth) * 2, ' ');
    // Indexed by the numeric kind, so the order here must match the enumerators.
    static const char* names[] = { "root",   "p",     "h",  "quote", "list", "item", "code",
                                   "custom", "table", "br", "hr",    "def",  "empty" };
    out += indent + names[block.kind()];
    if (auto span = block.span()) {
        out += fmt::format("@{}..{}", span->start, span->end);
    }
    if (const auto* p = block.get<Paragraph>()) {
        out += " " + dump_paragraph(*p);
    } else if (const auto* h = block.get<BlockNode::Heading>()) {
        out += fmt::format(" {} ", h->level) + dump_paragraph(h->paragraph);
    } else if (const auto* c = block.get<CodeBlock>()) {
        out += " " + (c->language ? c->language->str() : std::string("-")) + " «" + c->code().str() + "»";
    } else if (const auto* l = block.get<BlockNode::List>()) {
        // A list with no start number prints -1; the cast keeps the conditional signed.
        out += fmt::format(" ordered={} start={}", l->ordered, l->start ? int64_t(*l->start) : -1);
    } else if (const auto* i = block.get<BlockNode::ListItem>()) {
        // Three states: "-" for no checkbox, "o" for unchecked, "x" for checked.
        out += fmt::format(" checked={}", i->checked ? (*i->checked ? "x" : "o") : "-");
    } else if (const auto* t = block.get<Table>()) {
        for (const auto& row : t->rows) {
            out += " |";
            for (const auto& cell : row.cells) {
                out += dump_paragraph(cell.paragraph) + "|";
            }
        }
        out += " align=";
        for (auto a : t->alignments) {
            // Writes the enumerator's value as one digit, so values 0 and 2 print as "02".
            out += char('0' + a);
        }
    }
    out += "\n";
    if (const auto* children = block.children()) {
        for (const auto& child : *children) {
            dump_block(child, depth + 1, out);
        }
    }
}

inline std::string dump(const ParsedDocument& document) {
    std::string out;
    for (const auto& block : *document.blocks) {
        dump_block(block, 0, out);
    }
    return out;
}

} // namespace velloc::test
