/*
 * Turns HTML text into blocks by walking a gumbo tree with `Importer`. `parse_node` returns blocks
 * and leaves inline content in a pending `Paragraph` that its caller passes by reference, while
 * `parse_paragraph` and `merge_children_with_mark` flatten a whole subtree into marked text and
 * images. Pending content has to be closed with `consume_paragraph` before a later block is added,
 * or text and blocks would change order. `parse` repairs the encoding and wraps the result in a
 * document; `parse_block_reparsing` prepares the tree and runs the walk.
 */
#include "velloc/text/format/html.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "velloc/text/format/gumbo_api.h"

#include "base/utf8.h"
#include "velloc/text/format/html_guard.h"
#include "velloc/text/format/html_minify.h"

namespace velloc::html {

namespace {

// Looked up by `parse_node` only after its own branches for headings, lists, quotations, tables,
// styles and scripts, so for those names the earlier branch decides. A name that is not here, such
// as "span", is read as inline content.
constexpr std::array<std::string_view, 35> block_containers {
    "html",   "body", "head", "address",  "article",    "aside",  "blockquote", "details", "summary",
    "dialog", "div",  "dl",   "fieldset", "figcaption", "figure", "footer",     "form",    "h1",
    "h2",     "h3",   "h4",   "h5",       "h6",         "header", "hr",         "main",    "nav",
    "ol",     "p",    "pre",  "section",  "table",      "ul",     "style",      "script"
};

using Attributes = GumboVector;

const GumboNode* child_at(const GumboVector& children, size_t i) {
    return static_cast<const GumboNode*>(children.data[i]);
}

// A template node keeps its data in the same `v.element` member as an ordinary element, so code
// that passes this check may read `v.element`.
bool is_element(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The document node stores its children in another union member than elements do. Text and
// comments have none and give null, which callers must check.
const GumboVector* children_of(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) {
        return &node->v.document.children;
    }
    return is_element(node) ? &node->v.element.children : nullptr;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && html5minify::is_ascii_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && html5minify::is_ascii_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

// `name` must be given in lower case. The first match wins, and an attribute without a value gives
// an empty string, which differs from the empty optional of an absent attribute.
std::optional<std::string> attr_value(const Attributes& attributes, std::string_view name) {
    for (size_t i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (attribute->name && lower(attribute->name) == name) {
            return std::string(attribute->value ? attribute->value : "");
        }
    }
    return std::nullopt;
}

// Splits a "style" attribute into properties with lower-case names. "Width: 50%; color:red" gives
// "width" as "50%" and "color" as "red". A later declaration of the same property replaces an
// earlier one.
std::map<std::string, std::string> style_attrs(const Attributes& attributes) {
    std::map<std::string, std::string> styles;
    auto style = attr_value(attributes, "style");
    if (!style) {
        return styles;
    }
    std::string_view rest = *style;
    while (!rest.empty()) {
        size_t semicolon = rest.find(';');
        auto piece = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        // Only the first colon separates name and value, so a value that holds colons itself stays
        // whole. A piece without a colon is skipped.
        size_t colon = piece.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        styles[lower(trim(piece.substr(0, colon)))] = std::string(trim(piece.substr(colon + 1)));
    }
    return styles;
}

std::optional<float> read_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to fill the whole text, so "12em" is refused instead of being read as 12.
    // `from_chars` also accepts "inf" and "nan", which the finiteness check turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "50%" becomes the fraction 0.5, while "120px" and "120" both become 120 pixels. Any other unit
// leaves letters behind that `read_number` refuses, so the length counts as absent.
std::optional<Length> read_length(std::string_view text) {
    if (!text.empty() && text.back() == '%') {
        while (!text.empty() && text.back() == '%') {
            text.remove_suffix(1);
        }
        auto value = read_number(text);
        return value ? std::optional(Length::fraction(*value / 100.0f)) : std::nullopt;
    }
    while (text.ends_with("px")) {
        text.remove_suffix(2);
    }
    auto value = read_number(text);
    return value ? std::optional(Length::pixels(*value)) : std::nullopt;
}

std::pair<std::optional<Length>, std::optional<Length>> attr_width_height(const Attributes& attributes) {
    auto styles = style_attrs(attributes);
    auto read = [&](const char* name) -> std::optional<Length> {
        // The attribute goes before the style, but only when it can be read: width="auto" with the
        // style "width: 40px" still gives 40 pixels.
        if (auto value = attr_value(attributes, name)) {
            if (auto length = read_length(*value)) {
                return length;
            }
        }
        auto style = styles.find(name);
        return style == styles.end() ? std::nullopt : read_length(style->second);
    };
    return { read("width"), read("height") };
}

// `node` must be an element. Without a "src" attribute there is no image, and callers then drop
// the element together with its alternative text.
std::optional<ImageNode> image_of(const GumboNode* node) {
    const auto& attributes = node->v.element.attributes;
    auto src = attr_value(attributes, "src");
    if (!src) {
        return std::nullopt;
    }
    ImageNode image;
    image.url = SharedString(*src);
    if (auto alt = attr_value(attributes, "alt")) {
        image.alt = SharedString(*alt);
    }
    if (auto title = attr_value(attributes, "title")) {
        image.title = SharedString(*title);
    }
    std::tie(image.width, image.height) = attr_width_height(attributes);
    return image;
}

// The formatting that an element adds to the text inside it. An empty result means only that the
// element adds none; its children are still imported. The name must be in lower case.
std::optional<TextMark> inline_mark(const GumboNode* node, std::string_view name) {
    const auto& attributes = node->v.element.attributes;
    if (name == "a") {
        LinkMark link { SharedString(attr_value(attributes, "href").value_or("")), std::nullopt,
                        std::nullopt };
        if (auto title = attr_value(attributes, "title")) {
            link.title = SharedString(*title);
        }
        return TextMark { .link = link };
    }
    if (name == "b" || name == "strong") {
        return TextMark { .bold = true };
    }
    if (name == "i" || name == "em") {
        return TextMark { .italic = true };
    }
    if (name == "s" || name == "del") {
        return TextMark { .strikethrough = true };
    }
    if (name == "u") {
        return TextMark { .underline = true };
    }
    if (name == "code") {
        return TextMark { .code = true };
    }
    if (name == "mark") {
        std::optional<ui::Hsla> color;
        if (auto value = attr_value(attributes, "color")) {
            color = parse_mark_color(trim(*value));
        }
        // An unreadable "color" attribute is treated like a missing one, so the style gets its
        // turn before the default colour below.
        if (!color) {
            auto styles = style_attrs(attributes);
            if (auto it = styles.find("background-color"); it != styles.end()) {
                color = parse_mark_color(trim(it->second));
            }
        }
        return TextMark { .highlight = color.value_or(ui::rgb(0xfef08a)) };
    }
    return std::nullopt;
}

// Text made only of white space counts as content here; just empty text without an image does not.
bool has_content(const Paragraph& paragraph) {
    return std::any_of(paragraph.inlines.begin(), paragraph.inlines.end(),
                       [](const InlineNode& node) { return !node.text.empty() || node.image(); });
}

// Closes the pending paragraph into a block of its own. Callers may do this at every boundary,
// because a paragraph without content adds no block.
void consume_paragraph(std::vector<BlockNode>& blocks, Paragraph& pending) {
    if (has_content(pending)) {
        blocks.emplace_back(pending.take());
    }
}

// Flags add up, so bold and italic can hold together. A highlight or link can have one value only:
// the one in `target` stays unless `mark` brings its own.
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

// Adds one run of text whose inner marks are already relative to its start, with `mark` laid over
// the whole run. Empty text is dropped, so callers need not check for it.
void push_merged(Paragraph& paragraph, std::string text, std::vector<MarkedRange> marks,
                 const std::optional<TextMark>& mark) {
    if (text.empty()) {
        return;
    }
    // Taken before the text is moved into the node below, after which its size could no longer be
    // relied on.
    size_t length = text.size();
    InlineNode node = InlineNode(SharedString(std::move(text))).with_marks(std::move(marks));
    if (mark) {
        // A last mark that already covers the whole run absorbs the new one: italic inside bold
        // over "ab" becomes one mark on 0 to 2. When only "b" is italic, its mark on 1 to 2 stays
        // and bold is added on 0 to 2.
        if (!node.marks.empty() && node.marks.back().first == ByteRange { 0, length }) {
            merge_into(node.marks.back().second, *mark);
        } else {
            node.marks.push_back({ ByteRange { 0, length }, *mark });
        }
    }
    paragraph.push(std::move(node));
}

class Importer {
public:
    // Gives a block, or nothing when the node was inline, skipped or empty. Inline content is
    // appended to `pending` and belongs to the caller, who must close it once the siblings are
    // done. One call returns at most one block, so several are wrapped in a `Root`.
    std::optional<BlockNode> parse_node(const GumboNode* node, Paragraph& pending) {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            return BlockNode::Root { std::nullopt, consume_children_nodes(node, pending) };
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            if (node->v.text.text && *node->v.text.text) {
                pending.push_str(node->v.text.text);
            }
            return std::nullopt;
        case GUMBO_NODE_COMMENT:
            return std::nullopt;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        }
        std::string name = html5minify::element_name(node);
        const GumboVector& children = node->v.element.children;
        // Puts the text collected before a block in front of it. In "a<br>b", "a" is pending at
        // the break, so the result is a `Root` of the paragraph and the break, and "b" starts a
        // new paragraph.
        auto with_leading = [&](BlockNode block) -> BlockNode {
            std::vector<BlockNode> local;
            consume_paragraph(local, pending);
            if (local.empty()) {
                return block;
            }
            local.push_back(std::move(block));
            return BlockNode::Root { std::nullopt, std::move(local) };
        };
        if (name == "ol" || name == "ul") {
            return BlockNode::List { std::nullopt, consume_children_nodes(node, pending), name == "ol",
                                     std::nullopt };
        }
        // The digit check keeps "hr" out. The children are read as inline content, so a heading
        // holds a single paragraph whatever is nested in it.
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            std::vector<BlockNode> local;
            consume_paragraph(local, pending);
            Paragraph paragraph;
            for (size_t i = 0; i < children.length; ++i) {
                parse_paragraph(paragraph, child_at(children, i));
            }
            BlockNode heading =
                BlockNode::Heading { std::move(paragraph), std::nullopt, uint8_t(name[1] - '0') };
            if (local.empty()) {
                return heading;
            }
            local.push_back(std::move(heading));
            return BlockNode::Root { std::nullopt, std::move(local) };
        }
        // Each child is read into a paragraph of its own, and neighbouring inline pieces are then
        // merged. An item with "a", a bold "b", a nested list and "c" becomes the paragraph "ab",
        // the list and the paragraph "c".
        if (name == "li" || name == "dt" || name == "dd") {
            std::vector<BlockNode> local;
            consume_paragraph(local, pending);
            for (size_t i = 0; i < children.length; ++i) {
                Paragraph p;
                if (auto block = parse_node(child_at(children, i), p)) {
                    local.push_back(std::move(*block));
                }
                if (has_content(p)) {
                    // Only a bare `Paragraph` takes more text. A "p" child comes back wrapped in a
                    // `Root`, so text after it starts a new paragraph.
                    if (!local.empty() && local.back().get<Paragraph>()) {
                        local.back().get<Paragraph>()->merge(std::move(p));
                    } else {
                        local.emplace_back(std::move(p));
                    }
                }
            }
            consume_paragraph(local, pending);
            if (name != "li") {
                // Terms and descriptions stand on lines of their own, as a browser shows them.
                return local.empty()
                           ? std::nullopt
                           : std::optional<BlockNode>(BlockNode::Root { std::nullopt, std::move(local) });
            }
            // An item is made even when nothing is in it, unlike an empty term or description,
            // which gives no block.
            return BlockNode::ListItem { std::nullopt, std::move(local), false, std::nullopt };
        }
        if (name == "br") {
            return with_leading(BlockNode::LineBreak { std::nullopt, true });
        }
        if (name == "img") {
            // An image flows with the text around it, as a browser lays it out; alone between
            // blocks it still makes a paragraph of its own when the pending one is closed.
            if (auto image = image_of(node)) {
                pending.push_image(std::move(*image));
            }
            return std::nullopt;
        }
        if (name == "blockquote") {
            return BlockNode::Blockquote { std::nullopt, consume_children_nodes(node, pending) };
        }
        if (name == "table") {
            return table(node, pending);
        }
        // Must come before the container lookup, which lists both names too and would import their
        // source as visible text.
        if (name == "style" || name == "script") {
            return std::nullopt;
        }
        if (std::find(block_containers.begin(), block_containers.end(), trim(name)) !=
            block_containers.end()) {
            std::vector<BlockNode> local;
            consume_paragraph(local, pending);
            for (size_t i = 0; i < children.length; ++i) {
                // The children share `pending`, so "a" followed by a bold "b" gathers in one
                // paragraph instead of two.
                if (auto block = parse_node(child_at(children, i), pending)) {
                    local.push_back(std::move(*block));
                }
            }
            // Text after the last block child is still pending here and has to be closed while its
            // container is open, or it would join whatever follows the container.
            consume_paragraph(local, pending);
            if (local.empty()) {
                return std::nullopt;
            }
            return BlockNode::Root { std::nullopt, std::move(local) };
        }
        // What is left is inline or unknown. Its subtree is flattened into the pending paragraph,
        // so blocks nested in it lose their structure but keep their text.
        parse_paragraph(pending, node);
        return std::nullopt;
    }

private:
    std::vector<BlockNode> consume_children_nodes(const GumboNode* node, Paragraph& pending) {
        std::vector<BlockNode> blocks;
        consume_paragraph(blocks, pending);
        const GumboVector* children = children_of(node);
        for (size_t i = 0; children && i < children->length; ++i) {
            if (auto block = parse_node(child_at(*children, i), pending)) {
                blocks.push_back(std::move(*block));
            }
            // What a child left pending becomes a block before the next child is read; otherwise
            // that child would take it into its own block.
            consume_paragraph(blocks, pending);
        }
        return blocks;
    }

