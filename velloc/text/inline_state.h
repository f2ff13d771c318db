#pragma once

// The shared state of one laid-out text run: its text and its selection. The inline layout
// writes the run's text into it; selection gestures write the selected byte range; copying
// reads both. Clones of a node share the same state.

#include <optional>

#include "velloc/text/locked.h"
#include "velloc/text/marks.h"

namespace velloc {

struct InlineState {
    SharedString text;
    // Absent: nothing selected. A present range counts as a selection even when empty.
    std::optional<ByteRange> selection;

    void set_text(SharedString new_text) { text = std::move(new_text); }
};

using InlineStateHandle = Shared<InlineState>;

inline InlineStateHandle new_inline_state() {
    return make_shared_locked<InlineState>();
}

} // namespace velloc
