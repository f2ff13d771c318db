#pragma once

// The small value types of a rich-text document: byte ranges into texts and sources, the
// style of a range (`TextMark` with its optional `LinkMark`), source segments that tie
// displayed text back to the Markdown it was written as, and lengths read from HTML.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "rope/text_summary.h"
#include "ui/geometry/color.h"
#include "velloc/shared_string.h"

namespace velloc {

// Byte offsets, end exclusive. Offsets always lie on UTF-8 character boundaries. The same type
// as the text fields' ranges, so that rich text and the window selection share it.
using ByteRange = rope::Range;

// A byte range of the document source.
using Span = ByteRange;

struct LinkMark {
    SharedString url;
    // The reference identifier of a reference-style link or of a definition.
    std::optional<SharedString> identifier;
    std::optional<SharedString> title;

    bool operator==(const LinkMark&) const = default;
};

// Several parts may be set in one mark; each is independent.
struct TextMark {
    std::optional<LinkMark> link;
    std::optional<ui::Hsla> highlight;
    bool bold { false };
    bool italic { false };
    bool strikethrough { false };
    bool underline { false };
    bool code { false };

    bool is_empty() const {
        return !link && !highlight && !bold && !italic && !strikethrough && !underline && !code;
    }
    bool operator==(const TextMark&) const = default;
};

using MarkedRange = std::pair<ByteRange, TextMark>;

// A piece of a node's displayed text and the document source bytes it was written as.
struct SourceSegment {
    ByteRange text_range;
    ByteRange source_range;

    bool operator==(const SourceSegment&) const = default;
};

// A width or height from HTML: pixels, or a fraction of the available width.
struct Length {
    enum class Unit : uint8_t { Pixels, Fraction };
    Unit unit { Unit::Pixels };
    float value { 0 };

    static Length pixels(float value) { return { Unit::Pixels, value }; }
    static Length fraction(float value) { return { Unit::Fraction, value }; }
    bool operator==(const Length&) const = default;
};

} // namespace velloc
