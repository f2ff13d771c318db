/*
 * Turns design tokens into row heights and gaps in pixels, looking up the `Design` global afresh
 * on each call, so callers need no setup and get a fixed default while no design is installed.
 */
#include "app/main_view/design_metrics.h"

#include <algorithm>

namespace quenza {

float task_row_height(ui::App& app) {
    const Design* design = app.try_global<Design>();
    return design ? 2 * design->metrics.task_padding_y + 20 : 29.0F;
}

float task_group_gap(ui::App& app) {
    const Design* design = app.try_global<Design>();
    // A project_group_gap of 5 gives 0 here, not -3.
    return design ? std::max(design->metrics.project_group_gap - 8, 0.0F) : 16.0F;
}

float sidebar_row_height(ui::App& app) {
    const Design* design = app.try_global<Design>();
    return design ? 2 * design->metrics.sidebar_padding_y + 16 : 25.0F;
}

float sidebar_project_spacing(ui::App& app) {
    const Design* design = app.try_global<Design>();
    return design ? design->metrics.project_gap : 6.0F;
}

} // namespace quenza
