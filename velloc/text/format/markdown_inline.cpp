// Markdown inline content: text, code, math, links, images, breaks and inline HTML of a
// syntax-tree node flattened into the inline nodes of a paragraph, nested marks innermost
// first.

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "velloc/text/format/html.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/format/source_segments.h"

namespace velloc::markdown {

namespace {

struct InlineTag {
    bool closing { false };
    std::string name;
};

struct InlineGroup {
    Node* node { nullptr };
    // A marked run: nodes [begin, end) of the siblings.
    size_t begin { 0 };
    size_t end { 0 };
    std::optional<TextMark> mark;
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

// Paired tags nested deeper than this are left unpaired, so that merging never recurses
// without bound.
constexpr size_t max_tag_nesting = 64;
thread_local size_t tag_nesting = 0;

std::vector<InlineGroup> inline_groups(std::vector<Node>& nodes) {
    std::vector<InlineGroup> groups;
    groups.reserve(nodes.size());
    // Partners are found in one pass: per tag name, a closing tag ends the innermost open one
    // (the same as scanning forward with a depth count from each opening tag).
    std::vector<std::optional<InlineTag>> tags(nodes.size());
    std::vector<std::optional<size_t>> partners(nodes.size());
    std::map<std::string, std::vector<size_t>, std::less<>> open;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kind != NodeKind::InlineHtml) {
            continue;
        }
        tags[i] = inline_html_tag(nodes[i]);
        if (!tags[i] || !tag_mark(tags[i]->name)) {
            continue;
        }
        auto& stack = open[tags[i]->name];
        if (!tags[i]->closing) {
            stack.push_back(i);
        } else if (!stack.empty()) {
            partners[stack.back()] = i;
            stack.pop_back();
        }
    }
    size_t i = 0;
    while (i < nodes.size()) {
        if (tags[i] && !tags[i]->closing && partners[i] && tag_nesting < max_tag_nesting) {
            groups.push_back({ nullptr, i + 1, *partners[i], tag_mark(tags[i]->name) });
            i = *partners[i] + 1;
            continue;
        }
        groups.push_back({ &nodes[i], 0, 0, std::nullopt });
        ++i;
    }
    return groups;
}

bool has_inline_html(const std::vector<Node>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [](const Node& node) { return node.kind == NodeKind::InlineHtml; });
}

