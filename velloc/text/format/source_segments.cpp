/*
 * Aligns the text a Markdown node shows with the bytes it was written as, and yields a list of
 * text range to source range pairs. The mapping entry points first try a cheap test for text that
 * stands in the source unchanged, which gives one segment and a slice of the source. Everything
 * else goes through `aligned_source_segments`, a single forward walk over both strings that
 * handles references, escapes, line breaks and skipped markers. Ranges are checked and cut in the
 * source's own offsets, and `offset` is added only to the ranges stored in segments. Apart from a
 * mutex-guarded cache of decoded reference names, no state outlives a call.
 */
#include "velloc/text/format/source_segments.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include "velloc/text/format/byte_scan.h"
#include "velloc/text/format/gumbo_api.h"

#include "base/utf8.h"
#include "velloc/text/format/markdown_tree.h"

namespace velloc::markdown {

namespace {

// The end of the text counts as a boundary and anything beyond it does not, so an empty slice at
// the very end is still valid.
bool is_char_boundary(std::string_view text, size_t offset) {
    return offset == text.size() || (offset < text.size() && !base::utf8::is_continuation(text[offset]));
}

// Has to hold before the range is passed to `substr`: a reversed or overlong range, or one that
// cuts a UTF-8 character in two, is refused.
bool is_valid_slice(std::string_view text, size_t start, size_t end) {
    return start <= end && end <= text.size() && is_char_boundary(text, start) && is_char_boundary(text, end);
}

// Whether the text holds a byte that keeps it from aligning byte for byte with a source that
// reads the same: a reference, an escape or a line ending. One pass: this runs on every text.
bool has_aligning_bytes(std::string_view text) {
    return has_any_byte<'&', '\\', '\r', '\n'>(text);
}

// Whether the source byte at `at`, read as the same text byte, maps one to one with no step of
// `aligned_source_segments` but the plain copy applying to it.
bool is_plain_run_byte(std::string_view s, size_t at) {
    // Each byte refused here has its own step in the aligner: "&" may open a reference, a
    // backslash may be an escape, line ends may belong to a break, and bytes from 0x80 up must be
    // taken as whole characters.
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (c >= 0x80 || c == '&' || c == '\\' || c == '\n' || c == '\r') {
        return false;
    }
    // A space before more white space or a line end may be trailing white space that the shown
    // text dropped. In "a  \nb" shown as "a b", the text's space stands for the line feed and not
    // for the first source space.
    if (c == ' ') {
        if (at + 1 >= s.size()) {
            return false;
        }
        char next = s[at + 1];
        return next != ' ' && next != '\t' && next != '\r' && next != '\n';
    }
    return true;
}

// Extends the last segment when both it and the new piece map byte for byte and the two touch in
// the text and in the source. Pieces of unequal length stay separate, because a position inside a
// merged segment could no longer be found by a constant shift: "a\*b" shown as "a*b" gives [0,1)
// to [0,1), [1,2) to [1,3) and [2,3) to [3,4).
void push_piece(SegmentList& segments, ByteRange text_range, ByteRange source_range) {
    if (!segments.empty()) {
        auto& last = segments.back();
        bool one_to_one =
            last.text_range.len() == last.source_range.len() && text_range.len() == source_range.len();
        if (one_to_one && last.text_range.end == text_range.start &&
            last.source_range.end == source_range.start) {
            last.text_range.end = text_range.end;
            last.source_range.end = source_range.end;
            return;
        }
    }
    segments.push_back({ text_range, source_range });
}

// The named references come from the HTML5 parser's own table: the reference is parsed as a
// tiny document and read back.
std::optional<std::string> decode_named(std::string_view name) {
    // `name` comes without its "&" and ";", so both are put back to form the document to parse.
    std::string html = "&";
    html.append(name).append(";");
    GumboOutput* output =
        velloc::gumbo().parse_with_options(velloc::gumbo().default_options, html.data(), html.size());
    std::optional<std::string> result;
    const GumboNode* node = nullptr;
    const GumboVector& top = output->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(top.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) {
            node = child;
        }
    }
    // A decoded reference leaves the body with a single text child; any other shape means there is
    // no result.
    if (node && node->type == GUMBO_NODE_ELEMENT && node->v.element.children.length == 1) {
        const auto* text = static_cast<const GumboNode*>(node->v.element.children.data[0]);
        if (text->type == GUMBO_NODE_TEXT) {
            std::string decoded = text->v.text.text;
            // HTML named references stand for one or two code points, hence the bounds below. An
            // older name that is valid without its semicolon can match as a prefix: "&ltx;" reads
            // back as "<x;", which has three characters and ends in the leftover semicolon, so it
            // is refused. The reference for the semicolon itself is the one result allowed to end
            // in one.
            size_t chars = base::utf8::is_valid(decoded) ? base::utf8::count_chars(decoded) : 0;
            // A name that is not in the table decodes only partly (or not at all).
            bool whole =
                chars >= 1 && chars <= 2 && decoded != html && (decoded.back() != ';' || decoded == ";");
            if (whole) {
                result = std::move(decoded);
            }
        }
    }
    // The text was copied into a `std::string` above, so the parse tree can go before the result
    // is returned.
    velloc::gumbo().destroy_output(velloc::gumbo().default_options, output);
    return result;
}

// Named references are a fixed set and each lookup parses a tiny document: remember them.
std::optional<std::string> decode_named_cached(std::string_view name) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::optional<std::string>> cache;
    {
        // The lock covers only the lookup, so parsing does not hold up other threads. Two threads
        // may then decode the same name at once; `emplace` keeps the entry that arrives first, and
        // both hold the same answer.
        std::lock_guard lock(mutex);
        if (auto it = cache.find(std::string(name)); it != cache.end()) {
            return it->second;
        }
    }
    auto decoded = decode_named(name);
    std::lock_guard lock(mutex);
    // Names come from documents, so the cache stops growing at 4096 entries and later names are
    // decoded on each call. Failed lookups are stored too, as empty optionals.
    if (cache.size() < 4096) {
        cache.emplace(std::string(name), decoded);
    }
    return decoded;
}

