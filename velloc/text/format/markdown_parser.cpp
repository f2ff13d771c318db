#include "velloc/text/format/markdown_parser.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "base/utf8.h"
#include "velloc/text/format/front_matter.h"
#include "velloc/text/format/markdown_definitions.h"
#include "velloc/text/format/math_spans.h"
#include "velloc/text/format/mdx.h"
#include "velloc/text/format/table_guard.h"

namespace velloc::markdown {

namespace {

// Deeper containers are flattened into text, so that mapping, copying and destroying a
// document never recurse without bound (10,000 nested quotes are valid Markdown).
constexpr size_t max_depth = 96;

// Line starts of the text cmark-gfm saw, for turning its (line, byte column) positions into
// byte offsets. Line ends are "\n", "\r\n" or a lone "\r", as CommonMark has them.
class LineIndex {
public:
    LineIndex(std::string_view text, size_t base, size_t first_line, const std::vector<size_t>* inserted)
        : m_text(text), m_base(base), m_first_line(first_line), m_inserted(inserted) {
        m_starts.push_back(0);
        if (text.find('\r') == std::string_view::npos) {
            // Only "\n" ends lines: jump from one to the next.
            for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
                m_starts.push_back(i + 1);
            }
            return;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                m_starts.push_back(i + 1);
            } else if (text[i] == '\r') {
                if (i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
                m_starts.push_back(i + 1);
            }
        }
    }

    // The document offset of a 1-based line and a 1-based byte column; column 0 means the
    // start of the line. The line is known, so no search is needed.
    Point point(int line, int column) const {
        size_t line_index = std::clamp<size_t>(size_t(std::max(line, 1)), 1, m_starts.size()) - 1;
        size_t line_start = m_starts[line_index];
        size_t line_end = line_index + 1 < m_starts.size() ? m_starts[line_index + 1] : m_text.size();
        size_t offset = std::min(line_start + size_t(std::max(column, 1)) - 1, line_end);
        if (column <= 0) {
            offset = line_start;
        }
        if (offset == line_end && line_index + 1 < m_starts.size()) {
            // Past the line's end is the start of the next line.
            ++line_index;
        }
        return make_point(line_index, offset);
    }

    Point point_at(size_t fed_offset) const { return to_document(std::min(fed_offset, m_text.size())); }

    // `line_shift` moves the node down by lines that cmark-gfm counted out of its paragraph.
    std::optional<Position> position(cmark_node* node, int line_shift = 0) const {
        int start_line = cmark_node_get_start_line(node);
        if (start_line <= 0) {
            return std::nullopt;
        }
        start_line += line_shift;
        Point start = point(start_line, cmark_node_get_start_column(node));
        int end_line = cmark_node_get_end_line(node);
        end_line += end_line > 0 ? line_shift : 0;
        int end_column = cmark_node_get_end_column(node);
        Point end = end_line <= 0 ? start : point(end_line, end_column + 1);
        if (end.offset < start.offset) {
            end = start;
        }
        return Position { start, end };
    }

    // Offset into the fed text of a document offset.
    size_t fed_offset(size_t document_offset) const {
        size_t offset = document_offset - m_base;
        if (m_inserted) {
            for (size_t at : *m_inserted) {
                if (at <= offset) {
                    ++offset;
                }
            }
        }
        return offset;
    }

private:
    Point to_document(size_t offset) const {
        size_t line = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), offset) - m_starts.begin());
        return make_point(line - 1, offset);
    }

    Point make_point(size_t line_index, size_t offset) const {
        size_t column = offset - m_starts[line_index] + 1;
        size_t removed = 0;
        if (m_inserted) {
            // Blank lines put in by the table guard are not in the document.
            removed = size_t(std::lower_bound(m_inserted->begin(), m_inserted->end(), offset) -
                             m_inserted->begin());
        }
        return Point { line_index + 1 - removed + m_first_line - 1, column, m_base + offset - removed };
    }

    std::string_view m_text;
    size_t m_base;
    size_t m_first_line;
    const std::vector<size_t>* m_inserted;
    std::vector<size_t> m_starts;
};

