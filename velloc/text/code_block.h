#pragma once

// A block of code. The code lives only in the shared `state` (its text), where the selection
// of the code sits too; highlight runs are cached beside it by the renderer.

#include <optional>
#include <string>
#include <vector>

#include "velloc/text/inline_state.h"
#include "velloc/text/locked.h"

namespace velloc {

// Highlight runs of the code and the highlighter that made them; defined by the renderer.
struct CachedCodeBlockHighlights;

struct CodeBlock {
    std::optional<Span> span;
    std::vector<SourceSegment> segments;
    std::optional<SharedString> language;
    InlineStateHandle state { new_inline_state() };
    // Shared by clones, like the state.
    Shared<std::shared_ptr<const CachedCodeBlockHighlights>> highlights {
        make_shared_locked<std::shared_ptr<const CachedCodeBlockHighlights>>()
    };

    CodeBlock() = default;
    CodeBlock(SharedString code, std::optional<SharedString> language, std::optional<Span> span);

    SharedString code() const;
    // The selected part of the code, empty without a selection.
    std::string selected_text() const;
};

} // namespace velloc
