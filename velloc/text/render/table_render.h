#pragma once

// Column sizes of a table in its scrolling layout, measured from the cells' content: each
// column's natural width (at least 48 px), the width it is given, and the table's width.

#include <vector>

#include "ui/elements/style.h"
#include "velloc/text/parsed_document.h"

namespace ui {
class App;
class Window;
} // namespace ui

namespace velloc {

struct TableColumns {
    std::vector<float> natural;
    std::vector<float> widths;
    float table_width { 0 };
};

// Measured in the text style where the frame being built in `window` currently is; `no_wrap`
// when the cells do not wrap. Only valid while a frame is built.
TableColumns measure_table_columns(const Table& table, const NodeContext& context, ui::Window& window,
                                   ui::App& app, bool no_wrap);

} // namespace velloc