    // Appends a node's content to `paragraph` and never makes blocks. It calls itself through
    // `merge_children_with_mark`, which adds the marks on the way back up, so inner elements are
    // marked before outer ones.
    void parse_paragraph(Paragraph& paragraph, const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA) {
            paragraph.push_str(node->v.text.text ? node->v.text.text : "");
            return;
        }
        if (!is_element(node)) {
            return;
        }
        std::string name = html5minify::element_name(node);
        if (name == "img") {
            if (auto image = image_of(node)) {
                paragraph.push_image(std::move(*image));
            }
            return;
        }
        if (name == "style" || name == "script") {
            return;
        }
        if (m_in_cell > 0 && (html5minify::is_block_element_name(name) || name == "br")) {
            // Blocks inside a table cell keep apart, as a browser shows them on lines of their own.
            std::string text = paragraph.text();
            // A break is added only between pieces of text: two "p" elements in a cell, "a" and
            // "b", give "a\nb" with no line break in front.
            if (!text.empty() && text.back() != '\n') {
                paragraph.push_str("\n");
            }
            if (name == "br") {
                return;
            }
        }
        merge_children_with_mark(node, paragraph, inline_mark(node, name));
    }

    // Joins the text of all children into one run, so that `mark` can cover it as a whole, and
    // interrupts the run at each image.
    void merge_children_with_mark(const GumboNode* node, Paragraph& paragraph,
                                  const std::optional<TextMark>& mark) {
        std::string text;
        std::vector<MarkedRange> marks;
        const GumboVector& children = node->v.element.children;
        for (size_t i = 0; i < children.length; ++i) {
            Paragraph q;
            parse_paragraph(q, child_at(children, i));
            for (auto& inline_node : q.inlines) {
                // Marks count from the start of their own node, so they move by the length
                // gathered before it, which must be read before the text is appended. After "ab",
                // an italic "cd" marked 0 to 2 ends up at 2 to 4.
                size_t shift = text.size();
                text += inline_node.text.view();
                for (auto& [range, node_mark] : inline_node.marks) {
                    marks.push_back({ ByteRange { range.start + shift, range.end + shift }, node_mark });
                }
                if (ImageNode* image = inline_node.image()) {
                    // The text before the image goes out first to keep the reading order. Both
                    // buffers were moved from, so they are cleared before they are filled again.
                    push_merged(paragraph, std::move(text), std::move(marks), mark);
                    text.clear();
                    marks.clear();
                    // Marks are ranges of text and cannot cover an image, so a link around one is
                    // stored in the image itself.
                    if (mark && mark->link) {
                        image->link = mark->link;
                    }
                    paragraph.push_image(std::move(*image));
                }
            }
        }
        push_merged(paragraph, std::move(text), std::move(marks), mark);
    }