// A text from cmark-gfm as valid UTF-8: it can cut a character in two (a footnote label broken
// by a line end), and the document's text must stay valid whatever the parser gives.
std::string from_parser(const char* text) {
    if (!text) {
        return {};
    }
    std::string_view view(text);
    return base::utf8::is_valid(view) ? std::string(view) : base::utf8::make_valid(view);
}

std::string literal(cmark_node* node) {
    return from_parser(cmark_node_get_literal(node));
}

std::string_view type_string(cmark_node* node) {
    const char* type = cmark_node_get_type_string(node);
    return type ? std::string_view(type) : std::string_view();
}

// The text of a whole subtree, walked without recursion.
std::string plain_text(cmark_node* root) {
    std::string out;
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER) {
            continue;
        }
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            out += literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
            out += ' ';
            break;
        case CMARK_NODE_LINEBREAK:
            out += '\n';
            break;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (!out.empty() && out.back() != '\n') {
                out += '\n';
            }
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return out;
}

// The text with its "\r\n" and lone "\r" line ends read as "\n".
std::string with_line_feeds(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whether `written` is `text` with each of its line feeds written as "\n", "\r\n" or "\r".
bool same_but_line_ends(std::string_view written, std::string_view text) {
    if (written.find('\r') == std::string_view::npos) {
        return written == text;
    }
    size_t w = 0;
    for (char c : text) {
        if (w >= written.size()) {
            return false;
        }
        if (c == '\n' && written[w] == '\r') {
            w += w + 1 < written.size() && written[w + 1] == '\n' ? 2 : 1;
        } else if (written[w++] != c) {
            return false;
        }
    }
    return w == written.size();
}

class Translator {
public:
    Translator(std::string_view document, const LineIndex& lines, const ParserOptions& options,
               mdx::ExpressionExtension* mdx)
        : m_document(document), m_lines(lines), m_options(options), m_mdx(mdx) {}

    Node translate(cmark_node* node, size_t depth) {
        Node out;
        cmark_node_type type = cmark_node_get_type(node);
        bool is_block = (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
        out.position = m_lines.position(node, is_block ? 0 : m_line_shift);
        if (depth > max_depth && cmark_node_first_child(node)) {
            Node text;
            text.kind = NodeKind::Text;
            text.position = out.position;
            text.value = plain_text(node);
            if (!is_block) {
                return text;
            }
            out.kind = NodeKind::Paragraph;
            out.children.push_back(std::move(text));
            return out;
        }
        if (m_mdx) {
            if (m_mdx->is_expression(node)) {
                return expression(node);
            }
            if (type == CMARK_NODE_HTML_INLINE) {
                // Inline JSX tags show nothing; what they enclose stays as text.
                out.kind = NodeKind::MdxJsxTextElement;
                return out;
            }
            if (type == CMARK_NODE_HTML_BLOCK) {
                auto element = mdx::jsx_flow_node(m_document, literal(node), out.position, m_options);
                if (!element) {
                    m_mdx->fail(element.error().message());
                    out.kind = NodeKind::MdxjsEsm;
                    return out;
                }
                return std::move(*element);
            }
        }
        switch (type) {
        case CMARK_NODE_DOCUMENT:
            out.kind = NodeKind::Root;
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            out.kind = NodeKind::Blockquote;
            break;
        case CMARK_NODE_LIST:
            out.kind = NodeKind::List;
            out.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            if (out.ordered) {
                out.start = uint32_t(std::max(cmark_node_get_list_start(node), 0));
            }
            out.spread = !cmark_node_get_list_tight(node);
            break;
        case CMARK_NODE_ITEM: {
            out.kind = NodeKind::ListItem;
            cmark_node* parent = cmark_node_parent(node);
            out.spread = parent && !cmark_node_get_list_tight(parent);
            if (type_string(node) == "tasklist") {
                out.checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
            }
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            out.kind = NodeKind::Code;
            out.value = literal(node);
            if (!out.value.empty() && out.value.back() == '\n') {
                out.value.pop_back();
            }
            std::string info = from_parser(cmark_node_get_fence_info(node));
            auto word_end = info.find_first_of(" \t");
            std::string lang = info.substr(0, word_end);
            if (!lang.empty()) {
                out.details().lang = lang;
            }
            break;
        }
        case CMARK_NODE_HTML_BLOCK:
            out.kind = NodeKind::Html;
            out.value = literal(node);
            while (!out.value.empty() && (out.value.back() == '\n' || out.value.back() == '\r')) {
                out.value.pop_back();
            }
            break;
        case CMARK_NODE_PARAGRAPH:
            out.kind = NodeKind::Paragraph;
            if (m_may_define && out.position) {
                auto leading =
                    paragraph_definitions(m_document, out.position->start.offset, out.position->end.offset,
                                          [&](size_t offset) { return offset_point(offset); });
                if (!leading.nodes.empty()) {
                    m_leading = std::move(leading.nodes);
                    out.position->start = offset_point(leading.rest);
                    m_line_shift = int(leading.lines);
                    translate_children(node, out, depth + 1);
                    m_line_shift = 0;
                    return out;
                }
            }
            break;
        case CMARK_NODE_HEADING:
            out.kind = NodeKind::Heading;
            out.depth = uint8_t(std::clamp(cmark_node_get_heading_level(node), 1, 6));
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            out.kind = NodeKind::ThematicBreak;
            break;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            out.kind = NodeKind::FootnoteDefinition;
            out.details().identifier = literal(node);
            if (out.position) {
                // cmark-gfm keeps the label out of reach and starts the node after it: read it
                // from "[^label]:" and start there.
                size_t at = std::min(out.position->start.offset, m_document.size());
                size_t line_start = m_document.substr(0, at).find_last_of("\r\n");
                line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
                size_t marker = m_document.substr(line_start, at - line_start).rfind("[^");
                if (marker != std::string_view::npos) {
                    auto rest = m_document.substr(line_start + marker);
                    size_t close = rest.find(']');
                    if (close != std::string_view::npos && close < at - line_start - marker) {
                        out.details().identifier = normalize_label(rest.substr(2, close - 2));
                        out.position->start = offset_point(line_start + marker);
                    }
                }
            }
            out.details().label = out.details().identifier;
            break;
        case CMARK_NODE_TEXT:
            out.kind = NodeKind::Text;
            out.value = literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
            out.kind = NodeKind::Text;
            out.value.push_back('\n');
            break;
        case CMARK_NODE_LINEBREAK:
            out.kind = NodeKind::Break;
            break;
        case CMARK_NODE_CODE:
            out.kind = NodeKind::InlineCode;
            out.value = literal(node);
            break;
        case CMARK_NODE_HTML_INLINE:
            out.kind = NodeKind::InlineHtml;
            out.value = literal(node);
            break;
        case CMARK_NODE_EMPH:
            out.kind = NodeKind::Emphasis;
            break;
        case CMARK_NODE_STRONG:
            out.kind = NodeKind::Strong;
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE: {
            out.kind = type == CMARK_NODE_LINK ? NodeKind::Link : NodeKind::Image;
            out.details().url = from_parser(cmark_node_get_url(node));
            std::string title = from_parser(cmark_node_get_title(node));
            if (!title.empty()) {
                out.details().title = title;
            }
            if (type == CMARK_NODE_IMAGE) {
                out.details().alt = plain_text(node);
                return out;
            }
            break;
        }
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            out.kind = NodeKind::FootnoteReference;
            // cmark-gfm's literal is the note's number; the reference shows its label.
            out.details().identifier = literal(node);
            if (out.position && out.position->end.offset <= m_document.size()) {
                auto written = m_document.substr(out.position->start.offset,
                                                 out.position->end.offset - out.position->start.offset);
                if (written.size() > 3 && written.starts_with("[^") && written.ends_with("]")) {
                    out.details().identifier = normalize_label(written.substr(2, written.size() - 3));
                }
            }
            out.details().label = out.details().identifier;
            return out;
        default: {
            std::string_view type_name = type_string(node);
            if (type_name == "strikethrough") {
                out.kind = NodeKind::Delete;
            } else if (type_name == "table") {
                out.kind = NodeKind::Table;
                uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
                uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
                for (uint16_t i = 0; alignments && i < columns; ++i) {
                    out.details().align.push_back(alignments[i] == 'l'   ? Align::Left
                                                  : alignments[i] == 'c' ? Align::Center
                                                  : alignments[i] == 'r' ? Align::Right
                                                                         : Align::None);
                }
            } else if (type_name == "table_row" || type_name == "table_header") {
                out.kind = NodeKind::TableRow;
            } else if (type_name == "table_cell") {
                out.kind = NodeKind::TableCell;
            } else {
                // Nodes we have no kind for map to nothing.
                out.kind = is_block ? NodeKind::MdxjsEsm : NodeKind::MdxTextExpression;
                out.value.clear();
                return out;
            }
            break;
        }
        }
        translate_children(node, out, depth + 1);
        return out;
    }

    // Room kept in the root for the definitions put back after translation.
    void reserve_root_slack(size_t slack) { m_root_slack = slack; }

    void look_for_definitions() { m_may_define = true; }

    // The definitions taken from the start of the paragraph translated last; they go before it.
    std::vector<Node> take_leading_definitions() { return std::exchange(m_leading, {}); }

private:
    void translate_children(cmark_node* node, Node& out, size_t depth) {
        size_t count = 0;
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            ++count;
        }
        bool is_root = cmark_node_get_type(node) == CMARK_NODE_DOCUMENT;
        out.children.reserve(count + (is_root ? m_root_slack : 0));
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
            Node translated = translate(child, depth);
            for (auto& definition : take_leading_definitions()) {
                out.children.push_back(std::move(definition));
            }
            // Adjacent texts and soft breaks form one text node, as in the mdast tree.
            if (translated.kind == NodeKind::Text && !out.children.empty() &&
                out.children.back().kind == NodeKind::Text) {
                Node& previous = out.children.back();
                previous.value += translated.value;
                if (translated.position) {
                    if (previous.position) {
                        previous.position->end = translated.position->end;
                    } else {
                        previous.position = translated.position;
                    }
                }
                continue;
            }
            out.children.push_back(std::move(translated));
        }
        if (m_options.math && out.kind != NodeKind::Root && !out.children.empty()) {
            split_math(out);
        }
        if (m_mdx && out.kind == NodeKind::Paragraph) {
            mdx::make_flow_expression(out);
        }
        if (m_mdx) {
            if (auto grouped = mdx::group_jsx_elements(out); !grouped) {
                m_mdx->fail(grouped.error().message());
            }
        }
    }

    Node expression(cmark_node* node) {
        Node out;
        out.kind = NodeKind::MdxTextExpression;
        out.value = literal(node);
        auto [line, column] = m_mdx->start_of(node);
        Point start = m_lines.point(line, column);
        if (start.offset < m_document.size() && m_document[start.offset] == '{') {
            if (auto end = mdx::expression_end(m_document, start.offset)) {
                out.position = Position { start, offset_point(*end) };
                // The source keeps the indentation cmark-gfm strips from continuation lines;
                // it is used unless container markers ("> ") sit inside.
                std::string_view written = m_document.substr(start.offset + 1, *end - start.offset - 2);
                if (mdx::same_but_space(written, out.value)) {
                    out.value = std::string(written);
                }
            }
        }
        return out;
    }

    // Inline math: a run of one or two "$" closed by a run of the same length, inside one text
    // whose source is exactly its text (no escapes or references to move offsets).
    void split_math(Node& parent) {
        bool has_dollar = std::any_of(parent.children.begin(), parent.children.end(), [](const Node& child) {
            return child.kind == NodeKind::Text && child.value.find('$') != std::string::npos;
        });
        if (!has_dollar || defer_split(parent)) {
            return;
        }
        // Each text splits into at most one piece more than it has dollar signs: room for all
        // of them up front, since a node is large to move.
        size_t dollars = 0;
        for (const auto& child : parent.children) {
            if (child.kind == NodeKind::Text) {
                dollars += size_t(std::count(child.value.begin(), child.value.end(), '$'));
            }
        }
        std::vector<Node> children;
        children.reserve(parent.children.size() + dollars);
        for (auto& child : parent.children) {
            auto written = splittable_source(child);
            if (!written) {
                children.push_back(std::move(child));
                continue;
            }
            split_text(*written, child.position->start.offset, children);
        }
        parent.children = std::move(children);
        if (parent.kind == NodeKind::Paragraph && parent.children.size() == 1 &&
            parent.children.front().kind == NodeKind::InlineMath && parent.children.front().depth == 2) {
            // A paragraph that is one "$$" span is a math block.
            Node math = std::move(parent.children.front());
            math.kind = NodeKind::Math;
            math.position = parent.position;
            if (!math.value.empty() && math.value.front() == '\n') {
                math.value.erase(0, 1);
            }
            if (!math.value.empty() && math.value.back() == '\n') {
                math.value.pop_back();
            }
            math.depth = 0;
            parent = std::move(math);
        }
    }

    // Splits the source of a text, `value` written at `base`; line ends read as "\n" as in
    // the text itself, so that CRLF and CR sources give what LF gives.
    void split_text(std::string_view value, size_t base, std::vector<Node>& out) {
        MathSpans spans(value);
        while (auto piece = spans.next()) {
            Node& node = out.emplace_back();
            size_t n = piece->dollars;
            node.kind = n == 0 ? NodeKind::Text : NodeKind::InlineMath;
            node.depth = uint8_t(n);
            node.value = with_line_feeds(value.substr(piece->from + n, piece->to - piece->from - 2 * n));
            node.position = Position { offset_point(base + piece->from), offset_point(base + piece->to) };
        }
    }

    // Whether the texts of a paragraph are left whole for the importer: the paragraph holds
    // texts only, none of its math would be re-parsed, and it is not one "$$" span (a math
    // block). Marks each text that holds math with its piece count.
    bool defer_split(Node& parent) {
        if (!m_options.defer_plain_math || m_may_define || parent.kind != NodeKind::Paragraph) {
            return false;
        }
        std::vector<size_t> pieces(parent.children.size(), 0);
        for (size_t i = 0; i < parent.children.size(); ++i) {
            const Node& child = parent.children[i];
            if (child.kind != NodeKind::Text) {
                return false;
            }
            auto written = splittable_source(child);
            if (!written) {
                continue;
            }
            bool math_block = parent.children.size() == 1;
            // A text with no trigger anywhere has none in its math: one scan, not one per span.
            bool triggers = has_reparse_trigger(*written);
            MathSpans spans(*written);
            while (auto piece = spans.next()) {
                ++pieces[i];
                if (triggers && piece->dollars > 0 &&
                    has_reparse_trigger(written->substr(piece->from, piece->to - piece->from))) {
                    return false;
                }
                math_block = math_block && pieces[i] == 1 && piece->dollars == 2;
            }
            if (math_block || pieces[i] > UINT32_MAX) {
                return false;
            }
        }
        for (size_t i = 0; i < parent.children.size(); ++i) {
            parent.children[i].math_pieces = uint32_t(pieces[i]);
        }
        return true;
    }

    // The source of a text that math may split: one that holds a dollar sign and is written
    // as itself (no escapes or references to move offsets).
    std::optional<std::string_view> splittable_source(const Node& child) const {
        if (child.kind != NodeKind::Text || !child.position || child.value.find('$') == std::string::npos) {
            return std::nullopt;
        }
        size_t start = child.position->start.offset;
        size_t end = child.position->end.offset;
        if (start > end || end > m_document.size() ||
            !same_but_line_ends(m_document.substr(start, end - start), child.value)) {
            return std::nullopt;
        }
        return m_document.substr(start, end - start);
    }

    Point offset_point(size_t document_offset) const {
        return m_lines.point_at(m_lines.fed_offset(document_offset));
    }

    std::string_view m_document;
    const LineIndex& m_lines;
    const ParserOptions& m_options;
    mdx::ExpressionExtension* m_mdx { nullptr };
    size_t m_root_slack { 0 };
    bool m_may_define { false };
    int m_line_shift { 0 };
    std::vector<Node> m_leading;
};

