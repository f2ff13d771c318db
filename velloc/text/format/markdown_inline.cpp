// Markdown inline content: text, code, math, links, images, breaks and inline HTML of a
// syntax-tree node flattened into the inline nodes of a paragraph, nested marks innermost
// first.

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>

#include "base/utf8.h"
#include "velloc/text/format/byte_scan.h"
#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/format/math_spans.h"
#include "velloc/text/format/source_segments.h"

namespace velloc::markdown {

namespace {

struct InlineTag {
    bool closing { false };
    std::string name;
};

struct Run {
    std::string text;
    std::vector<MarkedRange> marks;
    SegmentList segments;
};

std::optional<TextMark> tag_mark(std::string_view name) {
    if (name == "b" || name == "strong") {
        return TextMark { .bold = true };
    }
    if (name == "i" || name == "em") {
        return TextMark { .italic = true };
    }
    if (name == "s" || name == "del" || name == "strike") {
        return TextMark { .strikethrough = true };
    }
    if (name == "u") {
        return TextMark { .underline = true };
    }
    return std::nullopt;
}

std::optional<InlineTag> inline_html_tag(const Node& node) {
    if (node.kind != NodeKind::InlineHtml) {
        return std::nullopt;
    }
    std::string_view text = node.value;
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (text.size() < 2 || text.front() != '<' || text.back() != '>' || text == "<>" ||
        text[text.size() - 2] == '/') {
        return std::nullopt;
    }
    InlineTag tag;
    size_t at = 1;
    if (text[1] == '/') {
        tag.closing = true;
        at = 2;
    }
    while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) {
        tag.name += char(std::tolower(static_cast<unsigned char>(text[at])));
        ++at;
    }
    if (tag.name.empty()) {
        return std::nullopt;
    }
    return tag;
}

// The partner of each opening tag of a sibling list that has one, with the tag's mark. Found
// in one pass: per tag name, a closing tag ends the innermost open one (the same as scanning
// forward with a depth count from each opening tag). Entries stay small: a list may hold a
// tag in every other node.
struct Pairing {
    struct Partner {
        size_t index { 0 };
        bool paired { false };
        bool bold { false };
        bool italic { false };
        bool strikethrough { false };
        bool underline { false };
    };
    std::vector<Partner> partner;

    // The partner of the tag at `i` when it lies before `end`: a tag paired outside a run is
    // unpaired inside it.
    std::optional<std::pair<size_t, TextMark>> within(size_t i, size_t end) const {
        const auto& found = partner[i];
        if (!found.paired || found.index >= end) {
            return std::nullopt;
        }
        return std::pair { found.index, TextMark { .bold = found.bold,
                                                   .italic = found.italic,
                                                   .strikethrough = found.strikethrough,
                                                   .underline = found.underline } };
    }
};

std::optional<Pairing> pair_tags(const std::vector<Node>& nodes) {
    if (std::none_of(nodes.begin(), nodes.end(),
                     [](const Node& node) { return node.kind == NodeKind::InlineHtml; })) {
        return std::nullopt;
    }
    Pairing pairing;
    pairing.partner.resize(nodes.size());
    std::map<std::string, std::vector<size_t>, std::less<>> open;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind != NodeKind::InlineHtml) {
            continue;
        }
        auto tag = inline_html_tag(nodes[i]);
        auto mark = tag ? tag_mark(tag->name) : std::nullopt;
        if (!mark) {
            continue;
        }
        auto& stack = open[tag->name];
        if (!tag->closing) {
            stack.push_back(i);
        } else if (!stack.empty()) {
            pairing.partner[stack.back()] = {
                i, true, mark->bold, mark->italic, mark->strikethrough, mark->underline
            };
            stack.pop_back();
        }
    }
    return pairing;
}

LinkMark link_of(const Node& node) {
    LinkMark link;
    if (node.kind == NodeKind::Link) {
        link.url = SharedString(node.info().url);
        if (node.info().title) {
            link.title = SharedString(*node.info().title);
        }
    } else {
        link.identifier = SharedString(node.info().identifier);
        if (node.info().label) {
            link.title = SharedString(*node.info().label);
        }
    }
    return link;
}

void merge_into(TextMark& target, const TextMark& mark) {
    target.bold |= mark.bold;
    target.italic |= mark.italic;
    target.strikethrough |= mark.strikethrough;
    target.underline |= mark.underline;
    target.code |= mark.code;
    if (mark.highlight) {
        target.highlight = mark.highlight;
    }
    if (mark.link) {
        target.link = mark.link;
    }
}

