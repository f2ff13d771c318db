#pragma once

// CursorGeometry: what cursor movement, hit testing and scrolling ask of a field's layout. The
// row side (wrap rows, folds, display rows) follows every edit; the frame side answers from the
// layout of the last painted frame and exists only once the field has been painted. Every query
// takes the field it is asked about, so one geometry object can serve any number of fields.
// The field keeps a shared geometry; the layout installs its own, tests install a fake.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "velloc/input/rope_ext.h"

namespace velloc {

class InputBaseState;

struct PointF {
    float x { 0 };
    float y { 0 };
    bool operator==(const PointF&) const = default;
};

struct RectF {
    PointF top_left;
    PointF bottom_right;
    bool operator==(const RectF&) const = default;
};

// Where an offset stands among the wrap rows: the wrap row, that row's index among its buffer
// line's rows, and the byte column within the row.
struct WrapPoint {
    size_t row { 0 };
    size_t row_in_line { 0 };
    size_t column { 0 };
};

// A folded region: the lines strictly between `first` and `last` are hidden.
struct FoldedLines {
    size_t first { 0 };
    size_t last { 0 };
};

enum class LineAlignment { Left, Center, Right };

class CursorGeometry {
public:
    virtual ~CursorGeometry() = default;

    // --- Rows: current with the field's text ---

    // `upper_row`: an offset on a soft-wrap boundary belongs to the row that ends there.
    virtual WrapPoint offset_to_wrap_point(const InputBaseState& field, size_t offset,
                                           bool upper_row) const = 0;
    // The start of the wrap row plus the column, clamped to the row's end.
    virtual size_t wrap_point_to_offset(const InputBaseState& field, size_t row, size_t column) const = 0;
    // A hidden wrap row maps to the nearest shown row at or above it.
    virtual size_t wrap_row_to_display_row(const InputBaseState& field, size_t row) const = 0;
    virtual size_t display_row_to_wrap_row(const InputBaseState& field, size_t display_row) const = 0;
    virtual size_t display_row_count(const InputBaseState& field) const = 0;
    // Before comparing a row with `display_row_count`: rows through `display_row` become exact.
    virtual void prepare_display_row(const InputBaseState&, size_t) const {}
    // False when nothing is folded, so that callers can skip the fold queries.
    virtual bool has_folds(const InputBaseState&) const { return true; }
    // A line none of whose rows is shown.
    virtual bool is_line_hidden(const InputBaseState& field, size_t line) const = 0;
    // The first folded region (first line, last line) with first < line <= last.
    virtual std::optional<FoldedLines> fold_around(const InputBaseState& field, size_t line) const = 0;

    // --- Frame: the last painted layout ---

    virtual bool has_frame(const InputBaseState& field) const = 0;
    virtual float line_height(const InputBaseState& field) const = 0;
    // y of the first laid-out line within the content.
    virtual float visible_top(const InputBaseState& field) const = 0;
    // Offset of the text from the painted bounds' origin (the gutter on the left).
    virtual PointF text_inset(const InputBaseState& field) const = 0;
    virtual LineAlignment alignment(const InputBaseState& field) const = 0;
    // The laid-out buffer lines, ascending; each with its start offset in the laid-out text (a
    // masked field lays out three bytes per character), its length there and its wrap rows.
    virtual size_t laid_out_count(const InputBaseState& field) const = 0;
    virtual size_t laid_out_line(const InputBaseState& field, size_t i) const = 0;
    virtual size_t laid_out_start(const InputBaseState& field, size_t i) const = 0;
    virtual size_t laid_out_len(const InputBaseState& field, size_t i) const = 0;
    virtual size_t laid_out_rows(const InputBaseState& field, size_t i) const = 0;
    // A very long line has only the rows near the viewport and the caret shaped; the others
    // answer none.
    virtual bool laid_out_partially(const InputBaseState&, size_t) const { return false; }
    // Point of a byte index within laid-out line i, relative to the line's top-left, alignment
    // shift included; none past the line's end.
    virtual std::optional<PointF> position_for_index(const InputBaseState& field, size_t i, size_t index,
                                                     bool upper_row) const = 0;
    // None when the point's y lies on none of the line's rows.
    virtual std::optional<std::pair<size_t, bool>>
    closest_index_for_position(const InputBaseState& field, size_t i, PointF point) const = 0;
    // As `closest_index_for_position`, for the pointer: on a row that was not shaped, the
    // nearest shaped row answers.
    virtual std::optional<std::pair<size_t, bool>> closest_index_for_pointer(const InputBaseState& field,
                                                                             size_t i, PointF point) const {
        return closest_index_for_position(field, i, point);
    }
    virtual size_t closest_index_for_x(const InputBaseState& field, size_t i, float x) const = 0;
    virtual uint32_t columns_past_line_end(const InputBaseState& field, size_t i, PointF point) const = 0;
    // One rectangle per laid-out wrapped row the range covers, relative to the text origin.
    virtual std::vector<RectF> range_corners(const InputBaseState& field, ByteRange range) const = 0;

    // The bytes the laid-out lines cover (in the laid-out text); empty without a frame.
    ByteRange laid_out_bytes(const InputBaseState& field) const;
    // The laid-out index of a buffer line (binary search).
    std::optional<size_t> find_laid_out(const InputBaseState& field, size_t line) const;
};

// The geometry of the field's own layout: rows from its display map, the frame from the layout
// its text element writes back after paint.
std::shared_ptr<const CursorGeometry> layout_cursor_geometry();

} // namespace velloc