// cmark-gfm moves footnote definitions to the end: back to where they were written.
void put_notes_in_place(std::vector<Node>& children) {
    auto notes = children.end();
    while (notes != children.begin() && std::prev(notes)->kind == NodeKind::FootnoteDefinition) {
        --notes;
    }
    if (notes == children.end()) {
        return;
    }
    auto start = [](const Node& node) { return node.position ? node.position->start.offset : 0; };
    std::stable_sort(notes, children.end(),
                     [&](const Node& a, const Node& b) { return start(a) < start(b); });
    std::inplace_merge(children.begin(), notes, children.end(),
                       [&](const Node& a, const Node& b) { return start(a) < start(b); });
}

cmark_syntax_extension* extension(const char* name) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    return cmark_find_syntax_extension(name);
}

// cmark-gfm keeps the extensions' special characters in one table for the whole process: each
// parse writes its extensions' characters in when it starts on inlines and clears them when it
// ends, whatever other parses still read. Parses therefore run one at a time, from the parser's
// creation to its release; the translation of the tree, most of an import, runs beside others.
std::mutex& parser_lock() {
    static std::mutex lock;
    return lock;
}

using CmarkDocument = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;

base::Result<CmarkDocument> run_parser(std::string_view fed, cmark_syntax_extension* mdx) {
    int cmark_options = CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
    std::lock_guard hold(parser_lock());
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(cmark_options),
                                                                       cmark_parser_free);
    if (!parser) {
        return base::fail("The Markdown parser could not be created.");
    }
    for (const char* name : { "table", "strikethrough", "autolink", "tasklist" }) {
        if (auto* ext = extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), ext);
        }
    }
    if (mdx) {
        cmark_parser_attach_syntax_extension(parser.get(), mdx);
    }
    cmark_parser_feed(parser.get(), fed.data(), fed.size());
    CmarkDocument document(cmark_parser_finish(parser.get()), cmark_node_free);
    if (!document) {
        return base::fail("The Markdown parser returned no document.");
    }
    return document;
}

} // namespace