std::string_view source_slice(std::string_view source, const Node& node) {
    if (!node.position) {
        return {};
    }
    size_t start = node.position->start.offset;
    size_t end = node.position->end.offset;
    if (start > end || end > source.size() ||
        (start < source.size() && base::utf8::is_continuation(source[start])) ||
        (end < source.size() && base::utf8::is_continuation(source[end]))) {
        return {};
    }
    return source.substr(start, end - start);
}

std::optional<Span> span_of(const Node& node, size_t offset) {
    if (!node.position) {
        return std::nullopt;
    }
    return Span { node.position->start.offset + offset, node.position->end.offset + offset };
}

void append_inline_html_blocks(Paragraph& paragraph, std::vector<BlockNode>& blocks, bool& stopped) {
    for (auto& block : blocks) {
        if (stopped) {
            return;
        }
        if (auto* inner = block.get<Paragraph>()) {
            for (auto& node : inner->inlines) {
                paragraph.push(std::move(node));
            }
        } else if (block.get<BlockNode::LineBreak>()) {
            paragraph.push(InlineNode(SharedString("\n")));
        } else if (auto* root = block.get<BlockNode::Root>()) {
            append_inline_html_blocks(paragraph, root->children, stopped);
        } else {
            stopped = true;
        }
    }
}

void merge_node_children(const SharedString& source, Paragraph& paragraph, Node& node, const TextMark& mark,
                         NodeContext& context);

// Whether a piece of inline HTML imports to nothing, without asking the HTML parser: a comment,
// or one start or end tag (the parser gives that an element without content), unless it names
// an image or a line break. Paragraphs of unpaired tags would otherwise run two HTML parses per
// tag.
bool shows_nothing(std::string_view html) {
    if (html.starts_with("<!--")) {
        return true;
    }
    size_t at = html.starts_with("</") ? 2 : 1;
    if (!html.starts_with('<') || at >= html.size() || !std::isalpha(static_cast<unsigned char>(html[at]))) {
        return false;
    }
    size_t end = at;
    std::string name;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])) && name.size() < 8) {
        name += char(std::tolower(static_cast<unsigned char>(html[end++])));
    }
    return name != "img" && name != "image" && name != "br";
}

// A text node's text as shown: line endings become spaces. The node is consumed.
std::string displayed_text(Node& node) {
    if (!has_any_byte<'\r', '\n'>(node.value)) {
        return std::move(node.value);
    }
    std::string text;
    text.reserve(node.value.size());
    for (size_t i = 0; i < node.value.size(); ++i) {
        char c = node.value[i];
        if (c == '\r' && i + 1 < node.value.size() && node.value[i + 1] == '\n') {
            text += ' ';
            ++i;
        } else {
            text += c == '\n' || c == '\r' ? ' ' : c;
        }
    }
    return text;
}

// A text of which only line ends change for display (each becomes a space), as `displayed_text`
// gives it for a text whose value is its source with line ends read as "\n".
std::string_view displayed_source(std::string_view written, std::string& buffer) {
    if (!has_any_byte<'\r', '\n'>(written)) {
        return written;
    }
    buffer.clear();
    for (size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        if (c == '\r' && i + 1 < written.size() && written[i + 1] == '\n') {
            ++i;
        }
        buffer += c == '\n' || c == '\r' ? ' ' : c;
    }
    return buffer;
}

// A text whose math the parser left whole (`ParserOptions::defer_plain_math`): each piece
// becomes the inline node that its own text or math node would give.
void push_math_pieces(const SharedString& source, Paragraph& paragraph, const Node& node, size_t offset) {
    size_t start = node.position->start.offset;
    auto written = source.view().substr(start, node.position->end.offset - start);
    size_t needed = paragraph.inlines.size() + node.math_pieces;
    if (needed > paragraph.inlines.capacity()) {
        // Geometric, as a paragraph may hold many such texts.
        paragraph.inlines.reserve(std::max(needed, 2 * paragraph.inlines.capacity()));
    }
    MathSpans spans(written);
    if (written_plainly(source.view(), ByteRange { start, node.position->end.offset })) {
        // Checked once for the whole text rather than for each of its many pieces.
        while (auto piece = spans.next()) {
            ByteRange at { start + piece->from, start + piece->to };
            push_source_slice(paragraph.inlines, source, at, offset);
            paragraph.span = Span { at.start + offset, at.end + offset };
        }
    }
    std::string buffer;
    while (auto piece = spans.next()) {
        ByteRange at { start + piece->from, start + piece->to };
        auto slice = written.substr(piece->from, piece->to - piece->from);
        if (piece->dollars > 0) {
            push_mapped_inline(paragraph.inlines, source, slice, at, NodeKind::InlineMath, offset);
        } else {
            push_mapped_inline(paragraph.inlines, source, displayed_source(slice, buffer), at, NodeKind::Text,
                               offset);
        }
        paragraph.span = Span { at.start + offset, at.end + offset };
    }
    paragraph.render_cache.reset();
}