    // Gives the table alone, or a `Root` with the pending text and the caption in front of it when
    // there are any.
    BlockNode table(const GumboNode* node, Paragraph& pending) {
        std::vector<BlockNode> local;
        consume_paragraph(local, pending);
        Table table;
        const GumboVector& children = node->v.element.children;
        for (size_t i = 0; i < children.length; ++i) {
            const GumboNode* child = child_at(children, i);
            std::string name = is_element(child) ? html5minify::element_name(child) : "";
            if (name == "caption") {
                // The caption reads above the table.
                Paragraph caption;
                parse_paragraph(caption, child);
                if (has_content(caption)) {
                    local.emplace_back(std::move(caption));
                }
            } else if (name == "thead" || name == "tbody" || name == "tfoot") {
                const GumboVector& rows = child->v.element.children;
                for (size_t r = 0; r < rows.length; ++r) {
                    parse_table_row(table, child_at(rows, r));
                }
            } else {
                // White space and elements such as "colgroup" arrive here too. They yield no
                // cells, and `parse_table_row` adds no row for them.
                parse_table_row(table, child);
            }
        }
        consume_paragraph(local, pending);
        if (local.empty()) {
            return table;
        }
        local.emplace_back(std::move(table));
        return BlockNode::Root { std::nullopt, std::move(local) };
    }

