#pragma once

// Start-up work of the text system that a program can begin before it needs any text: the
// system's font configuration and the line-breaking rules, then a text system with the fonts
// the first frame will use already loaded and shaped once, all on a thread of their own. A text
// system made meanwhile waits for that thread, so it never loads them twice; the first one made
// takes over the one made ahead.

#include <memory>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/text/font.h"

namespace ui {

class TextSystem;

// A font at the size a first frame draws it in.
struct PreparedFont {
    Font font;
    Pixels size;
};

// Starts the loading; later calls do nothing. Fonts other than `fonts` load on first use as
// ever, so a guess that turns out wrong costs only the thread's time.
void prepare_text(std::vector<PreparedFont> fonts = {});
// Waits until a started loading has finished; returns at once when none was started.
void wait_for_prepared_text();
// The text system the loading made, once; none when no loading ran or it was taken.
std::unique_ptr<TextSystem> take_prepared_text_system();

} // namespace ui