void parse_paragraph(const SharedString& source, Paragraph& paragraph, Node& node, NodeContext& context) {
    if (node.position) {
        paragraph.span = span_of(node, context.offset);
    }
    MarkdownParseContext parse_context { source, context.offset };
    for (const auto& parser : context.extensions->inline_parsers) {
        if (auto claimed = parser(node, parse_context)) {
            claimed->span = span_of(node, context.offset);
            paragraph.push(
                InlineNode::from_custom(std::move(*claimed).with_inline_source(source_slice(source, node))));
            return;
        }
    }
    auto push_marked_text = [&](std::string text, const TextMark& mark, SegmentList segments) {
        size_t length = text.size();
        InlineNode inline_node { source_text(source, text, segments, context.offset) };
        inline_node.marks.push_back({ ByteRange { 0, length }, mark });
        inline_node.segments = std::move(segments);
        paragraph.push(std::move(inline_node));
    };
    switch (node.kind) {
    case NodeKind::Text:
        if (node.math_pieces > 0 && node.position) {
            push_math_pieces(source, paragraph, node, context.offset);
        } else {
            paragraph.push(mapped_inline(source, displayed_text(node), node, context.offset));
        }
        break;
    case NodeKind::Break:
        paragraph.push(mapped_inline(source, "\n", node, context.offset));
        break;
    case NodeKind::InlineCode:
        push_marked_text(
            node.value, TextMark { .code = true },
            code_source_segments(source, node.value, span_of(node, context.offset), context.offset));
        break;
    case NodeKind::MdxTextExpression:
        if (!node.value.empty()) {
            push_marked_text(
                node.value, TextMark {},
                code_source_segments(source, node.value, span_of(node, context.offset), context.offset));
        }
        break;
    case NodeKind::InlineMath: {
        std::string_view slice = source_slice(source, node);
        if (slice.empty()) {
            slice = node.value;
        }
        paragraph.push(mapped_inline(source, slice, node, context.offset));
        break;
    }
    case NodeKind::FootnoteReference: {
        std::string label = "[";
        label.append(node.info().identifier).append("]");
        InlineNode inline_node = mapped_inline(source, std::move(label), node, context.offset);
        inline_node.marks.push_back(
            { ByteRange { 0, inline_node.text.size() }, TextMark { .italic = true } });
        paragraph.push(std::move(inline_node));
        break;
    }
    case NodeKind::Emphasis:
        merge_node_children(source, paragraph, node, TextMark { .italic = true }, context);
        break;
    case NodeKind::Strong:
        merge_node_children(source, paragraph, node, TextMark { .bold = true }, context);
        break;
    case NodeKind::Delete:
        merge_node_children(source, paragraph, node, TextMark { .strikethrough = true }, context);
        break;
    case NodeKind::Link:
    case NodeKind::LinkReference:
        merge_node_children(source, paragraph, node, TextMark { .link = link_of(node) }, context);
        break;
    case NodeKind::Image: {
        ImageNode image;
        image.url = SharedString(node.info().url);
        image.alt = SharedString(node.info().alt);
        if (node.info().title) {
            image.title = SharedString(*node.info().title);
        }
        image.span = span_of(node, context.offset);
        paragraph.push_image(std::move(image));
        break;
    }
    case NodeKind::InlineHtml: {
        auto markup = without_leading_markup(node.value);
        if (markup.empty() || shows_nothing(markup)) {
            break;
        }
        if (auto imported = html::parse_block(markup)) {
            std::vector<BlockNode> blocks;
            blocks.push_back(std::move(*imported));
            bool stopped = false;
            append_inline_html_blocks(paragraph, blocks, stopped);
        }
        break;
    }
    case NodeKind::Paragraph:
        parse_inline_children(source, paragraph, node.children, context);
        break;
    default:
        break;
    }
}

