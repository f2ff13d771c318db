// The fold candidates a folding code editor takes from its highlighter: the whole list after the
// highlighter was made or refreshed, and a merge for the lines an edit touched, since
// `DisplayMap::adjust_folds_for_edit` drops every candidate that touches them.

#include <algorithm>

#include "velloc/input/input_state.h"

namespace velloc {

void InputBaseState::install_fold_candidates() {
    InputHighlighter* highlighter = layout_mode.highlighter();
    if (!layout_mode.folding() || !highlighter) {
        return;
    }
    display_map.set_fold_candidates(highlighter->fold_candidates({ 0, m_text.len() }));
}

void InputBaseState::merge_fold_candidates(size_t from, size_t to) {
    InputHighlighter* highlighter = layout_mode.highlighter();
    if (!layout_mode.folding() || !highlighter) {
        return;
    }
    to = std::min(to, m_text.len());
    from = std::min(from, to);
    size_t first = RopeExt::offset_to_point(m_text, from).row;
    size_t last = RopeExt::offset_to_point(m_text, to).row;
    display_map.fold_map().merge_candidates_for_edit(first, last, highlighter->fold_candidates({ from, to }));
}

} // namespace velloc
