#pragma once

// Column sizes of a table in its scrolling layout, measured from the cells' text: each column's
// natural width (at least 48 px), the width it is given, and the table's width.

#include <vector>

#include "ui/elements/style.h"
#include "velloc/text/parsed_document.h"

namespace ui {
class TextSystem;
}

namespace velloc {

struct TableColumns {
    std::vector<float> natural;
    std::vector<float> widths;
    float table_width { 0 };
};

// `style` is the text style the table is laid out in; `no_wrap` when its cells do not wrap.
TableColumns measure_table_columns(const Table& table, const NodeContext& context,
                                   ui::TextSystem& text_system, const ui::TextStyle& style, bool no_wrap);

} // namespace velloc