    void parse_table_row(Table& table, const GumboNode* node) {
        if (!is_element(node)) {
            return;
        }
        TableRow row;
        const GumboVector& children = node->v.element.children;
        for (size_t i = 0; i < children.length; ++i) {
            const GumboNode* child = child_at(children, i);
            if (!is_element(child) || child->v.element.children.length == 0) {
                continue;
            }
            std::string name = html5minify::element_name(child);
            if (name != "td" && name != "th") {
                continue;
            }
            TableCell cell;
            // While this is above zero, `parse_paragraph` separates blocks with line breaks. The
            // decrement below must match it, or text after the table would be broken up in the
            // same way.
            ++m_in_cell;
            const GumboVector& content = child->v.element.children;
            for (size_t c = 0; c < content.length; ++c) {
                parse_paragraph(cell.paragraph, child_at(content, c));
            }
            --m_in_cell;
            // A cell keeps only its width; the height that is read along with it is dropped.
            cell.width = attr_width_height(child->v.element.attributes).first;
            row.cells.push_back(std::move(cell));
        }
        if (!row.cells.empty()) {
            table.rows.push_back(std::move(row));
        }
    }

    int m_in_cell { 0 };
};

// The parser's options: its parse errors are never read, so none are recorded (broken markup
// would otherwise cost an allocation per error).
const GumboOptions& gumbo_options() {
    // Copied from the library's defaults on first use. Parsing and destroying both take these
    // options, since they also carry the functions that allocate and free the tree.
    static const GumboOptions options = [] {
        GumboOptions made = *velloc::gumbo().default_options;
        made.max_errors = 0;
        return made;
    }();
    return options;
}

