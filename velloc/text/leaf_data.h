#pragma once

// Per-frame data a rich-text view hands to the texts of a document, keyed by text leaf: the
// fade of streamed text, range highlights (sorted by key), and one pending reveal whose text
// element reports where the offset was drawn.

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/geometry/color.h"
#include "ui/geometry/geometry.h"
#include "velloc/text/locked.h"
#include "velloc/text/marks.h"

namespace velloc {

template<typename T> using Ranged = std::vector<std::pair<ByteRange, T>>;

// Identifies one laid-out text of a document, stable while the source grows: its block's source
// start and the cell (0 for a paragraph, heading or code block; 1, 2, ... for table cells).
struct TextLeafKey {
    size_t start { 0 };
    size_t cell { 0 };
    auto operator<=>(const TextLeafKey&) const = default;
};

struct StreamFadeFrame {
    // Searched in order.
    std::vector<std::pair<TextLeafKey, Ranged<float>>> entries;

    const Ranged<float>* find(const TextLeafKey& key) const {
        for (const auto& [entry_key, fades] : entries) {
            if (entry_key == key) {
                return &fades;
            }
        }
        return nullptr;
    }
};

struct RangeHighlightFrame {
    // Sorted by key.
    std::vector<std::pair<TextLeafKey, Ranged<ui::Hsla>>> entries;

    const Ranged<ui::Hsla>* find(const TextLeafKey& key) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const auto& entry, const TextLeafKey& k) { return entry.first < k; });
        return it != entries.end() && it->first == key ? &it->second : nullptr;
    }
};

// Where the revealed offset was laid out, in window coordinates, and whether that lies inside
// the content mask.
struct RevealReport {
    ui::Bounds<ui::Pixels> rect;
    bool visible { false };
};

using RevealSlot = Shared<std::optional<RevealReport>>;

// A reveal attached to one text element: the slot it reports into, the offset in its text.
struct RevealAt {
    RevealSlot slot;
    size_t offset { 0 };

    void report(ui::Bounds<ui::Pixels> rect, bool visible) const {
        if (slot) {
            slot->set(RevealReport { rect, visible });
        }
    }
};

// This frame's reveal of a byte offset in one leaf, handed to the renderer.
struct RevealRequest {
    TextLeafKey key;
    size_t offset { 0 };
    RevealSlot report { make_shared_locked<std::optional<RevealReport>>() };

    // The request made relative to a fragment [lo, hi) of leaf `key`, when it lies there.
    std::optional<RevealAt> at(std::optional<TextLeafKey> leaf, size_t lo, size_t hi) const {
        if (!leaf || *leaf != key || offset < lo || offset >= hi) {
            return std::nullopt;
        }
        return RevealAt { report, offset - lo };
    }
};

// The entries cut to [lo, lo + length) and moved so that lo becomes 0; empty ones dropped.
template<typename T> Ranged<T> clip_ranges(const Ranged<T>* entries, size_t lo, size_t length) {
    Ranged<T> out;
    if (!entries) {
        return out;
    }
    for (const auto& [range, value] : *entries) {
        size_t from = std::max(range.start, lo);
        size_t to = std::min(range.end, lo + length);
        if (from < to) {
            out.push_back({ ByteRange { from - lo, to - lo }, value });
        }
    }
    return out;
}

} // namespace velloc
