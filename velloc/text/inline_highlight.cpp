/*
 * Merges styled byte ranges with a sweep over their start and end offsets. Each range yields an
 * opening and a closing event; between neighbouring offsets the open highlights are folded into
 * one segment. The stream fade goes through the same merge as a second list, and backgrounds are
 * dimmed afterwards on the merged result.
 */
#include "velloc/text/inline_highlight.h"

#include <algorithm>

namespace velloc::inline_text {

namespace {

// `next` folded over `acc`: the later highlight wins field by field; colours blend and fades
// compound.
void fold(InlineHighlight& acc, const InlineHighlight& next) {
    HighlightStyle& a = acc.style;
    const HighlightStyle& n = next.style;
    if (n.color) {
        a.color = a.color ? a.color->blend(*n.color) : *n.color;
    }
    if (n.font_weight) {
        a.font_weight = n.font_weight;
    }
    if (n.font_style) {
        a.font_style = n.font_style;
    }
    if (n.background_color) {
        a.background_color = n.background_color;
    }
    if (n.underline) {
        a.underline = n.underline;
    }
    if (n.strikethrough) {
        a.strikethrough = n.strikethrough;
    }
    if (n.fade_out) {
        // A fade of 0.5 under another of 0.5 gives 1.5 * 0.5 = 0.75; the clamp stops stacked fades
        // at 1.
        a.fade_out = a.fade_out ? std::clamp((*n.fade_out + 1) * *a.fade_out, 0.0f, 1.0f) : *n.fade_out;
    }
    // The size travels with the flag, so a highlight that isn't code leaves an earlier code size
    // alone.
    if (next.code) {
        acc.code = true;
        acc.code_size = next.code_size;
    }
    if (next.font_family) {
        acc.font_family = next.font_family;
    }
}

} // namespace

Ranged<InlineHighlight> combine_highlights(const Ranged<InlineHighlight>& first,
                                           const Ranged<InlineHighlight>& second) {
    struct Event {
        size_t offset;
        size_t index;
        bool opening;
    };
    // Points into the two input lists, which must stay unchanged during the sweep.
    std::vector<const InlineHighlight*> table;
    std::vector<Event> events;
    table.reserve(first.size() + second.size());
    events.reserve(2 * (first.size() + second.size()));
    for (const auto* list : { &first, &second }) {
        for (const auto& [range, highlight] : *list) {
            if (range.start >= range.end) {
                continue;
            }
            events.push_back({ range.start, table.size(), true });
            events.push_back({ range.end, table.size(), false });
            table.push_back(&highlight);
        }
    }
    // Stability keeps `first` ahead of `second` where ranges open at the same offset, so `second`
    // then wins the fold.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.offset < b.offset; });
    Ranged<InlineHighlight> out;
    std::vector<size_t> active;
    size_t previous = 0;
    for (const Event& event : events) {
        // The segment is emitted before the event changes `active`, so it holds what covered the
        // bytes up to here. [0,10) with [4,6) gives [0,4), [4,6) and [6,10); events sharing an
        // offset add no empty segment.
        if (previous < event.offset && !active.empty()) {
            InlineHighlight folded;
            for (size_t index : active) {
                fold(folded, *table[index]);
            }
            out.push_back({ ByteRange { previous, event.offset }, std::move(folded) });
        }
        if (event.opening) {
            active.push_back(event.index);
        } else {
            std::erase(active, event.index);
        }
        previous = event.offset;
    }
    return out;
}

Ranged<InlineHighlight> fade_highlights(const Ranged<InlineHighlight>& highlights,
                                        const Ranged<float>& fades) {
    // Without fades the list comes back as given, neither sorted nor split.
    if (fades.empty()) {
        return highlights;
    }
    Ranged<InlineHighlight> fade_ranges;
    fade_ranges.reserve(fades.size());
    for (const auto& [range, amount] : fades) {
        InlineHighlight highlight;
        highlight.style.fade_out = amount;
        fade_ranges.push_back({ range, highlight });
    }
    Ranged<InlineHighlight> out = combine_highlights(highlights, fade_ranges);
    // Done after merging because folding replaces backgrounds instead of blending them. Alpha 0.8
    // under a fade of 0.25 becomes 0.6.
    for (auto& [range, highlight] : out) {
        if (highlight.style.fade_out && highlight.style.background_color) {
            highlight.style.background_color->a *= 1 - *highlight.style.fade_out;
        }
    }
    return out;
}

} // namespace velloc::inline_text
