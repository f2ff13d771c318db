#pragma once

// Buffer lines to the rows a text field shows. The display map owns the field's text wrapper
// (soft wrap) and its fold map (folded regions); the wrap rows that no fold hides are the
// display rows. It is the field's only source of row geometry: the edit path keeps it in step
// after every replacement, prepaint and cursor movement map through it. Columns are bytes from
// the start of a wrap row. Nothing fails: rows and lines past the end answer as documented.

#include <optional>
#include <string_view>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/display_map/fold_map.h"
#include "velloc/input/display_map/text_wrapper.h"
#include "velloc/input/line_range.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

struct WrapPos {
    size_t row { 0 };
    size_t column { 0 };
    bool operator==(const WrapPos&) const = default;
};

class DisplayMap {
public:
    DisplayMap();
    // The fold map reads the row count from this map's own wrapper.
    DisplayMap(const DisplayMap& other);
    DisplayMap(DisplayMap&& other) noexcept;
    DisplayMap& operator=(const DisplayMap& other);
    DisplayMap& operator=(DisplayMap&& other) noexcept;

    TextWrapper& wrapper() { return m_wrapper; }
    const TextWrapper& wrapper() const { return m_wrapper; }
    FoldMap& fold_map() { return m_folds; }
    const FoldMap& fold_map() const { return m_folds; }
    const std::vector<FoldRange>& folds() const { return m_folds.folded(); }

    // After the rope changed: re-wrap the touched lines and rebuild the fold projection.
    void on_text_changed(const rope::Rope& text, ByteRange range, std::string_view inserted) {
        on_text_changed(text, range, inserted.size());
    }
    void on_text_changed(const rope::Rope& text, ByteRange range, size_t inserted_len);
    // Before `on_text_changed`, with the text as it was: drops folds the edit touched and moves
    // the ones below it by the change in line count.
    void adjust_folds_for_edit(const rope::Rope& before, ByteRange range, std::string_view inserted);
    void adjust_folds_for_edit(const rope::Rope& before, ByteRange range, size_t inserted_line_breaks);
    void set_fold_candidates(std::vector<FoldRange> candidates);
    void rebuild_fold_projection();

    WrapPos buffer_pos_to_display_pos(size_t line, size_t column) const;
    size_t display_row_to_buffer_line(size_t display_row) const;
    // None when no row of the line is shown.
    std::optional<LineRange> buffer_line_to_display_row_range(size_t line) const;
    // Both counts include the estimated rows of lines not wrapped yet (see `TextWrapper`).
    size_t display_row_count() const { return m_folds.display_row_count(); }
    // Wrap rows of the whole text, folded rows included.
    size_t wrap_row_count() const { return m_wrapper.wrap_row_count(); }
    size_t wrap_row_count_up_to(size_t limit) const { return m_wrapper.wrap_row_count_up_to(limit); }
    // Makes the rows through `display_row` exact, so that the row count compares with it truly.
    void ensure_display_row(size_t display_row) const;

    // Wrap-row queries that look at folds too.
    WrapPos buffer_pos_to_wrap_pos(size_t line, size_t column) const;
    size_t visible_wrap_row_count_for_line(size_t line) const;

private:
    TextWrapper m_wrapper;
    FoldMap m_folds;
};

} // namespace velloc
