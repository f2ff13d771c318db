#pragma once

// Private to ui/text: what a shaped line holds. Pango types are only seen by the module's
// own sources.

#include <cstdint>
#include <string>
#include <vector>

#include <pango/pango.h>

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

// Glyphs drawn with one font, `count` entries of `ShapedLineData::glyphs` from `first`.
struct GlyphRun {
    PangoFont* font { nullptr };
    uint32_t first { 0 };
    uint32_t count { 0 };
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
    std::vector<GlyphRun> glyph_runs;
    std::vector<PangoGlyphInfo> glyphs;
    std::vector<float> glyph_x;      // origin of each glyph on the line
    std::vector<int> glyph_clusters; // byte index of each glyph's cluster

    ShapedLineData() = default;
    ShapedLineData(const ShapedLineData&) = delete;
    ShapedLineData& operator=(const ShapedLineData&) = delete;
    ~ShapedLineData() {
        for (auto& run : glyph_runs) {
            g_object_unref(run.font);
        }
    }
};

} // namespace ui