base::Result<Position> parse_top_level(std::string_view source, const ParserOptions& options,
                                       const std::function<void(size_t)>& on_count,
                                       const std::function<void(Node&&)>& on_node) {
    std::optional<Node> front;
    size_t base = 0;
    if (options.frontmatter) {
        if (auto found = front_matter(source)) {
            front = std::move(found->first);
            base = found->second;
        }
    }
    auto body = source.substr(base);
    auto guarded = guard_tables(body);
    std::vector<size_t> cuts = std::move(guarded.cuts);
    for (size_t& cut : cuts) {
        cut += base;
    }

    // Outlives the tree, whose nodes point at their extension.
    std::optional<mdx::ExpressionExtension> mdx;
    if (options.mdx) {
        mdx.emplace();
    }
    std::string_view fed = guarded.inserted.empty() ? body : std::string_view(guarded.text);
    auto parsed = run_parser(fed, mdx ? mdx->extension() : nullptr);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    CmarkDocument document = std::move(*parsed);
    size_t first_line = 1 + size_t(std::count(source.begin(), source.begin() + base, '\n'));
    LineIndex lines(fed, base, first_line, guarded.inserted.empty() ? nullptr : &guarded.inserted);
    Translator translator(source, lines, options, mdx ? &*mdx : nullptr);
    // Each definition line holds "]:".
    bool may_define = source.find("]:") != std::string_view::npos;
    size_t markers = 0;
    if (may_define) {
        for (size_t at = source.find("]:"); at != std::string_view::npos; at = source.find("]:", at + 2)) {
            ++markers;
        }
    }
    auto point_at = [&](size_t offset) { return lines.point_at(lines.fed_offset(offset)); };
    if (may_define) {
        translator.look_for_definitions();
    }
    if (front) {
        front->position = Position { Point { 1, 1, 0 }, Point { first_line - 1, 4, base } };
        // The end is the close fence, not the line break after it.
        size_t end = base;
        while (end > 0 && (source[end - 1] == '\n' || source[end - 1] == '\r')) {
            --end;
        }
        front->position->end.offset = end;
    }
    Position position { Point { 1, 1, 0 }, lines.point_at(fed.size()) };

    if (mdx) {
        // JSX elements may span top-level blocks: the whole root is translated before any of
        // it is handed over.
        translator.reserve_root_slack(markers);
        Node root = translator.translate(document.get(), 0);
        if (mdx->error()) {
            return base::fail(*mdx->error());
        }
        put_notes_in_place(root.children);
        if (!cuts.empty()) {
            std::vector<Node> kept;
            kept.reserve(root.children.size());
            for (auto& child : root.children) {
                if (!kept.empty() && absorb_cut_rows(kept.back(), child, cuts)) {
                    continue;
                }
                kept.push_back(std::move(child));
            }
            root.children = std::move(kept);
        }
        if (may_define) {
            restore_definitions(root, source, base, point_at);
        }
        on_count(root.children.size() + (front ? 1 : 0));
        if (front) {
            on_node(std::move(*front));
        }
        for (auto& child : root.children) {
            on_node(std::move(child));
        }
        return position;
    }

    // Each top-level block is translated, freed and handed over before the next, so that the
    // caller maps it while it is still in the cache and the syntax tree never stands whole
    // beside its translation.
    size_t count = 0;
    for (cmark_node* child = cmark_node_first_child(document.get()); child; child = cmark_node_next(child)) {
        ++count;
    }
    on_count(count + markers + (front ? 1 : 0));
    if (front) {
        on_node(std::move(*front));
    }
    DefinitionScanner definitions(source, base, point_at);
    // A table is handed over only when the block after it is known: it may be the rest of the
    // table that the guard cut off.
    std::optional<Node> table;
    auto hand_over = [&](Node&& block) {
        if (may_define) {
            restore_nested_definitions(block, source, point_at);
            definitions.before(block, on_node);
        }
        on_node(std::move(block));
    };
    // Footnote definitions are freed with the document, after the references to them.
    auto take = [&](cmark_node* child, bool free_now) {
        Node block = translator.translate(child, 1);
        if (free_now) {
            cmark_node_free(child);
        }
        auto leading = translator.take_leading_definitions();
        if (table) {
            if (leading.empty() && absorb_cut_rows(*table, block, cuts)) {
                return;
            }
            hand_over(std::move(*table));
            table.reset();
        }
        for (auto& definition : leading) {
            hand_over(std::move(definition));
        }
        if (!cuts.empty() && block.kind == NodeKind::Table) {
            table = std::move(block);
            return;
        }
        hand_over(std::move(block));
    };
    // cmark-gfm moves footnote definitions to the end, in the order of their first reference;
    // they are handed over where they were written.
    std::vector<cmark_node*> notes;
    cmark_node* last_block = cmark_node_last_child(document.get());
    for (; last_block && cmark_node_get_type(last_block) == CMARK_NODE_FOOTNOTE_DEFINITION;
         last_block = cmark_node_previous(last_block)) {
        notes.push_back(last_block);
    }
    std::stable_sort(notes.begin(), notes.end(), [](cmark_node* a, cmark_node* b) {
        return cmark_node_get_start_line(a) < cmark_node_get_start_line(b);
    });
    auto next_note = notes.begin();
    cmark_node* first_note =
        last_block ? cmark_node_next(last_block) : cmark_node_first_child(document.get());
    for (cmark_node *child = cmark_node_first_child(document.get()), *next = nullptr; child != first_note;
         child = next) {
        next = cmark_node_next(child);
        for (; next_note != notes.end() &&
               cmark_node_get_start_line(*next_note) < cmark_node_get_start_line(child);
             ++next_note) {
            take(*next_note, false);
        }
        take(child, true);
    }
    for (; next_note != notes.end(); ++next_note) {
        take(*next_note, false);
    }
    if (table) {
        hand_over(std::move(*table));
    }
    if (may_define) {
        definitions.finish(on_node);
    }
    return position;
}

base::Result<Node> parse_tree(std::string_view source, const ParserOptions& options) {
    Node root;
    root.kind = NodeKind::Root;
    auto position = parse_top_level(
        source, options, [&](size_t count) { root.children.reserve(count); },
        [&](Node&& node) { root.children.push_back(std::move(node)); });
    if (!position) {
        return std::unexpected(position.error());
    }
    root.position = *position;
    return root;
}

} // namespace velloc::markdown
