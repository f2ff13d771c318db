/*
 * Keeps fold line numbers in step with edits and maps each buffer line that no fold hides to one
 * display row.
 */
#include "velloc/input/display_map.h"

#include <algorithm>

namespace velloc {

void DisplayMap::adjust_folds_for_edit(const rope::Rope& before, ByteRange range, std::string_view new_text) {
    if (m_folds.empty()) {
        return;
    }
    // Lines are looked up in the text from before the edit, since the range and the stored folds
    // refer to it.
    size_t first = RopeExt::offset_to_point(before, range.start).row;
    size_t last = RopeExt::offset_to_point(before, std::max(range.start, range.end)).row;
    int64_t removed = static_cast<int64_t>(last - first);
    int64_t added = std::count(new_text.begin(), new_text.end(), '\n');
    std::vector<FoldRange> kept;
    for (FoldRange fold : m_folds) {
        if (fold.end_line < first) {
            kept.push_back(fold);
        } else if (fold.start_line > last) {
            fold.start_line = static_cast<size_t>(static_cast<int64_t>(fold.start_line) + added - removed);
            fold.end_line = static_cast<size_t>(static_cast<int64_t>(fold.end_line) + added - removed);
            kept.push_back(fold);
        }
    }
    m_folds = std::move(kept);
}

void DisplayMap::on_text_changed(const rope::Rope& text, ByteRange, std::string_view) {
    m_rows = text.line_count();
}

std::optional<DisplayRowRange> DisplayMap::buffer_line_to_display_row_range(size_t line) const {
    for (const FoldRange& fold : m_folds) {
        // Both end lines of a fold stay visible.
        if (fold.start_line < line && line < fold.end_line) {
            return std::nullopt;
        }
    }
    return DisplayRowRange { line, line + 1 };
}

} // namespace velloc
