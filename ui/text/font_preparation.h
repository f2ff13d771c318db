#pragma once

// Start-up work of the text system that a program can begin before it needs any text: the
// system's font configuration and the line-breaking rules, loaded on a thread of their own.
// A text system made meanwhile waits for that thread, so it never loads them twice.

namespace ui {

// Starts the loading; later calls do nothing.
void prepare_text();
// Waits until a started loading has finished; returns at once when none was started.
void wait_for_prepared_text();

} // namespace ui
