/*
 * Turns a parsed Gumbo tree back into HTML text with fewer bytes. minify() starts a Writer at the
 * given node, and the Writer recurses node() → children() → element() or text(), appending to one
 * output string. Each step down adds a Context on the call stack, so text() can look at neighbours
 * and ancestors to decide which spaces to drop, and omission() can decide which tags to leave out.
 * The flag for a space already written and the count of enclosing preformatted elements carry over
 * between nodes, so nodes must be visited in document order.
 */
#include "velloc/text/format/html_minify.h"

#include <algorithm>
#include <array>
#include <vector>

#include "velloc/text/format/gumbo_api.h"

namespace velloc::html5minify {

namespace {

// The array size must equal the number of names: a larger one would leave empty entries at the
// end, and contains() would then match an empty element name.
constexpr std::array<std::string_view, 17> void_elements { "area",  "base",     "br",   "col",   "command",
                                                           "embed", "hr",       "img",  "input", "keygen",
                                                           "link",  "menuitem", "meta", "param", "source",
                                                           "track", "wbr" };
// omission() drops these end tags without a look at the siblings. The entry for p counts only for
// callers of optional_end_tag(), because omission() decides p from the elements after it before it
// gets that far.
constexpr std::array<std::string_view, 15> optional_end_elements { "basefont", "colgroup", "dd", "dt",
                                                                   "frame",    "isindex",  "li", "option",
                                                                   "p",        "tbody",    "td", "tfoot",
                                                                   "th",       "thead",    "tr" };
// White space that touches one of these is dropped, which is why br, td and option are listed too:
// "a <br> b" becomes "a<br>b". A name missing here is treated as inline and keeps the space beside
// it.
constexpr std::array<std::string_view, 46> block_elements {
    "address", "article", "aside",  "blockquote", "body",     "br",         "dd",      "details",
    "dialog",  "div",     "dl",     "dt",         "fieldset", "figcaption", "figure",  "footer",
    "form",    "h1",      "h2",     "h3",         "h4",       "h5",         "h6",      "head",
    "header",  "hgroup",  "hr",     "html",       "li",       "link",       "main",    "meta",
    "nav",     "ol",      "option", "p",          "pre",      "script",     "section", "source",
    "table",   "td",      "th",     "title",      "tr",       "ul"
};
// When an element follows a p among its siblings, the p loses its end tag only if that element is
// listed here. Adding a name that does not close an open p, such as span, would make the parser
// put that element inside the paragraph.
constexpr std::array<std::string_view, 25> p_follow { "address", "article",  "aside",   "blockquote", "div",
                                                      "dl",      "fieldset", "footer",  "form",       "h1",
                                                      "h2",      "h3",       "h4",      "h5",         "h6",
                                                      "header",  "hr",       "menu",    "nav",        "ol",
                                                      "p",       "pre",      "section", "table",      "ul" };

template<size_t N> bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

bool is_element(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool is_text(const GumboNode* node) {
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
           node->type == GUMBO_NODE_CDATA;
}

// Changes A to Z only and does not depend on the locale, so the bytes of UTF-8 characters pass
// through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

} // namespace

std::string element_name(const GumboNode* node) {
    const GumboElement& element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        return lower(velloc::gumbo().normalized_tagname(element.tag));
    }
    // A tag Gumbo does not know has no normalized name, so the name is cut out of the source text:
    // "<My-Tag a=1>" gives "my-tag". The piece is a copy, which leaves the node itself unchanged.
    // Without source text the name is empty.
    GumboStringPiece piece = element.original_tag;
    velloc::gumbo().tag_from_original_text(&piece);
    return lower(std::string_view(piece.data ? piece.data : "", piece.data ? piece.length : 0));
}

namespace {

// Gumbo keeps node data in a union, so the type must be tested before a member is read. Null means
// that the node has no child list, as with text and comments, and callers must check for it.
const GumboVector* children_of(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) {
        return &node->v.document.children;
    }
    if (is_element(node)) {
        return &node->v.element.children;
    }
    return nullptr;
}

const GumboNode* child_at(const GumboVector& children, size_t i) {
    return static_cast<const GumboNode*>(children.data[i]);
}

// Also used for comments, which share the text member of the union. The view borrows from the tree
// and lasts no longer than the tree does.
std::string_view text_of(const GumboNode* node) {
    return node->v.text.text ? std::string_view(node->v.text.text) : std::string_view();
}

// The parser has already decoded references, so a bare & must be encoded again: the text "&lt;"
// goes out as "&#38;lt;", otherwise it would read back as "<". Null means the character is written
// as it is.
const char* reserved_entity(char c) {
    switch (c) {
    case '&':
        return "&#38;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

const char* no_entity(char) {
    return nullptr;
}

// Elements whose text keeps its white space as written, for every text below them.
bool is_preformatted(std::string_view name) {
    return name == "pre" || name == "textarea" || name == "listing" || name == "xmp" || name == "plaintext";
}

// Elements whose content the parser reads as raw text: character references are not decoded
// there, so their text must be written unescaped to read back the same.
bool is_raw_text(std::string_view name) {
    return name == "xmp" || name == "iframe" || name == "noembed" || name == "noframes" ||
           name == "plaintext";
}

// For values written between single quotes, where a bare apostrophe would end the value.
const char* reserved_entity_with_apos(char c) {
    return c == '\'' ? "&#39;" : reserved_entity(c);
}

// Copies unchanged stretches whole; run marks where the current one starts. For "a<b" the loop
// appends "a" and "&lt;" and sets run to 2, and the final append adds "b". If the last byte was
// replaced, run equals the size and that append adds nothing.
void write_escaped(std::string& out, std::string_view bytes, const char* (*escape)(char)) {
    size_t run = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (const char* replacement = escape(bytes[i])) {
            out.append(bytes.substr(run, i - run));
            out += replacement;
            run = i + 1;
        }
    }
    out.append(bytes.substr(run));
}

// The place of a node among its siblings, linked to the places of its ancestors. The links point
// into the stack frames of the running children() calls, so a Context must not be kept after the
// call. The start node has no parent, and its direct children have a null parent_context.
struct Context {
    const GumboNode* parent { nullptr };
    const Context* parent_context { nullptr };
    size_t index { 0 };

    const GumboVector* siblings() const { return parent ? children_of(parent) : nullptr; }
    bool has_left() const { return parent && index > 0; }
    bool has_right() const { return parent && index + 1 < siblings()->length; }
};

bool is_block_node(const GumboNode* node) {
    return node->type == GUMBO_NODE_DOCUMENT ||
           (is_element(node) && is_block_element_name(element_name(node)));
}

// What a text means for leaving out a tag beside it: it will not be written, or it begins with
// white space, or it begins with something else.
enum class Whitespace { Skip, StartsWithWhitespace, StartsWithOther };

Whitespace classify(bool collapse, std::string_view text) {
    // Empty text counts as blank here, since all_of is true for no characters. Without collapsing,
    // blank text is still written, so it must not be skipped.
    if (collapse && std::all_of(text.begin(), text.end(), is_ascii_whitespace)) {
        return Whitespace::Skip;
    }
    return !text.empty() && is_ascii_whitespace(text.front()) ? Whitespace::StartsWithWhitespace
                                                              : Whitespace::StartsWithOther;
}

class Writer {
public:
    explicit Writer(const Options& options) : m_options(options) {}

    void node(const Context& context, const GumboNode* node, size_t depth) {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            children(context, node, depth);
            break;
        case GUMBO_NODE_COMMENT:
            if (m_options.preserve_comments) {
                m_out += "<!--";
                m_out += text_of(node);
                m_out += "-->";
            }
            break;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text(context, node);
            break;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            element(context, node, depth);
            break;
        }
    }

    // Moves the output away, so it is meant to be called once, when the walk is done.
    std::string take() { return std::move(m_out); }

private:
    void children(const Context& context, const GumboNode* node, size_t depth) {
        const GumboVector* list = children_of(node);
        if (!list) {
            return;
        }
        for (size_t i = 0; i < list->length; ++i) {
            // The start node's own context has no parent and is left out of the chain, so the
            // walks up the tree end at the start node.
            Context child_context { node, context.parent ? &context : nullptr, i };
            const GumboNode* child = child_at(*list, i);
            // A space written before a block does not carry into it. The texts inside the block
            // are then trimmed by their own neighbours.
            if (m_preceding_whitespace && is_block_node(child)) {
                m_preceding_whitespace = false;
            }
            this->node(child_context, child, depth + 1);
        }
    }

    void element(const Context& context, const GumboNode* node, size_t depth) {
        std::string name = element_name(node);
        // Depth grows by one per level, so this check bounds the recursion. collect_text() keeps
        // its own stack, so what lies below costs no further call frames.
        if (depth > max_depth) {
            // Too deep to keep as elements: the text alone, as one collapsed run.
            std::string flat;
            collect_text(node, flat);
            write_escaped(m_out, flat, reserved_entity);
            return;
        }
        // Void elements have no end tag, and writing one for br would make the parser create a
        // second br.
        if (is_self_closing(name)) {
            start_tag(name, node->v.element.attributes);
            return;
        }
        auto [omit_start, omit_end] = omission(context, node, name);
        if (!omit_start) {
            start_tag(name, node->v.element.attributes);
        }
        bool preformatted = is_preformatted(name);
        // A count and not a flag, because preformatted elements can nest: leaving the inner one
        // must not end the outer one.
        m_preformatted += preformatted ? 1 : 0;
        children(context, node, depth);
        m_preformatted -= preformatted ? 1 : 0;
        if (!omit_end) {
            m_out.append("</").append(name).append(">");
        }
    }

    static void collect_text(const GumboNode* root, std::string& out) {
        std::vector<const GumboNode*> stack { root };
        while (!stack.empty()) {
            const GumboNode* node = stack.back();
            stack.pop_back();
            if (is_text(node)) {
                for (char c : text_of(node)) {
                    bool space = is_ascii_whitespace(c);
                    // A space is skipped at the start of the output or after another space, across
                    // node borders too: " a \n b " gives "a b ".
                    if (space && (out.empty() || out.back() == ' ')) {
                        continue;
                    }
                    out += space ? ' ' : c;
                }
            } else if (const GumboVector* list = children_of(node)) {
                // Pushed last to first, so that the first child is popped first and the text comes
                // out in document order.
                for (size_t i = list->length; i > 0; --i) {
                    stack.push_back(child_at(*list, i - 1));
                }
            }
        }
    }

    void text(const Context& context, const GumboNode* node) {
        std::string_view content = text_of(node);
        if (!m_options.collapse_whitespace) {
            m_out += content;
            return;
        }
        // Stays empty when the text sits directly under the document or has no parent, and then
        // none of the special element rules apply.
        std::string parent_name =
            context.parent && is_element(context.parent) ? element_name(context.parent) : "";
        auto escape = is_raw_text(parent_name) ? no_entity : reserved_entity;
        if (m_preformatted > 0) {
            // The parser drops one line feed right after the start tag: write one more.
            if ((parent_name == "pre" || parent_name == "textarea" || parent_name == "listing") &&
                context.index == 0 && !content.empty() && content.front() == '\n') {
                m_out += '\n';
            }
            write_escaped(m_out, content, escape);
            return;
        }
        // The parser does not decode references in these elements, so the text goes out unescaped.
        // Just the ends are trimmed, because line breaks inside can matter, for instance after a
        // // comment in a script: "\n a();\n" becomes "a();".
        if (parent_name == "script" || parent_name == "style") {
            size_t a = 0;
            size_t b = content.size();
            while (a < b && is_ascii_whitespace(content[a])) {
                ++a;
            }
            while (b > a && is_ascii_whitespace(content[b - 1])) {
                --b;
            }
            m_out += content.substr(a, b - a);
            return;
        }
        if (content.empty()) {
            return;
        }
        auto [trim_left, trim_right] = trim(context);
        size_t a = 0;
        size_t b = content.size();
        if (trim_left) {
            while (a < b && is_ascii_whitespace(content[a])) {
                ++a;
            }
        }
        if (trim_right) {
            while (b > a && is_ascii_whitespace(content[b - 1])) {
                --b;
            }
        }
        // Nothing is left to write. m_preceding_whitespace stays as it was, so a space written
        // before this node still counts for the next text.
        if (a == b) {
            return;
        }
        std::string collapsed;
        bool previous_space = m_preceding_whitespace;
        for (size_t i = a; i < b; ++i) {
            // Line breaks become spaces, while tabs and form feeds stay. Of a run the first
            // character is kept: "x \n y" gives "x y", and "x\t\ny" keeps its tab.
            char c = content[i] == '\n' || content[i] == '\r' ? ' ' : content[i];
            bool space = is_ascii_whitespace(c);
            if (space && previous_space) {
                continue;
            }
            previous_space = space;
            collapsed += c;
        }
        write_escaped(m_out, collapsed, escape);
        char last = content[b - 1] == '\n' || content[b - 1] == '\r' ? ' ' : content[b - 1];
        // True only if a space was really written at the end. In a paragraph, "a ", a dropped
        // comment and " b" become "a b": the first text keeps its space, and the flag makes the
        // second lose its own.
        m_preceding_whitespace = !trim_right && is_ascii_whitespace(last);
    }

    // Returns left, then right. A space already in the output makes a leading one redundant, even
    // if inline tags stand between them, so the walk to the left is then not needed.
    std::pair<bool, bool> trim(const Context& context) const {
        bool left = m_preceding_whitespace;
        if (!left) {
            left = walk_left(&context);
        }
        bool right = walk_right(&context);
        return { left, right };
    }

    // Trailing white space goes only where a block boundary follows: a browser keeps the space
    // in "<b>Hello </b>world", so the walk goes on past the end of inline elements.
    static bool walk_right(const Context* context) {
        while (context && context->parent) {
            const GumboVector& siblings = *context->siblings();
            for (size_t i = context->index + 1; i < siblings.length; ++i) {
                const GumboNode* sibling = child_at(siblings, i);
                // The nearest element to the right decides. Comments and empty texts are passed
                // over, but a non-empty text, even a blank one, keeps the space.
                if (is_element(sibling)) {
                    return is_block_node(sibling);
                }
                if (is_text(sibling) && !text_of(sibling).empty()) {
                    return false;
                }
            }
            // Reached when nothing to the right has decided. In "<p>one <b>two </b></p>" the walk
            // for "two " finds b inline, goes up to b's own place, finds no sibling there and
            // stops at p, a block, so the space is dropped.
            if (is_block_node(context->parent)) {
                return true;
            }
            context = context->parent_context;
        }
        return true;
    }

    static bool walk_left(const Context* context) {
        while (context) {
            if (context->has_left()) {
                const GumboVector& siblings = *context->siblings();
                for (size_t i = context->index; i > 0; --i) {
                    const GumboNode* sibling = child_at(siblings, i - 1);
                    // The nearest element to the left decides: in "<b>x</b> y" the space stays,
                    // after a br it goes.
                    if (is_element(sibling)) {
                        return is_block_node(sibling);
                    }
                }
                context = context->parent_context;
                if (!context) {
                    return true;
                }
                if (context->has_left()) {
                    continue;
                }
            }
            // Without a left sibling the parent decides. In "<p><b> x</b></p>" the walk passes the
            // inline b and stops at p, so the space before x is dropped.
            const GumboNode* parent = context->parent;
            if (!parent || is_block_node(parent)) {
                return true;
            }
            context = context->parent_context;
        }
        return true;
    }

    // The first significant node of a list from `from` on, or null.
    const GumboNode* significant(const GumboVector& list, size_t from) const {
        for (size_t i = from; i < list.length; ++i) {
            const GumboNode* node = child_at(list, i);
            if (m_options.collapse_whitespace && is_text(node) &&
                std::all_of(text_of(node).begin(), text_of(node).end(), is_ascii_whitespace)) {
                continue;
            }
            // A comment is returned even if it will not be written; callers pass the result to
            // written_comment(), which tells the two cases apart and takes null as well.
            return node;
        }
        return nullptr;
    }

    bool written_comment(const GumboNode* node) const {
        return node && node->type == GUMBO_NODE_COMMENT && m_options.preserve_comments;
    }

    // The head scan: true when the tag is left out.
    bool head_scan_omits(const GumboVector& list, size_t from, bool for_start) const {
        for (size_t i = from; i < list.length; ++i) {
            const GumboNode* node = child_at(list, i);
            if (node->type == GUMBO_NODE_COMMENT) {
                // A comment that is written would land in another place in the tree if the tag
                // next to it were gone, so the tag stays.
                if (m_options.preserve_comments) {
                    return false;
                }
                continue;
            }
            if (is_text(node)) {
                auto kind = classify(m_options.collapse_whitespace, text_of(node));
                if (kind == Whitespace::Skip) {
                    continue;
                }
                // After a head without its end tag, the parser would put leading white space into
                // the head, so such text keeps the tag. Text that starts with another character
                // makes the parser close the head by itself.
                return kind == Whitespace::StartsWithOther;
            }
            if (is_element(node)) {
                return true;
            }
            return !for_start;
        }
        // An empty list, or one with nothing but skipped nodes, does not stand in the way of
        // leaving out the tag.
        return true;
    }

    // Returns whether to leave out the start tag, then the end tag. Only html, head and body can
    // lose the start tag, and only when the end tag goes too.
    std::pair<bool, bool> omission(const Context& context, const GumboNode* node,
                                   const std::string& name) const {
        // The start node has no sibling list to examine, so it keeps both tags.
        if (!context.parent) {
            return { false, false };
        }
        const GumboVector& siblings = *context.siblings();
        const GumboVector& own = node->v.element.children;
        // Attributes live in the start tag and would be lost with it.
        bool no_attributes = node->v.element.attributes.length == 0;
        if (name == "p") {
            for (size_t i = context.index + 1; i < siblings.length; ++i) {
                const GumboNode* sibling = child_at(siblings, i);
                if (is_element(sibling)) {
                    return { false, contains(p_follow, element_name(sibling)) };
                }
            }
            return { false, true };
        }
        if (name == "html" || name == "body") {
            // Without the end tag, a comment that follows would be read as part of this element.
            bool omit_end = !written_comment(significant(siblings, context.index + 1));
            bool omit_start = false;
            if (no_attributes && omit_end) {
                const GumboNode* first = significant(own, 0);
                if (name == "html") {
                    omit_start = !written_comment(first);
                } else {
                    // Scanned as for "head": skipped comments and blank texts do not count.
                    const GumboNode* first_kept = nullptr;
                    for (size_t i = 0; i < own.length; ++i) {
                        const GumboNode* child = child_at(own, i);
                        if (child->type == GUMBO_NODE_COMMENT && !m_options.preserve_comments) {
                            continue;
                        }
                        if (is_text(child) &&
                            classify(m_options.collapse_whitespace, text_of(child)) == Whitespace::Skip) {
                            continue;
                        }
                        first_kept = child;
                        break;
                    }
                    // A body with nothing to write needs no start tag; the first kept child can
                    // still overrule this.
                    omit_start = true;
                    if (first_kept) {
                        bool text_with_space = is_text(first_kept) &&
                                               classify(m_options.collapse_whitespace, text_of(first_kept)) ==
                                                   Whitespace::StartsWithWhitespace;
                        std::string first_name = is_element(first_kept) ? element_name(first_kept) : "";
                        // Leading white space, comments, style and script could end up in the head
                        // or before the body if its start tag were missing. A body that starts
                        // with a div can lose the tag, one that starts with a script keeps it.
                        omit_start = !text_with_space && !written_comment(first_kept) &&
                                     first_name != "style" && first_name != "script";
                    }
                }
            }
            return { omit_start, omit_end };
        }
        if (name == "head") {
            bool omit_end = head_scan_omits(siblings, context.index + 1, false);
            // The end tag is judged by what follows the head, the start tag by what is in it. With
            // only a title inside and a body after it, both scans stop at an element and both tags
            // go.
            bool omit_start = no_attributes && omit_end && head_scan_omits(own, 0, true);
            return { omit_start, omit_end };
        }
        return { false, optional_end_tag(name) };
    }

    void start_tag(const std::string& name, const GumboVector& attributes) {
        m_out += '<';
        m_out += name;
        for (size_t i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            m_out += ' ';
            m_out += lower(attribute->name);
            std::string_view value = attribute->value ? attribute->value : "";
            if (m_options.collapse_whitespace) {
                while (!value.empty() && is_ascii_whitespace(value.front())) {
                    value.remove_prefix(1);
                }
                while (!value.empty() && is_ascii_whitespace(value.back())) {
                    value.remove_suffix(1);
                }
            }
            // An attribute without a value reads back as an empty one, so the name is enough:
            // disabled="" becomes disabled.
            if (value.empty()) {
                continue;
            }
            m_out += '=';
            // Unquoted values are written as they are, so each character that reserved_entity()
            // replaces must be in this test, along with those that HTML forbids in unquoted
            // values.
            bool needs_quotes = std::any_of(value.begin(), value.end(), [](char c) {
                return c == '"' || c == '\'' || c == '=' || c == '`' || c == '<' || c == '>' || c == '&' ||
                       is_ascii_whitespace(c);
            });
            if (!needs_quotes) {
                m_out += value;
                continue;
            }
            // Double quotes are used unless the value contains one, so a double quote never needs
            // escaping. The value say "it's" is written as 'say "it&#39;s"'.
            bool has_double = value.find('"') != std::string_view::npos;
            char quote = has_double ? '\'' : '"';
            std::string collapsed;
            bool previous_space = false;
            for (char c : value) {
                bool space = is_ascii_whitespace(c);
                // Keeps the first character of a run as it is; unlike in text(), a line break is
                // not turned into a space.
                if (m_options.collapse_whitespace && space && previous_space) {
                    continue;
                }
                previous_space = space;
                collapsed += c;
            }
            m_out += quote;
            write_escaped(m_out, collapsed, has_double ? reserved_entity_with_apos : reserved_entity);
            m_out += quote;
        }
        m_out += '>';
    }

    // Held by reference, so the options must outlive the Writer.
    const Options& m_options;
    std::string m_out;
    // Whether the last collapsed text written ended in a space that was kept. children() clears it
    // before a block.
    bool m_preceding_whitespace { false };
    // How many preformatted elements enclose the node being written.
    size_t m_preformatted { 0 };
};

} // namespace

// The white space set of the HTML standard. Unlike std::isspace, it leaves out the vertical tab,
// ignores the locale and takes negative char values.
bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The match is exact, so the name must be in lower case, as element_name() returns it. The same
// holds for the two lookups below.
bool is_self_closing(std::string_view name) {
    return contains(void_elements, name);
}

bool optional_end_tag(std::string_view name) {
    return contains(optional_end_elements, name);
}

bool is_block_element_name(std::string_view name) {
    return contains(block_elements, name);
}

// Only reads the tree. The empty Context marks the given node as the top, so nothing above or
// beside it affects the result, even if it is an element within a larger document.
std::string minify(const GumboInternalNode* document, const Options& options) {
    Writer writer(options);
    writer.node(Context {}, document, 0);
    return writer.take();
}

} // namespace velloc::html5minify