// Owns one parsed tree and frees it at the end of its scope. The nodes hold pointers into the
// parsed text, so that text must outlive this object. `output` may be null and is checked before
// use.
struct GumboDocument {
    GumboOutput* output { nullptr };
    explicit GumboDocument(std::string_view text)
        : output(velloc::gumbo().parse_with_options(&gumbo_options(), text.data(), text.size())) {}
    ~GumboDocument() {
        if (output) {
            velloc::gumbo().destroy_output(&gumbo_options(), output);
        }
    }
    // A copy would free the same tree twice.
    GumboDocument(const GumboDocument&) = delete;
    GumboDocument& operator=(const GumboDocument&) = delete;
};

} // namespace

// Blanks are not removed here, so callers trim the text first. Names are matched without regard to
// case, and anything unknown gives no colour, which lets the caller fall back.
std::optional<ui::Hsla> parse_mark_color(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == '#') {
        auto hex = text.substr(1);
        if (!std::all_of(hex.begin(), hex.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            return std::nullopt;
        }
        // More than eight digits overflow and leave this at zero, but the switch on the digit
        // count then refuses the text anyway.
        uint32_t value = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        switch (hex.size()) {
        case 3: // rgb
            // Multiplying by 0x11 doubles a digit. For "#f80" the parts are 0xff0000, 0x8800 and
            // 0, which make 0xff8800.
            return ui::rgb(((value >> 8) & 0xf) * 0x110000 + ((value >> 4) & 0xf) * 0x1100 +
                           (value & 0xf) * 0x11);
        case 4: // rgba
            return ui::rgba(((value >> 12) & 0xf) * 0x11000000 + ((value >> 8) & 0xf) * 0x110000 +
                            ((value >> 4) & 0xf) * 0x1100 + (value & 0xf) * 0x11);
        case 6:
            return ui::rgb(value);
        case 8:
            return ui::rgba(value);
        default:
            return std::nullopt;
        }
    }
    std::string name = lower(text);
    if (name == "blue") {
        return ui::rgb(0x3b82f6);
    }
    if (name == "black") {
        return ui::rgb(0x000000);
    }
    if (name == "white") {
        return ui::rgb(0xffffff);
    }
    if (name == "yellow") {
        return ui::rgb(0xfacc15);
    }
    return std::nullopt;
}

