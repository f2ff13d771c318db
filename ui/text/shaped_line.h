#pragma once

// One line of text shaped by the text system: its width, and the mapping between UTF-8
// byte offsets and x positions that carets, selections and hit testing use. A shaped line
// is an immutable value that is cheap to copy; the shaped-line cache and every frame that
// draws it share the same glyphs. Main thread only, like the text system that made it.
//
// Lines run left to right; right-to-left runs inside them are ordered by the bidi
// algorithm, and the end of the line (`len`) is always at `width`.
//
// Painting adds the line to a scene as plain primitives: backgrounds as quads, glyph runs
// (one per face and text run), underlines and strikethroughs as their own primitives. The
// line is placed at `origin` (logical pixels, the top of the line box).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ui/geometry/geometry.h"
#include "ui/text/text_run.h"

namespace ui {

class Scene;
struct ShapedLineData;

enum class TextAlign { Left, Center, Right };

struct LinePaintOptions {
    Pixels line_height;
    TextAlign align { TextAlign::Left };
    // With a width, centre and right alignment shift the line inside it (never to the left
    // of the origin, so painting agrees with hit testing).
    std::optional<Pixels> align_width;
};

class ShapedLine {
public:
    // An empty line: width 0, len 0.
    ShapedLine();
    explicit ShapedLine(std::shared_ptr<const ShapedLineData> data);

    std::string_view text() const;
    size_t len() const;
    Pixels width() const;
    Pixels font_size() const;
    std::span<const TextRun> runs() const;
    // The tallest ascent and descent among the runs' fonts (fallback faces excluded, so a
    // line with CJK or emoji keeps the baseline of its neighbours).
    Pixels ascent() const;
    Pixels descent() const;

    // The x of the caret before byte `index`; `width()` at or past the end. An index inside
    // a character is taken as that character's start.
    Pixels x_for_index(size_t index) const;
    // The character whose box contains x; none at or past the end of the line. A negative x
    // answers the first character.
    std::optional<size_t> index_for_x(Pixels x) const;
    // The character boundary nearest to x, 0 … len.
    size_t closest_index_for_x(Pixels x) const;

    // The glyph pass: glyph runs, underlines and strikethroughs.
    void paint(Scene& scene, Point<Pixels> origin, const LinePaintOptions& options) const;
    // One full-line-height quad per run with a background.
    void paint_background(Scene& scene, Point<Pixels> origin, const LinePaintOptions& options) const;

    // True when both lines are the same shaping result (not merely equal text).
    bool shares_glyphs_with(const ShapedLine& other) const { return m_data == other.m_data; }

    const ShapedLineData& data() const { return *m_data; }

private:
    Pixels alignment_shift(const LinePaintOptions& options) const;

    // Shared because the cache and the frames drawing the line hold the same glyphs.
    std::shared_ptr<const ShapedLineData> m_data;
};

} // namespace ui