// Nested marked runs share one run: each open mark remembers where its part of the run's text
// and of its mark list begins, and is put on that part when it closes. Nodes are walked with an
// explicit stack, so that nesting costs neither recursion nor copies of the children.
class Merger {
public:
    Merger(const SharedString& source, Paragraph& paragraph, NodeContext& context)
        : m_source(source), m_paragraph(paragraph), m_context(context),
          m_claims_inline(!context.extensions->inline_parsers.empty()) {}

    void run(std::vector<Node>& nodes, size_t begin, size_t end, const Pairing* pairing,
             const TextMark& mark) {
        open(nodes, begin, end, pairing, mark);
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            if (frame.at >= frame.end) {
                m_frames.pop_back();
                close();
                continue;
            }
            size_t i = frame.at++;
            Node& node = (*frame.nodes)[i];
            if (frame.pairing) {
                if (auto pair = frame.pairing->within(i, frame.end)) {
                    frame.at = pair->first + 1;
                    open(*frame.nodes, i + 1, pair->first, frame.pairing, pair->second);
                    continue;
                }
            }
            step(node);
        }
    }

private:
    struct Frame {
        std::vector<Node>* nodes { nullptr };
        size_t at { 0 };
        size_t end { 0 };
        const Pairing* pairing { nullptr };
    };

    struct Open {
        TextMark mark;
        size_t text_start { 0 };
        size_t marks_start { 0 };
    };

    void open(std::vector<Node>& nodes, size_t begin, size_t end, const Pairing* pairing,
              const TextMark& mark) {
        m_frames.push_back({ &nodes, begin, end, pairing });
        m_open.push_back({ mark, m_run.text.size(), m_run.marks.size() });
    }

    void open_children(Node& node, const TextMark& mark) {
        if (!m_pairings) {
            m_pairings.emplace();
        }
        m_pairings->push_back(pair_tags(node.children));
        const auto& pairing = m_pairings->back();
        open(node.children, 0, node.children.size(), pairing ? &*pairing : nullptr, mark);
    }

    // Puts the innermost open mark on its part of the run, as a node of its own would have it.
    void close() {
        Open closing = std::move(m_open.back());
        m_open.pop_back();
        apply(closing);
        if (m_open.empty()) {
            flush();
        }
    }

    void apply(Open& open) {
        size_t end = m_run.text.size();
        if (open.text_start == end) {
            // An empty part makes no node: its marks go with it.
            m_run.marks.resize(open.marks_start);
            return;
        }
        ByteRange whole { open.text_start, end };
        if (m_run.marks.size() > open.marks_start && m_run.marks.back().first == whole) {
            merge_into(m_run.marks.back().second, open.mark);
        } else {
            m_run.marks.push_back({ whole, open.mark });
        }
    }

    void flush() {
        if (!m_run.text.empty()) {
            InlineNode node = InlineNode(source_text(m_source, m_run.text, m_run.segments, m_context.offset))
                                  .with_marks(std::move(m_run.marks));
            node.segments = std::move(m_run.segments);
            m_paragraph.push(std::move(node));
        }
        m_run = Run {};
    }

    // An image or a custom node ends the run at every level: each open mark is put on its part,
    // innermost first, and the run goes out as one node.
    void break_run() {
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
            apply(*it);
        }
        flush();
        for (auto& open : m_open) {
            open.text_start = 0;
            open.marks_start = 0;
        }
    }

    void append_text(std::string_view text, const SegmentList& segments, std::vector<MarkedRange> marks) {
        size_t shift = m_run.text.size();
        m_run.text += text;
        for (auto segment : segments) {
            segment.text_range.start += shift;
            segment.text_range.end += shift;
            m_run.segments.push_back(segment);
        }
        for (auto& [range, node_mark] : marks) {
            m_run.marks.push_back(
                { ByteRange { range.start + shift, range.end + shift }, std::move(node_mark) });
        }
    }

    std::optional<TextMark> container_mark(const Node& node) const {
        switch (node.kind) {
        case NodeKind::Emphasis:
            return TextMark { .italic = true };
        case NodeKind::Strong:
            return TextMark { .bold = true };
        case NodeKind::Delete:
            return TextMark { .strikethrough = true };
        case NodeKind::Link:
        case NodeKind::LinkReference:
            return TextMark { .link = link_of(node) };
        default:
            return std::nullopt;
        }
    }

    void step(Node& node) {
        if (node.kind == NodeKind::Text && node.math_pieces == 0 && !m_claims_inline) {
            // Plain text joins the run directly, without a node of its own first.
            std::string text = displayed_text(node);
            SegmentList segments;
            for (auto segment : mapped_segments(m_source, text, node, m_context.offset)) {
                segments.push_back(segment);
            }
            append_text(text, segments, {});
            return;
        }
        if (auto mark = container_mark(node); mark && !is_claimed(node)) {
            open_children(node, *mark);
            return;
        }
        if (!m_scratch) {
            m_scratch.emplace();
        }
        m_scratch->inlines.clear();
        parse_paragraph(m_source, *m_scratch, node, m_context);
        for (auto& inline_node : m_scratch->inlines) {
            if (inline_node.is_text()) {
                append_text(inline_node.text.view(), inline_node.segments, std::move(inline_node.marks));
            } else if (ImageNode* image = inline_node.image()) {
                break_run();
                // The outermost link wins, as each level hands its own to the image in turn.
                for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
                    if (it->mark.link) {
                        image->link = it->mark.link;
                    }
                }
                m_paragraph.push_image(std::move(*image));
            } else {
                break_run();
                size_t length = inline_node.text.size();
                for (auto it = m_open.rbegin(); it != m_open.rend(); ++it) {
                    if (inline_node.marks.empty()) {
                        inline_node.marks.push_back({ ByteRange { 0, length }, it->mark });
                    } else if (inline_node.marks.front().first == ByteRange { 0, length }) {
                        merge_into(inline_node.marks.front().second, it->mark);
                    } else {
                        inline_node.marks.insert(inline_node.marks.begin(),
                                                 { ByteRange { 0, length }, it->mark });
                    }
                }
                m_paragraph.push(std::move(inline_node));
            }
        }
    }

    bool is_claimed(const Node& node) const {
        if (!m_claims_inline) {
            return false;
        }
        MarkdownParseContext parse_context { m_source, m_context.offset };
        for (const auto& parser : m_context.extensions->inline_parsers) {
            if (parser(node, parse_context)) {
                return true;
            }
        }
        return false;
    }

    const SharedString& m_source;
    Paragraph& m_paragraph;
    NodeContext& m_context;
    bool m_claims_inline { false };
    Run m_run;
    std::vector<Frame> m_frames;
    std::vector<Open> m_open;
    // The pairings of the child lists being walked; a deque keeps them in place as it grows.
    // Made on first use: an empty deque allocates, and most runs open no container.
    std::optional<std::deque<std::optional<Pairing>>> m_pairings;
    std::optional<Paragraph> m_scratch;
};