// Calls `fn` with each group of the nodes; without inline HTML every node is a group of its own
// and no list of groups is made.
template<typename Fn> void for_each_group(std::vector<Node>& nodes, Fn&& fn) {
    if (!has_inline_html(nodes)) {
        for (auto& node : nodes) {
            fn(InlineGroup { &node, 0, 0, std::nullopt });
        }
        return;
    }
    for (auto& group : inline_groups(nodes)) {
        fn(group);
    }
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

void push_merged(const SharedString& source, size_t offset, Paragraph& paragraph, Run run,
                 const TextMark& mark) {
    if (run.text.empty()) {
        return;
    }
    size_t length = run.text.size();
    InlineNode node =
        InlineNode(source_text(source, run.text, run.segments, offset)).with_marks(std::move(run.marks));
    node.segments = std::move(run.segments);
    if (!node.marks.empty() && node.marks.back().first == ByteRange { 0, length }) {
        merge_into(node.marks.back().second, mark);
    } else {
        node.marks.push_back({ ByteRange { 0, length }, mark });
    }
    paragraph.push(std::move(node));
}

std::string source_slice(std::string_view source, const Node& node) {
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
    return std::string(source.substr(start, end - start));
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

void merge_children_with_mark(const SharedString& source, Paragraph& paragraph, std::vector<Node>& nodes,
                              size_t begin, size_t end, const TextMark& mark, NodeContext& context);

// A text node's text as shown: line endings become spaces. The node is consumed.
std::string displayed_text(Node& node) {
    if (node.value.find_first_of("\r\n") == std::string::npos) {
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
        paragraph.push(mapped_inline(source, displayed_text(node), node, context.offset));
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
        std::string slice = source_slice(source, node);
        if (slice.empty()) {
            slice = node.value;
        }
        paragraph.push(mapped_inline(source, std::move(slice), node, context.offset));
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
        merge_children_with_mark(source, paragraph, node.children, 0, node.children.size(),
                                 TextMark { .italic = true }, context);
        break;
    case NodeKind::Strong:
        merge_children_with_mark(source, paragraph, node.children, 0, node.children.size(),
                                 TextMark { .bold = true }, context);
        break;
    case NodeKind::Delete:
        merge_children_with_mark(source, paragraph, node.children, 0, node.children.size(),
                                 TextMark { .strikethrough = true }, context);
        break;
    case NodeKind::Link:
    case NodeKind::LinkReference: {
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
        merge_children_with_mark(source, paragraph, node.children, 0, node.children.size(),
                                 TextMark { .link = link }, context);
        break;
    }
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
        if (auto imported = html::parse_block(node.value)) {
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

void merge_children_with_mark(const SharedString& source, Paragraph& paragraph, std::vector<Node>& nodes,
                              size_t begin, size_t end, const TextMark& mark, NodeContext& context) {
    Run run;
    auto flush = [&] {
        push_merged(source, context.offset, paragraph, std::move(run), mark);
        run = Run {};
    };
    ++tag_nesting;
    struct Leave {
        ~Leave() { --tag_nesting; }
    } leave;
    std::vector<Node> slice;
    std::vector<Node>* siblings = &nodes;
    if (begin != 0 || end != nodes.size()) {
        slice.assign(std::make_move_iterator(nodes.begin() + std::ptrdiff_t(begin)),
                     std::make_move_iterator(nodes.begin() + std::ptrdiff_t(end)));
        siblings = &slice;
    }
    // One scratch paragraph for every group: its inline nodes are moved out after each.
    std::optional<Paragraph> scratch;
    bool claims_inline = !context.extensions->inline_parsers.empty();
    for_each_group(*siblings, [&](const InlineGroup& group) {
        if (group.node && group.node->kind == NodeKind::Text && !claims_inline) {
            // Plain text joins the run directly, without a node of its own first.
            std::string text = displayed_text(*group.node);
            size_t shift = run.text.size();
            for (auto segment : mapped_segments(source, text, *group.node, context.offset)) {
                segment.text_range.start += shift;
                segment.text_range.end += shift;
                run.segments.push_back(segment);
            }
            run.text += text;
            return;
        }
        if (!scratch) {
            scratch.emplace();
        }
        Paragraph& temporary = *scratch;
        temporary.inlines.clear();
        if (group.node) {
            parse_paragraph(source, temporary, *group.node, context);
        } else {
            merge_children_with_mark(source, temporary, *siblings, group.begin, group.end, *group.mark,
                                     context);
        }
        for (auto& inline_node : temporary.inlines) {
            if (inline_node.is_text()) {
                size_t shift = run.text.size();
                run.text += inline_node.text.view();
                for (auto segment : inline_node.segments) {
                    segment.text_range.start += shift;
                    segment.text_range.end += shift;
                    run.segments.push_back(segment);
                }
                for (auto [range, node_mark] : inline_node.marks) {
                    run.marks.push_back(
                        { ByteRange { range.start + shift, range.end + shift }, std::move(node_mark) });
                }
            } else if (inline_node.image) {
                if (mark.link) {
                    inline_node.image->link = mark.link;
                }
                flush();
                InlineNode image_node;
                image_node.image = std::move(inline_node.image);
                paragraph.push(std::move(image_node));
            } else {
                flush();
                size_t length = inline_node.text.size();
                if (inline_node.marks.empty()) {
                    inline_node.marks.push_back({ ByteRange { 0, length }, mark });
                } else if (inline_node.marks.front().first == ByteRange { 0, length }) {
                    merge_into(inline_node.marks.front().second, mark);
                } else {
                    inline_node.marks.insert(inline_node.marks.begin(), { ByteRange { 0, length }, mark });
                }
                paragraph.push(std::move(inline_node));
            }
        }
    });
    flush();
}

} // namespace

void parse_inline_children(const SharedString& source, Paragraph& paragraph, std::vector<Node>& nodes,
                           NodeContext& context) {
    for_each_group(nodes, [&](const InlineGroup& group) {
        if (group.node) {
            parse_paragraph(source, paragraph, *group.node, context);
        } else {
            merge_children_with_mark(source, paragraph, nodes, group.begin, group.end, *group.mark, context);
        }
    });
}

} // namespace velloc::markdown