// Takes what follows "#": "65" is decimal and "x41" hexadecimal, and both give "A". No digits, or
// a character that is not a digit of the radix, gives none.
std::optional<std::string> decode_numeric(std::string_view digits) {
    int radix = 10;
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
        radix = 16;
        digits.remove_prefix(1);
    } else if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'                  ? c - '0'
                    : radix == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : radix == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * uint64_t(radix) + uint64_t(digit);
        // Checking after every digit keeps `value` within 32 bits before the next multiplication,
        // so the 64-bit arithmetic cannot wrap however many digits are written.
        if (value > 0xffffffffu) {
            return std::nullopt;
        }
    }
    // Surrogates and values above the last Unicode code point have no UTF-8 form.
    if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        return std::nullopt;
    }
    std::string out;
    base::utf8::append(out, char32_t(value));
    return out;
}

bool is_reference_char(char c) {
    return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// A leading "#" selects the numeric form, which is computed directly; other names go through the
// cache.
std::optional<std::string> decode_character_reference(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.front() == '#') {
        return decode_numeric(name.substr(1));
    }
    return decode_named_cached(name);
}

// Walks `t` one character or run at a time while `p` moves through `s` and never goes back, so
// segments come out in order in both strings. `base` is added to source positions only. A text
// character with no match from `p` on gets no segment and leaves `p` in place, so gaps in the
// result are possible.
SegmentList aligned_source_segments(std::string_view s, std::string_view t, size_t base,
                                    bool decode_references) {
    SegmentList segments;
    if (t.empty()) {
        return segments;
    }
    if (s == t && !has_aligning_bytes(t)) {
        // Text written as itself (the common case) aligns byte for byte.
        segments.push_back({ { 0, t.size() }, { base, base + t.size() } });
        return segments;
    }
    // Start of the slice's last line, used only when the slice ends in a line feed. From there on,
    // a line feed in the text takes the rest of the slice.
    size_t last_line_start = 0;
    bool ends_with_newline = !s.empty() && s.back() == '\n';
    if (ends_with_newline) {
        size_t previous = s.substr(0, s.size() - 1).rfind('\n');
        last_line_start = previous == std::string_view::npos ? 0 : previous + 1;
    }
    // References already tried, keyed by source position. `p` can stay on one "&" while several
    // text characters pass, and without this each of them would scan and decode the name again.
    // Failures are kept as empty optionals.
    std::unordered_map<size_t, std::optional<std::pair<std::string, size_t>>> decoded;
    // Positions of each character of the rest of the source, built after the first failed
    // search so that later searches bisect instead of scanning.
    std::optional<std::map<std::string, std::vector<size_t>, std::less<>>> index;
    size_t t_pos = 0;
    size_t p = 0;
    while (t_pos < t.size()) {
        // A run of plain ASCII bytes that reads the same in both maps one to one, as the steps
        // below would map it byte by byte. A space stays plain only before a byte that cannot
        // start the trailing white space of a line.
        size_t run = 0;
        while (t_pos + run < t.size() && p + run < s.size() && t[t_pos + run] == s[p + run] &&
               is_plain_run_byte(s, p + run)) {
            ++run;
        }
        if (run > 0) {
            push_piece(segments, { t_pos, t_pos + run }, { base + p, base + p + run });
            t_pos += run;
            p += run;
            continue;
        }
        // References come before the plain comparison, which would match a shown "&" to the first
        // byte of "&amp;" alone. Here [0,1) maps to [0,5) and `p` moves past the semicolon.
        if (decode_references && p < s.size() && s[p] == '&' && p + 1 < s.size()) {
            auto it = decoded.find(p);
            if (it == decoded.end()) {
                std::optional<std::pair<std::string, size_t>> reference;
                size_t q = p + 1;
                while (q < s.size() && is_reference_char(s[q])) {
                    ++q;
                }
                if (q < s.size() && s[q] == ';') {
                    if (auto text = decode_character_reference(s.substr(p + 1, q - p - 1))) {
                        reference = std::pair(std::move(*text), q + 1 - p);
                    }
                }
                it = decoded.emplace(p, std::move(reference)).first;
            }
            // A valid reference counts only if the text continues with what it decodes to.
            // Otherwise `p` stays and the steps below handle the "&".
            if (it->second && t.substr(t_pos).starts_with(it->second->first)) {
                size_t text_length = it->second->first.size();
                size_t source_length = it->second->second;
                push_piece(segments, { t_pos, t_pos + text_length }, { base + p, base + p + source_length });
                t_pos += text_length;
                p += source_length;
                continue;
            }
        }
        // Clamped so that a character cut short at the end of the text does not reach past it.
        size_t n = std::min(base::utf8::char_len(t[t_pos]), t.size() - t_pos);
        auto c = t.substr(t_pos, n);
        // A hard break: the slice "  \n" shown as a line feed maps [0,1) to [0,3), so the break's
        // spaces or backslash belong to it.
        if (c == "\n" && p < s.size() && ends_with_newline && p >= last_line_start) {
            push_piece(segments, { t_pos, t_pos + 1 }, { base + p, base + s.size() });
            // The lambda does the work as part of the test: when it finds a line ending it pushes
            // the piece, moves `p` and returns true, so the branch body is empty. When it returns
            // false nothing has changed and the next branches are tried.
            p = s.size();
        } else if (c == " " && [&] {
                       size_t q = p;
                       while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) {
                           ++q;
                       }
                       if (q < s.size() && (s[q] == '\r' || s[q] == '\n')) {
                           size_t length = s.substr(q).starts_with("\r\n") ? 2 : 1;
                           // The segment covers the line ending alone, not the white space before
                           // it; "\r\n" counts as one ending of two bytes.
                           push_piece(segments, { t_pos, t_pos + 1 }, { base + q, base + q + length });
                           p = q + length;
                           return true;
                       }
                       return false;
                   }()) {
        } else if (p < s.size() && s[p] == '\\' && s.substr(p + 1).starts_with(c)) {
            push_piece(segments, { t_pos, t_pos + n }, { base + p, base + p + 1 + n });
            p += 1 + n;
        } else if (s.substr(p).starts_with(c)) {
            push_piece(segments, { t_pos, t_pos + n }, { base + p, base + p + n });
            p += n;
        } else {
            // The source holds bytes the text does not show, such as markers, so the next
            // occurrence of the character is looked for. For "**bold**" shown as "bold", "b" is
            // found at 2, the following run copies "old", and the pieces merge into [0,4) to
            // [2,6).
            std::optional<size_t> found;
            if (!index) {
                size_t q = s.find(c, p);
                if (q != std::string_view::npos) {
                    found = q;
                } else {
                    // A failed search has read the whole rest of the source, and doing so for each
                    // missing character would be quadratic. Indexing from `p` is enough because
                    // later searches never start before it.
                    index.emplace();
                    for (size_t i = p; i < s.size();) {
                        size_t len = std::min(base::utf8::char_len(s[i]), s.size() - i);
                        (*index)[std::string(s.substr(i, len))].push_back(i);
                        i += len;
                    }
                }
            } else {
                auto entry = index->find(c);
                if (entry != index->end()) {
                    // Positions were added in ascending order, so the first one not before `p` is
                    // the match `find` would give.
                    auto at = std::lower_bound(entry->second.begin(), entry->second.end(), p);
                    if (at != entry->second.end()) {
                        found = *at;
                    }
                }
            }
            if (found) {
                push_piece(segments, { t_pos, t_pos + n }, { base + *found, base + *found + n });
                p = *found + n;
            }
        }
        t_pos += n;
    }
    return segments;
}

