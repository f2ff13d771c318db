/*
 * Turns a document's blocks into plain text, or into the selected content as text or Markdown.
 * Which blocks take part comes from their own selections, or from an index range that also covers
 * blocks reporting none. For Markdown, whole blocks are cut from the source by their span, while
 * selected end blocks and blocks without a usable span are written from their nodes.
 */
#include "velloc/text/parsed_document.h"

#include <algorithm>

#include "base/utf8.h"

namespace velloc {

namespace {

// The end of the text counts as a boundary; an offset beyond it does not, and no byte is read
// there.
bool is_char_boundary(std::string_view text, size_t offset) {
    return offset == text.size() || (offset < text.size() && !base::utf8::is_continuation(text[offset]));
}

} // namespace

std::string ParsedDocument::text() const {
    return BlockNode::children_text(*blocks, TextKind::Plain);
}

std::string ParsedDocument::selected_text(bool as_source,
                                          std::optional<std::pair<size_t, size_t>> block_range) const {
    const auto& list = *blocks;
    std::vector<bool> selected(list.size());
    std::optional<size_t> first;
    size_t last = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        selected[i] = list[i].has_selection();
        if (selected[i]) {
            first = first.value_or(i);
            last = i;
        }
    }
    // A range from the window selection counts even when none of its blocks is laid out (they
    // were scrolled away): it passes through them.
    if (list.empty() || (!first && !block_range)) {
        return {};
    }
    // The range replaces the bounds found above and is clamped to the list, which may have fewer
    // blocks than it names.
    if (block_range) {
        first = std::min(block_range->first, list.size() - 1);
        last = std::min(block_range->second, list.size() - 1);
    }
    std::string out;
    if (as_source) {
        auto source_text = source.view();
        bool any = false;
        for (size_t i = *first; i <= last; ++i) {
            std::string piece;
            auto span = list[i].span();
            // An end block may be selected only in part, so its span would give too much. Without
            // a selection of its own it is passed through whole.
            if ((i == *first || i == last) && selected[i]) {
                piece = list[i].text_by_kind(TextKind::SelectedMarkdown);
            } else if (span && span->start <= span->end && span->end <= source_text.size() &&
                       is_char_boundary(source_text, span->start) &&
                       is_char_boundary(source_text, span->end)) {
                piece = std::string(source_text.substr(span->start, span->end - span->start));
            } else {
                piece = list[i].text_by_kind(TextKind::SelectedMarkdown);
            }
            while (!piece.empty() && piece.back() == '\n') {
                piece.pop_back();
            }
            if (piece.empty()) {
                continue;
            }
            if (any) {
                out += "\n\n";
            }
            out += piece;
            any = true;
        }
        return out;
    }
    for (size_t i = *first; i <= last; ++i) {
        bool edge = !block_range || i == block_range->first || i == block_range->second;
        if (edge) {
            std::string piece = list[i].text_by_kind(TextKind::SelectedPlain);
            if (!piece.empty()) {
                // An end block without a selection gives its whole text. One that is selected but
                // yields no text adds nothing.
                out += piece;
            } else if (!selected[i]) {
                out += list[i].text_by_kind(TextKind::Plain);
            }
        } else {
            out += list[i].text_by_kind(TextKind::Plain);
        }
    }
    return out;
}

} // namespace velloc
