#pragma once

// The texts the gallery shows: a Markdown sample with every kind of block, and a long document
// to stream into the second view.

#include <string>

namespace quenza::gallery {

std::string markdown_sample();
// About `bytes` long.
std::string streamed_document(size_t bytes);

} // namespace quenza::gallery