base::Result<ParsedDocument> parse(std::string_view input) {
    // gumbo reads UTF-8 and replaces what is not; our source copy is repaired the same way.
    std::string source = base::utf8::is_valid(input) ? std::string(input) : base::utf8::make_valid(input);
    auto block = parse_block(source);
    if (!block) {
        return std::unexpected(block.error());
    }
    auto blocks = std::make_shared<std::vector<BlockNode>>();
    blocks->push_back(std::move(*block));
    // The document keeps the repaired text, the same one the blocks were read from.
    return ParsedDocument { SharedString(std::move(source)), std::move(blocks) };
}

base::Result<BlockNode> parse_block_reparsing(std::string_view source, bool always) {
    std::string bounded = bound_nesting(source);
    // An empty result means that no tag had to go, so the source is used directly. `parsed` is
    // only a view, so `bounded` has to stay alive as long as it is read.
    std::string_view parsed = bounded.empty() ? std::string_view(source) : std::string_view(bounded);
    auto import_tree = [](const GumboDocument& tree) -> base::Result<BlockNode> {
        if (!tree.output) {
            return base::fail("The HTML text could not be read.");
        }
        Importer importer;
        Paragraph pending;
        // `compact` removes the wrappers around a lone block: the text "<p>x</p>" comes out of the
        // walk as nested roots for the document, "html", "body" and "p", and ends as just the
        // paragraph. A tree that gives no block becomes `Empty`.
        auto block = importer.parse_node(tree.output->document, pending).value_or(BlockNode::Empty {});
        return std::move(block).compact();
    };
    std::string minified;
    {
        // The inner scope frees the first tree before the second is built. `minified` is declared
        // outside because the second tree points into it.
        GumboDocument first(parsed);
        minified = first.output ? html5minify::minify(first.output->document) : std::string(parsed);
        // Parsing the same text again gives the same tree: keep the first one.
        if (!always && first.output && minified == parsed) {
            return import_tree(first);
        }
    }
    GumboDocument second(minified);
    return import_tree(second);
}

base::Result<BlockNode> parse_block(std::string_view source) {
    return parse_block_reparsing(source, false);
}

} // namespace velloc::html
