#pragma once

// Private to ui/text: what a shaped line holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/scene/primitives.h"
#include "ui/text/text_run.h"

namespace ui {

// One character in logical order with its box on the line. Characters of one grapheme
// share the grapheme's box in equal slices, so every character boundary has its own x.
struct CharBox {
    uint32_t index { 0 };
    float left { 0 };
    float right { 0 };
    bool rtl { false };
};

// Glyphs of one face and one text run: `count` entries of `ShapedLineData::glyphs` from
// `first`. A run of the scene each.
struct GlyphSegment {
    std::shared_ptr<const FontFace> face;
    uint32_t first { 0 };
    uint32_t count { 0 };
    uint32_t run { 0 };
    Hsla color {};
};

// Where the decorations of a run sit, from the run's own font.
struct RunDecorationMetrics {
    float underline_top { 0 };        // below the baseline
    float strikethrough_center { 0 }; // above the baseline
};

struct ShapedLineData {
    std::string text;
    float font_size { 0 };
    std::vector<TextRun> runs;
    std::vector<size_t> run_starts;                       // byte offset of each run
    std::vector<RunDecorationMetrics> decoration_metrics; // parallel to runs
    float width { 0 };
    float ascent { 0 };
    float descent { 0 };
    std::vector<CharBox> chars;
    bool has_rtl { false };
    // In visual order, x from the start of the line; empty glyphs (a carriage return) left out.
    std::vector<Glyph> glyphs;
    std::vector<GlyphSegment> segments;

    ShapedLineData() = default;
    ShapedLineData(const ShapedLineData&) = delete;
    ShapedLineData& operator=(const ShapedLineData&) = delete;
};

} // namespace ui
