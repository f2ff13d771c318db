#pragma once

// The row metrics the main view's model needs from the design tokens: row heights and gaps.
// `Design` is the application global of those tokens; without it the defaults below hold.

#include "app/design/design.h"
#include "ui/app.h"

namespace quenza {

// 2 × task_padding_y + 20; 29 without the global.
float task_row_height(ui::App& app);
// max(project_group_gap − 8, 0); 16 without the global.
float task_group_gap(ui::App& app);
// 2 × sidebar_padding_y + 16; 25 without the global.
float sidebar_row_height(ui::App& app);
// project_gap; 6 without the global.
float sidebar_project_spacing(ui::App& app);

} // namespace quenza