void merge_children_with_mark(const SharedString& source, Paragraph& paragraph, std::vector<Node>& nodes,
                              size_t begin, size_t end, const Pairing* pairing, const TextMark& mark,
                              NodeContext& context) {
    Merger(source, paragraph, context).run(nodes, begin, end, pairing, mark);
}

void merge_node_children(const SharedString& source, Paragraph& paragraph, Node& node, const TextMark& mark,
                         NodeContext& context) {
    auto pairing = pair_tags(node.children);
    merge_children_with_mark(source, paragraph, node.children, 0, node.children.size(),
                             pairing ? &*pairing : nullptr, mark, context);
}

} // namespace

void parse_inline_children(const SharedString& source, Paragraph& paragraph, std::vector<Node>& nodes,
                           NodeContext& context) {
    auto pairing = pair_tags(nodes);
    // Paragraphs among the children (a note's, a JSX element's) share the target: each one after
    // the first that showed something starts on a line of its own, so that their words stay apart.
    bool shown_paragraph = false;
    for (size_t i = 0; i < nodes.size();) {
        if (pairing) {
            if (auto pair = pairing->within(i, nodes.size())) {
                merge_children_with_mark(source, paragraph, nodes, i + 1, pair->first, &*pairing,
                                         pair->second, context);
                i = pair->first + 1;
                continue;
            }
        }
        if (nodes[i].kind == NodeKind::Paragraph) {
            size_t before = paragraph.inlines.size();
            if (shown_paragraph) {
                paragraph.push(InlineNode { SharedString("\n") });
            }
            parse_paragraph(source, paragraph, nodes[i], context);
            if (paragraph.inlines.size() == before + (shown_paragraph ? 1 : 0)) {
                // It showed nothing: no line for it.
                paragraph.inlines.resize(before);
            } else {
                shown_paragraph = true;
            }
        } else {
            parse_paragraph(source, paragraph, nodes[i], context);
        }
        ++i;
    }
}

} // namespace velloc::markdown
