#pragma once

// Buffer lines to display rows. Until wrapping and folding arrive every buffer line is one
// display row and nothing is folded; the edit path already calls the hooks that keep a real
// display map in step.

#include <optional>
#include <string_view>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

// The lines strictly between start_line and end_line are hidden.
struct FoldRange {
    size_t start_line { 0 };
    size_t end_line { 0 };
};

struct DisplayRowRange {
    size_t start { 0 };
    size_t end { 0 };
};

class DisplayMap {
public:
    const std::vector<FoldRange>& folds() const { return m_folds; }
    void set_folds(std::vector<FoldRange> folds) { m_folds = std::move(folds); }

    void adjust_folds_for_edit(const rope::Rope& before, ByteRange range, std::string_view new_text);
    void on_text_changed(const rope::Rope& text, ByteRange range, std::string_view inserted);
    // None when every row of the line is hidden by a fold.
    std::optional<DisplayRowRange> buffer_line_to_display_row_range(size_t line) const;
    // Wrapped rows of the whole text, folded rows included.
    size_t wrapped_row_count() const { return m_rows; }

private:
    std::vector<FoldRange> m_folds;
    size_t m_rows { 1 };
};

} // namespace velloc
