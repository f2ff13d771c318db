/*
 * Turns a range finder's matches into coloured decorations, and layers decoration lists over a
 * base highlight list, keeping only the parts inside the requested byte range.
 */
#include "velloc/input/decorations.h"

#include <algorithm>

namespace velloc {

void TextareaExtras::prepare_text(const rope::Rope& text) {
    if (!range_finder) {
        return;
    }
    // The finder reads one contiguous view, so the rope is flattened into a string that outlives
    // the call.
    std::string whole = text.to_string();
    decorations.clear();
    HighlightStyle style;
    style.color = color;
    for (ByteRange range : range_finder(whole)) {
        decorations.push_back({ style, range });
    }
}

std::optional<HighlightList>
compose_decoration_collections(HighlightList list,
                               const std::vector<const std::vector<TextDecoration>*>& collections,
                               size_t start, size_t end) {
    for (auto it = collections.rbegin(); it != collections.rend(); ++it) {
        const auto& decorations = **it;
        auto clip = [&](ByteRange r) { return ByteRange { std::max(r.start, start), std::min(r.end, end) }; };
        // For [10, 20), a range of 5 to 12 clips to 10 to 12, while 25 to 30 clips to 25 to 20 and
        // counts as outside.
        auto first = std::find_if(decorations.begin(), decorations.end(), [&](const TextDecoration& d) {
            ByteRange c = clip(d.range);
            return c.start < c.end;
        });
        if (first == decorations.end()) {
            continue;
        }
        // The default run gives decorations a base when there are no highlights. It waits for an
        // overlap, so undecorated text still yields none.
        if (list.empty()) {
            list.push_back({ { start, end }, HighlightStyle {} });
        }
        HighlightList clipped;
        for (auto d = first; d != decorations.end(); ++d) {
            ByteRange c = clip(d->range);
            if (c.start < c.end) {
                clipped.push_back({ c, d->style });
            }
        }
        list = merge_highlights(list, clipped);
    }
    if (list.empty()) {
        return std::nullopt;
    }
    return list;
}

} // namespace velloc