// `span` is already shifted by `offset`, so `offset` is subtracted to cut the slice but not added
// again to the base. A missing span or an invalid range gives no segments.
SegmentList code_source_segments(std::string_view source, std::string_view code, std::optional<Span> span,
                                 size_t offset) {
    if (!span) {
        return {};
    }
    size_t start = span->start >= offset ? span->start - offset : 0;
    size_t end = span->end >= offset ? span->end - offset : 0;
    if (!is_valid_slice(source, start, end)) {
        return {};
    }
    auto x = source.substr(start, end - start);
    size_t content_start = 0;
    size_t content_end = x.size();
    size_t lead = x.find_first_not_of(" \t\r\n");
    // Only a run of three or more fence characters is handled as a fence. Otherwise the whole
    // slice is aligned, and the forward search passes over what the code does not show, such as a
    // backtick around inline code.
    if (lead != std::string_view::npos && (x[lead] == '`' || x[lead] == '~')) {
        char fence = x[lead];
        size_t k = 0;
        while (lead + k < x.size() && x[lead + k] == fence) {
            ++k;
        }
        if (k >= 3) {
            // The opening line is dropped with its info string. If there is no line feed, the
            // fence is all there is and the content is empty.
            size_t first_newline = x.find('\n');
            content_start = first_newline == std::string_view::npos ? x.size() : first_newline + 1;
            size_t last_newline = x.rfind('\n');
            size_t last_line_start =
                last_newline == std::string_view::npos ? content_start : last_newline + 1;
            auto last_line = x.substr(last_line_start);
            size_t a = last_line.find_first_not_of(" \t\r\n");
            size_t b = last_line.find_last_not_of(" \t\r\n");
            auto trimmed = a == std::string_view::npos ? std::string_view() : last_line.substr(a, b - a + 1);
            // The last line closes the block only if it is made of the same character and is at
            // least as long as the opening run. In "```\nx\n```" the content is bytes 4 to 6,
            // "x\n"; with no closing line it runs to the end of the slice.
            bool closes = trimmed.size() >= k &&
                          std::all_of(trimmed.begin(), trimmed.end(), [&](char c) { return c == fence; });
            content_end = closes ? std::max(last_line_start, content_start) : x.size();
        }
    }
    // References are not decoded, since code shows "&amp;" as written.
    content_end = std::max(content_end, content_start);
    return aligned_source_segments(x.substr(content_start, content_end - content_start), code,
                                   span->start + content_start, false);
}

