#pragma once

// Semantic tokens: the flat protocol answer decoded into sorted (range, type name) pairs, and the
// per-frame lookup that turns the tokens of the visible lines into highlight runs with two binary
// searches, whatever the size of the document.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/editor/lsp/types.h"
#include "velloc/input/highlight_runs.h"

namespace velloc::lsp {

using SemanticToken = std::pair<Range, SharedText>;

std::vector<SemanticToken> decode_semantic_tokens(const SemanticTokens& tokens,
                                                  const SemanticTokensLegend& legend);

// The tokens overlapping start..end of `text`, with their full byte ranges, styled by `styles`.
std::vector<Highlight> semantic_tokens_for_range(const std::vector<SemanticToken>& tokens,
                                                 const rope::Rope& text, size_t start, size_t end,
                                                 const HighlightStyleResolver& styles);

} // namespace velloc::lsp
