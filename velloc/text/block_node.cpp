/*
 * Turns a tree of parsed blocks back into text and reports or clears the selection in it.
 * text_by_kind is the centre: it recurses through nested blocks and gives plain text, selected
 * plain text or selected Markdown source. append_line_break ends a block's text that is not empty,
 * which lets children_text join pieces without a separator, while blocks_source strips those
 * breaks and puts blank lines between instead. has_selection and clear_selection walk the same
 * tree down to paragraphs, code and table cells.
 */
#include "velloc/text/block_node.h"

#include <vector>

#include "velloc/text/markdown_source.h"

namespace velloc {

namespace {

// Gathers lambdas into one callable for std::visit. It is built from braces without a deduction
// guide, which takes C++20.
template<typename... Fns> struct Overloaded : Fns... { using Fns::operator()...; };

void append_line_break(std::string& text) {
    if (!text.empty()) {
        text += '\n';
    }
}

// The children's sources parted by blank lines, so that two paragraphs, or a paragraph and a
// table, of a quote or an HTML group stay apart when read back.
std::string blocks_source(const std::vector<BlockNode>& children, TextKind kind) {
    std::string source;
    for (const auto& child : children) {
        std::string piece = child.text_by_kind(kind);
        // A child's text brings its own line breaks at the end, which would add to the blank line
        // put between blocks. Texts "a\n" and "b\n" come out as "a\n\nb", and a child with nothing
        // selected adds no gap.
        while (!piece.empty() && piece.back() == '\n') {
            piece.pop_back();
        }
        if (!piece.empty()) {
            if (!source.empty()) {
                source.append("\n\n");
            }
            source.append(piece);
        }
    }
    return source;
}

// Works on children that are already rendered, so a quote inside a quote gets one mark per level.
// "a\n\nb\n" becomes "> a\n>\n> b"; the bare mark on the empty line keeps both paragraphs in one
// quote. Empty text would give a lone ">", which is why the caller checks for it first.
std::string quoted_source(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    std::string out;
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        auto line =
            std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!first) {
            out += '\n';
        }
        first = false;
        if (line.empty()) {
            out += ">";
        } else {
            out += "> ";
            out += line;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string fenced_selection(const CodeBlock& code) {
    std::string selected = code.selected_text();
    if (selected.empty()) {
        return {};
    }
    // The code goes in as it is: read back, a fence's code ends before its last line end, so
    // blank lines at its end come back too. A fence longer than any run of backquotes in the
    // code, so the code cannot close it.
    size_t longest = 0;
    size_t run = 0;
    for (char c : selected) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // A run of three backquotes in the code gives a fence of four; with none or one, max keeps the
    // three that Markdown needs.
    std::string fence(std::max<size_t>(3, longest + 1), '`');
    std::string language = code.language ? code.language->str() : std::string();
    std::string out = fence;
    out.append(language).append("\n").append(selected).append("\n").append(fence);
    return out;
}

} // namespace

std::optional<Span> BlockNode::span() const {
    // The generic lambda takes the remaining kinds, each of which needs a span member. The typed
    // lambdas win for their own kinds whatever the order.
    return std::visit(Overloaded {
                          [](const Paragraph& p) { return p.span; },
                          [](const CodeBlock& c) { return c.span; },
                          [](const MarkdownNode& m) { return m.span; },
                          [](const Table& t) { return t.span; },
                          [](const Empty&) { return std::optional<Span>(); },
                          [](const auto& node) { return node.span; },
                      },
                      value);
}

// Null means that the kind holds no blocks, not that its list is empty. The pointer leads into
// this node, so it must not be kept once the node's value is replaced.
const std::vector<BlockNode>* BlockNode::children() const {
    if (const auto* root = get<Root>()) {
        return &root->children;
    }
    if (const auto* quote = get<Blockquote>()) {
        return &quote->children;
    }
    if (const auto* list = get<List>()) {
        return &list->children;
    }
    if (const auto* item = get<ListItem>()) {
        return &item->children;
    }
    return nullptr;
}

// Peels off a Root while it has exactly one child: a Root in a Root around a paragraph gives the
// paragraph. A Root with no children or several stays, as does a list or quote with one child.
BlockNode BlockNode::compact() && {
    BlockNode node = std::move(*this);
    while (auto* root = node.get<Root>()) {
        if (root->children.size() != 1) {
            break;
        }
        // The child lives inside the Root held by node, so it is moved to a local before the
        // assignment destroys that Root.
        BlockNode child = std::move(root->children.front());
        node = std::move(child);
    }
    return node;
}

std::string BlockNode::children_text(const std::vector<BlockNode>& children, TextKind kind) {
    std::string out;
    for (const auto& child : children) {
        out += child.text_by_kind(kind);
    }
    return out;
}

std::string BlockNode::text_by_kind(TextKind kind) const {
    std::string text;
    switch (kind) {
    case TextKind::Plain:
        if (const auto* paragraph = get<Paragraph>()) {
            text = paragraph->text();
        } else if (const auto* heading = get<Heading>()) {
            text = heading->paragraph.text();
        } else if (const auto* code = get<CodeBlock>()) {
            text = code->code().str();
        } else if (const auto* custom = get<MarkdownNode>()) {
            text = custom->text.str();
        } else if (const auto* table = get<Table>()) {
            text = table->text_lines(false);
        } else if (get<List>() || get<ListItem>()) {
            // Returned without append_line_break: the children's texts have their line breaks
            // already, and one more would leave a blank line after each item. A quote or Root
            // takes the path below and does get that extra break.
            return children_text(*children(), kind);
        } else if (const auto* nested = children()) {
            text = children_text(*nested, kind);
        }
        break;
    case TextKind::SelectedPlain:
        if (const auto* paragraph = get<Paragraph>()) {
            text = paragraph->selected_text();
        } else if (const auto* heading = get<Heading>()) {
            text = heading->paragraph.selected_text();
        } else if (const auto* code = get<CodeBlock>()) {
            text = code->selected_text();
        } else if (const auto* table = get<Table>()) {
            text = table->text_lines(true);
        } else if (get<List>() || get<ListItem>()) {
            return children_text(*children(), kind);
        } else if (const auto* nested = children()) {
            text = children_text(*nested, kind);
        }
        break;
    case TextKind::SelectedMarkdown:
        if (const auto* paragraph = get<Paragraph>()) {
            text = paragraph->selected_source();
        } else if (const auto* heading = get<Heading>()) {
            // A heading written with # is a single line in Markdown, so line breaks have to be
            // dealt with before the marks go in front.
            std::string source = breaks_as_html(heading->paragraph.selected_source());
            if (!source.empty()) {
                // A run of "#" at the end would read as the closing sequence.
                size_t hashes = source.find_last_not_of('#');
                // In "a ##" the last other character is the space at 1, so hashes is 2 and the
                // text becomes "a \##". "C#" is left alone, as no blank stands before the run, and
                // "##" by itself gives "\##".
                hashes = hashes == std::string::npos ? 0 : hashes + 1;
                if (hashes < source.size() &&
                    (hashes == 0 || source[hashes - 1] == ' ' || source[hashes - 1] == '\t')) {
                    source.insert(hashes, "\\");
                }
                text = std::string(heading->level, '#');
                text.append(" ").append(source);
            }
        } else if (const auto* code = get<CodeBlock>()) {
            text = fenced_selection(*code);
        } else if (const auto* table = get<Table>()) {
            text = table->selected_source();
        } else if (const auto* quote = get<Blockquote>()) {
            std::string children_source = blocks_source(quote->children, kind);
            if (!children_source.empty()) {
                text = quoted_source(std::move(children_source));
            }
        } else if (const auto* list = get<List>()) {
            return node::list_selected_source(list->children, list->ordered, list->start, "");
        } else if (const auto* item = get<ListItem>()) {
            // An item asked on its own gives no marker, since ordered and start belong to the
            // List.
            return children_text(item->children, kind);
        } else if (const auto* root = get<Root>()) {
            text = blocks_source(root->children, kind);
        }
        break;
    }
    append_line_break(text);
    return text;
}

// Stops at the first selection found. Kinds without a case here, such as MarkdownNode and Empty,
// count as not selected.
bool BlockNode::has_selection() const {
    if (const auto* nested = children()) {
        for (const auto& child : *nested) {
            if (child.has_selection()) {
                return true;
            }
        }
        return false;
    }
    if (const auto* paragraph = get<Paragraph>()) {
        return paragraph->has_selection();
    }
    if (const auto* heading = get<Heading>()) {
        return heading->paragraph.has_selection();
    }
    if (const auto* code = get<CodeBlock>()) {
        return code->state->get().selection.has_value();
    }
    if (const auto* table = get<Table>()) {
        for (const auto& row : table->rows) {
            for (const auto& cell : row.cells) {
                if (cell.paragraph.has_selection()) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Can be const because a code block's selection lies behind its state pointer, not in the node.
// The cases mirror has_selection: a kind added there needs one here too, or its selection would
// stay after clearing.
void BlockNode::clear_selection() const {
    if (const auto* nested = children()) {
        for (const auto& child : *nested) {
            child.clear_selection();
        }
    } else if (const auto* paragraph = get<Paragraph>()) {
        paragraph->clear_selection();
    } else if (const auto* heading = get<Heading>()) {
        heading->paragraph.clear_selection();
    } else if (const auto* code = get<CodeBlock>()) {
        code->state->with([](InlineState& s) { s.selection.reset(); });
    } else if (const auto* table = get<Table>()) {
        for (const auto& row : table->rows) {
            for (const auto& cell : row.cells) {
                cell.paragraph.clear_selection();
            }
        }
    }
}

} // namespace velloc
