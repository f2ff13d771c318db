#pragma once

// Source-anchored decorations of a rich-text view that survive re-parsing: colour highlights
// over ranges of rendered text (`RangeHighlightFrame`, leaf_data.h) and one pending request to
// scroll a position into view. After every parse a `LeafRemap` tells, for each old text leaf,
// which new leaf it became and how many of its bytes are still the same; the frame and the
// reveal are carried over through it. Main thread only.

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/task.h"
#include "velloc/text/leaf_data.h"
#include "velloc/text/parsed_document.h"
#include "velloc/text/stream_fade.h"

namespace velloc {

struct LeafRemap {
    bool append { false };
    size_t boundary { 0 };
    TextLeaves old_leaves;
    TextLeaves new_leaves;
    std::vector<std::pair<TextLeafKey, std::optional<size_t>>> row_ends;
    size_t old_len { 0 };
    size_t new_len { 0 };
    size_t prefix { 0 };
    size_t suffix { 0 };

    LeafRemap(const ParsedDocument& old_document, const ParsedDocument& new_document, bool append);
    // The new key of an old leaf and how many of its bytes are unchanged.
    std::optional<std::pair<TextLeafKey, size_t>> leaf(const TextLeafKey& key) const;
};

namespace range_highlight {
// The table rows' largest source ends, keyed by table start and the number of the row's last cell.
void table_row_source_ends(const std::vector<BlockNode>& blocks,
                           std::vector<std::pair<TextLeafKey, std::optional<size_t>>>& out);
// The frame carried over a re-parse; none when nothing is left.
std::shared_ptr<const RangeHighlightFrame> remap(const RangeHighlightFrame& frame, const LeafRemap& remap);
} // namespace range_highlight

enum class RevealKind : uint8_t { LeafPosition, Block };

struct RevealProgress {
    enum class Kind : uint8_t { Visible, NotVisible, NotReported };
    Kind kind { Kind::NotReported };
    std::optional<RevealReport> report;
};

struct PendingReveal {
    RevealKind kind { RevealKind::LeafPosition };
    // A byte offset in the leaf, or a top-level block index.
    size_t position { 0 };
    TextLeafKey key;
    RevealSlot report { make_shared_locked<std::optional<RevealReport>>() };
    uint32_t attempts { 0 };
    ui::Instant started {};

    // Kept only for a leaf position whose bytes up to the offset are unchanged.
    std::optional<PendingReveal> remap(const LeafRemap& remap) const;
    // Clears the report slot; a leaf position gives this frame's request.
    std::optional<RevealRequest> request() const;
    bool was_laid_out() const;
    RevealProgress progress();
};

} // namespace velloc
