#pragma once

// The texts the gallery shows: a Markdown sample with every kind of block and an inline object,
// and a long document to stream into the second view.

#include <memory>
#include <string>

#include "velloc/text/markdown_extensions.h"

namespace quenza::gallery {

std::string markdown_sample();
// The sample's extensions: a code span that starts with "@" is a mention, an inline object
// drawn as a chip.
std::shared_ptr<const velloc::MarkdownExtensions> sample_extensions();
// About `bytes` long.
std::string streamed_document(size_t bytes);

} // namespace quenza::gallery
