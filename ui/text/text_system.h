#pragma once

// The text system: fonts through fontconfig (with our alias table), font metrics, and
// shaping of single lines with Pango and HarfBuzz, including fallback faces for emoji and
// CJK. Lines are cached across frames: `shape_line` answers a line shaped in this or the
// previous frame without shaping it again, and `finish_frame` forgets the lines no frame
// asked for since the last one.
//
// Main thread only (Pango's font map is not thread-safe). Offsets are UTF-8 byte offsets.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ui/geometry/geometry.h"
#include "ui/text/font.h"
#include "ui/text/line_wrapper.h"
#include "ui/text/shaped_line.h"
#include "ui/text/text_run.h"

namespace ui {

struct PreparedFont;

class TextSystem {
public:
    // Takes over the text system the start-up loading made, when there is one (see
    // font_preparation.h).
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    FontId resolve_font(const Font& font);
    const Font& font(FontId id) const;
    // The family fontconfig picked for the font's first face ("Inter" for ".SystemUIFont").
    std::string resolved_family(FontId id, Pixels font_size);

    FontMetrics metrics(FontId id, Pixels font_size);
    Pixels advance(FontId id, Pixels font_size, char32_t character);

    // Shapes one line (no '\n'; '\r' and tabs stay in it). Run lengths should add up to
    // the text's length; a shortfall is drawn with the last run, an excess is cut off.
    ShapedLine shape_line(std::string_view text, Pixels font_size, std::span<const TextRun> runs);
    // Ends a frame of the shaped-line cache.
    void finish_frame();
    size_t cached_line_count() const;

    // A wrapper measuring with the given font and size. It borrows this text system.
    LineWrapper line_wrapper(const Font& font, Pixels font_size);

    // A text system that has loaded `fonts` and shaped a line in each, made without waiting for
    // the start-up loading: what that loading's thread makes for the first text system.
    static std::unique_ptr<TextSystem> made_ahead(std::span<const PreparedFont> fonts);

private:
    friend class LineWrapper;
    struct Impl;
    struct Ahead {};

    explicit TextSystem(Ahead);

    class Segmenter& segmenter();
    ShapedLine shape_uncached(std::string_view text, float font_size, std::span<const TextRun> runs);
    AdvanceTable& advance_table(FontId id, float font_size);
    float measure_advance(FontId id, float font_size, char32_t character);

    std::unique_ptr<Impl> m_impl;
};

} // namespace ui