SharedString source_text(const SharedString& source, std::string_view text, const SegmentList& segments,
                         size_t offset) {
    // The one segment must cover the whole text and have equal lengths on both sides. An empty
    // text has no segments and so takes the copy at the end.
    if (segments.size() == 1 && segments.front().text_range == ByteRange { 0, text.size() } &&
        segments.front().source_range.len() == text.size() && segments.front().source_range.start >= offset) {
        size_t start = segments.front().source_range.start - offset;
        auto bytes = source.view();
        // Equal lengths do not prove equal bytes: "a\nb" shown as "a b" merges into one segment of
        // three bytes on each side, yet the text has a space where the source has a line feed. The
        // size test subtracts from `bytes.size()` instead of adding to `start`, so it cannot
        // overflow.
        if (start <= bytes.size() && text.size() <= bytes.size() - start &&
            bytes.substr(start, text.size()) == text) {
            return source.slice(start, text.size());
        }
    }
    return SharedString(text);
}

// Reduces the node to its written range and kind; a node without a position ends up as a copy of
// the text with no segments.
InlineNode mapped_inline(const SharedString& source, std::string_view text, const Node& node, size_t offset) {
    std::optional<ByteRange> written;
    if (node.position) {
        written = ByteRange { node.position->start.offset, node.position->end.offset };
    }
    return mapped_inline(source, text, written, node.kind, offset);
}

