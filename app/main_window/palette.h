#pragma once

// The named colours and layout numbers the main window is drawn with: `Palette` (with the
// design's colour overrides) and `Metrics` (the design's layout numbers).

#include "app/design/design.h"
#include "app/theme/palette.h"
