#pragma once

// Memory for elements. A frame builds and drops a few hundred elements, most of them divs of
// about two kilobytes; going through malloc for each costs more than building them. Freed
// blocks are kept per size class on the freeing thread and handed out again. Under
// AddressSanitizer blocks go straight to the global allocator, so that use after free is caught.

#include <cstddef>

namespace ui {

void* allocate_element(std::size_t size);
void free_element(void* block, std::size_t size) noexcept;
// Blocks kept for reuse on this thread (for tests).
std::size_t pooled_element_blocks();

} // namespace ui
