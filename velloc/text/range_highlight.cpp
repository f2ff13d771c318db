/*
 * Carries highlights and a pending reveal from one parse of a document to the next. A LeafRemap is
 * built from both documents and finds which source bytes stayed the same at the start and the end;
 * its `leaf` then translates one old key at a time. Frames and reveals go through `leaf` and keep
 * just the part that lies in unchanged bytes. The leaf and row lists are searched by bisection, so
 * they must stay sorted by key.
 */
#include "velloc/text/range_highlight.h"

#include <algorithm>

namespace velloc {

namespace {

// Sorted through an index: moving the leaves around in place (std::stable_sort's rotations)
// makes GCC 12 warn, wrongly, of uninitialised strings in optimised builds.
void sort_leaves(TextLeaves& leaves) {
    std::vector<size_t> order(leaves.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return leaves[a].first < leaves[b].first; });
    TextLeaves sorted;
    sorted.reserve(leaves.size());
    for (size_t i : order) {
        sorted.push_back(std::move(leaves[i]));
    }
    leaves = std::move(sorted);
}

// Needs leaves sorted by key. The result points into `leaves` and is null when the key is absent.
const TextLeaf* find_leaf(const TextLeaves& leaves, const TextLeafKey& key) {
    auto it = std::lower_bound(leaves.begin(), leaves.end(), key,
                               [](const auto& entry, const TextLeafKey& k) { return entry.first < k; });
    return it != leaves.end() && it->first == key ? &it->second : nullptr;
}

// The leaves of the trailing top-level blocks that start at or after `boundary`.
TextLeaves trailing_leaves(const ParsedDocument& document, size_t boundary) {
    TextLeaves out;
    const auto& blocks = *document.blocks;
    // Walks from the end and stops at the first block without a span or starting before the
    // boundary. Leaves are therefore collected out of order and sorted afterwards.
    for (size_t i = blocks.size(); i-- > 0;) {
        auto span = blocks[i].span();
        if (!span || span->start < boundary) {
            break;
        }
        stream_fade::text_leaves(blocks[i], out);
    }
    sort_leaves(out);
    return out;
}

TextLeaves all_leaves(const ParsedDocument& document) {
    TextLeaves out;
    for (const BlockNode& block : *document.blocks) {
        stream_fade::text_leaves(block, out);
    }
    sort_leaves(out);
    return out;
}

} // namespace