namespace {

// Text written as itself: the node shows a slice of the source with one segment, as the
// general path would find, without aligning and comparing twice.
bool written_as_itself(std::string_view bytes, std::string_view text, ByteRange written, NodeKind kind) {
    if (text.empty()) {
        return false;
    }
    size_t start = written.start;
    size_t end = written.end;
    // For a text node right after a backslash, `mapped_segments` widens the first segment to take
    // in that backslash, which a one-to-one slice cannot express, so the general path has to run.
    bool escaped = kind == NodeKind::Text && start > 0 && start <= bytes.size() && bytes[start - 1] == '\\';
    if (escaped || start > end || end - start != text.size() || !is_valid_slice(bytes, start, end)) {
        return false;
    }
    // A text that is a slice of the source itself needs no comparing.
    bool same = text.data() == bytes.data() + start || bytes.substr(start, end - start) == text;
    return same && !has_aligning_bytes(text);
}

// The one segment of a text written as itself at `start`.
SegmentList own_slice(size_t start, size_t length, size_t offset) {
    return SegmentList(SourceSegment { { 0, length }, { start + offset, start + length + offset } });
}

InlineNode aligned_inline(const SharedString& source, std::string_view text, std::optional<ByteRange> written,
                          NodeKind kind, size_t offset) {
    // Segments come first because `source_text` needs them to decide between a slice and a copy.
    SegmentList segments = mapped_segments(source, text, written, kind, offset);
    InlineNode inline_node { source_text(source, text, segments, offset) };
    inline_node.segments = std::move(segments);
    return inline_node;
}

} // namespace

InlineNode mapped_inline(const SharedString& source, std::string_view text, std::optional<ByteRange> written,
                         NodeKind kind, size_t offset) {
    if (written && written_as_itself(source.view(), text, *written, kind)) {
        return InlineNode(source.slice(written->start, text.size()),
                          own_slice(written->start, text.size(), offset));
    }
    return aligned_inline(source, text, written, kind, offset);
}

// Takes no kind, so a backslash before the range rules it out for every kind of node, not just for
// text.
bool written_plainly(std::string_view source, ByteRange written) {
    bool escaped = written.start > 0 && written.start <= source.size() && source[written.start - 1] == '\\';
    return !escaped && is_valid_slice(source, written.start, written.end) &&
           !has_aligning_bytes(source.substr(written.start, written.end - written.start));
}

// Checks nothing itself: `written` must already be a valid range whose bytes show unchanged, which
// is what `written_plainly` establishes.
void push_source_slice(std::vector<InlineNode>& nodes, const SharedString& source, ByteRange written,
                       size_t offset) {
    size_t length = written.end - written.start;
    nodes.emplace_back(source.slice(written.start, length), own_slice(written.start, length, offset));
}

// Gives the same node as `mapped_inline` for the range; the plain case builds it directly inside
// the vector.
void push_mapped_inline(std::vector<InlineNode>& nodes, const SharedString& source, std::string_view text,
                        ByteRange written, NodeKind kind, size_t offset) {
    if (written_as_itself(source.view(), text, written, kind)) {
        nodes.emplace_back(source.slice(written.start, text.size()),
                           own_slice(written.start, text.size(), offset));
        return;
    }
    nodes.push_back(aligned_inline(source, text, written, kind, offset));
}

SegmentList mapped_segments(std::string_view source, std::string_view text, const Node& node, size_t offset) {
    std::optional<ByteRange> written;
    if (node.position) {
        written = ByteRange { node.position->start.offset, node.position->end.offset };
    }
    return mapped_segments(source, text, written, node.kind, offset);
}

SegmentList mapped_segments(std::string_view source, std::string_view text, std::optional<ByteRange> written,
                            NodeKind kind, size_t offset) {
    SegmentList segments;
    if (written && is_valid_slice(source, written->start, written->end)) {
        size_t start = written->start;
        segments =
            aligned_source_segments(source.substr(start, written->end - start), text, start + offset, true);
        // The parsed text can start after the backslash that escapes its first character. For "\*"
        // with the node at [1,2), the segment goes from [0,1) to [1,2) to [0,1) to [0,2), so the
        // source range includes the escape.
        if (kind == NodeKind::Text && start > 0 && source[start - 1] == '\\' && !segments.empty()) {
            segments.front().source_range.start -= 1;
        }
    }
    return segments;
}

} // namespace velloc::markdown