LeafRemap::LeafRemap(const ParsedDocument& old_document, const ParsedDocument& new_document, bool shortcut)
    : append(shortcut), old_len(old_document.source.size()), new_len(new_document.source.size()) {
    std::string_view before = old_document.source.view();
    std::string_view after = new_document.source.view();
    // On this path the sources are not compared: the old one is taken to be the beginning of the
    // new one. Appended text can still change the last old block, so the leaves are compared from
    // that block's start onward.
    if (append) {
        const auto& blocks = *old_document.blocks;
        auto last = blocks.empty() ? std::nullopt : blocks.back().span();
        boundary = last ? last->start : old_len;
        prefix = old_len;
        old_leaves = trailing_leaves(old_document, boundary);
        new_leaves = trailing_leaves(new_document, boundary);
        return;
    }
    size_t shorter = std::min(before.size(), after.size());
    auto [a, b] = std::mismatch(before.begin(), before.begin() + shorter, after.begin());
    prefix = size_t(a - before.begin());
    // Prefix and suffix must not overlap in the shorter text. "abXcd" to "abYYcd" gives prefix 2
    // and suffix 2. "aab" to "aaab" matches 2 bytes from the front and 3 from the back, so the
    // prefix is cut to 0. When the shorter text is wholly a prefix, the suffix stays 0.
    if (prefix < shorter) {
        size_t common = 0;
        while (common < shorter && before[before.size() - 1 - common] == after[after.size() - 1 - common]) {
            ++common;
        }
        suffix = common;
        prefix = std::min(prefix, shorter - suffix);
    }
    old_leaves = all_leaves(old_document);
    new_leaves = all_leaves(new_document);
    range_highlight::table_row_source_ends(*old_document.blocks, row_ends);
    std::sort(row_ends.begin(), row_ends.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
}

std::optional<std::pair<TextLeafKey, size_t>> LeafRemap::leaf(const TextLeafKey& key) const {
    // Blocks before the boundary are unchanged, so the key stays and all bytes count as kept.
    // Their leaves were not collected and could not be looked up.
    if (append && key.start < boundary) {
        return std::pair { key, SIZE_MAX };
    }
    TextLeafKey moved = key;
    // With old length 5, new length 6, prefix 2 and suffix 2, a leaf at 1 keeps its start, one at
    // 2 lies in the changed part and is lost, and one at 3 moves to 4.
    if (key.start >= prefix) {
        if (key.start < old_len - suffix) {
            return std::nullopt;
        }
        moved.start = key.start + new_len - old_len;
    }
    const TextLeaf* old_leaf = find_leaf(old_leaves, key);
    if (!old_leaf) {
        return std::nullopt;
    }
    // All cells of a table share the table's start, which does not show whether a cell lies before
    // the change. The search finds the row holding the cell: with two cells per row the rows are
    // keyed 2, 4, 6, and cell 3 finds 4. That row must end within the prefix, since a change
    // further up could renumber its cells.
    if (!append && key.cell != 0 && key.start < prefix) {
        auto row = std::lower_bound(row_ends.begin(), row_ends.end(), key,
                                    [](const auto& entry, const TextLeafKey& k) { return entry.first < k; });
        if (row == row_ends.end() || row->first.start != key.start || !row->second || *row->second > prefix) {
            return std::nullopt;
        }
    }
    const TextLeaf* new_leaf = find_leaf(new_leaves, moved);
    if (!new_leaf) {
        return std::nullopt;
    }
    return std::pair { moved, TextLeaf::common_prefix_len(*new_leaf, *old_leaf) };
}

namespace range_highlight {

namespace {

void collect_row_ends(const BlockNode& block,
                      std::vector<std::pair<TextLeafKey, std::optional<size_t>>>& out) {
    if (const auto* children = block.children()) {
        for (const BlockNode& child : *children) {
            collect_row_ends(child, out);
        }
        return;
    }
    const auto* table = block.get<Table>();
    if (!table || !table->span) {
        return;
    }
    size_t cell = 0;
    for (const TableRow& row : table->rows) {
        std::optional<size_t> end;
        for (const TableCell& entry : row.cells) {
            // Cells are numbered from 1 through the whole table; 0 stands for text outside tables.
            ++cell;
            for (const InlineNode& node : entry.paragraph.inlines) {
                for (const SourceSegment& segment : node.segments) {
                    end = std::max(end.value_or(0), segment.source_range.end);
                }
            }
        }
        // A row without cells would repeat the key of the row before it.
        if (!row.cells.empty()) {
            out.push_back({ TextLeafKey { table->span->start, cell }, end });
        }
    }
}

} // namespace

void table_row_source_ends(const std::vector<BlockNode>& blocks,
                           std::vector<std::pair<TextLeafKey, std::optional<size_t>>>& out) {
    for (const BlockNode& block : blocks) {
        collect_row_ends(block, out);
    }
}

std::shared_ptr<const RangeHighlightFrame> remap(const RangeHighlightFrame& frame, const LeafRemap& remap) {
    auto out = std::make_shared<RangeHighlightFrame>();
    for (const auto& [key, ranges] : frame.entries) {
        auto mapped = remap.leaf(key);
        if (!mapped) {
            continue;
        }
        Ranged<ui::Hsla> kept;
        for (const auto& [range, color] : ranges) {
            // If 10 bytes are kept, a range 4 to 15 becomes 4 to 10 and one from 12 is dropped.
            if (range.start < mapped->second) {
                kept.push_back({ ByteRange { range.start, std::min(range.end, mapped->second) }, color });
            }
        }
        if (!kept.empty()) {
            out->entries.push_back({ mapped->first, std::move(kept) });
        }
    }
    if (out->entries.empty()) {
        return nullptr;
    }
    // Leaves may have moved by different amounts, so the entries are put back in key order.
    std::stable_sort(out->entries.begin(), out->entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

} // namespace range_highlight

std::optional<PendingReveal> PendingReveal::remap(const LeafRemap& remap) const {
    // A block index is not tied to any source position, so it cannot be followed into the new
    // parse.
    if (kind != RevealKind::LeafPosition) {
        return std::nullopt;
    }
    auto mapped = remap.leaf(key);
    if (!mapped || position >= mapped->second) {
        return std::nullopt;
    }
    PendingReveal out = *this;
    out.key = mapped->first;
    return out;
}

std::optional<RevealRequest> PendingReveal::request() const {
    // Cleared first, so that a report found later was made after this call and is not left from an
    // earlier frame.
    report->set(std::nullopt);
    if (kind != RevealKind::LeafPosition) {
        return std::nullopt;
    }
    return RevealRequest { key, position, report };
}

bool PendingReveal::was_laid_out() const {
    return report->get().has_value();
}

RevealProgress PendingReveal::progress() {
    auto reported = report->get();
    if (!reported) {
        return {};
    }
    if (reported->visible) {
        return { RevealProgress::Kind::Visible, reported };
    }
    // Only a report of "not visible" counts as an attempt; a missing report leaves the count
    // alone.
    ++attempts;
    return { RevealProgress::Kind::NotVisible, reported };
}

} // namespace velloc
