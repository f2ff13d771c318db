#pragma once

// From styled byte ranges to the text runs a field's rows are shaped with. A highlight list is
// a list of (byte range, highlight style), ordered and non-overlapping once merged; the run
// helpers cut runs to one row or fragment, give the IME's marked text its own underlined run and
// move run boundaries onto character boundaries. `InputEditorStyle` holds a field's editor
// colours and fills the unset ones from the theme's colour tokens.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/geometry/color.h"
#include "ui/text/text_run.h"
#include "velloc/input/rope_ext.h"
#include "velloc/text/text_view_style.h"

namespace ui {
class App;
class AnyElement;
} // namespace ui

namespace velloc {

using Highlight = std::pair<ByteRange, HighlightStyle>;
using HighlightList = std::vector<Highlight>;

// Maps a style name ("link_text") to a highlight style.
class HighlightStyleResolver {
public:
    virtual ~HighlightStyleResolver() = default;
    virtual std::optional<HighlightStyle> style(std::string_view name) const = 0;
};

class NoHighlightStyles final : public HighlightStyleResolver {
public:
    std::optional<HighlightStyle> style(std::string_view) const override { return std::nullopt; }
};

struct InputEditorStyle {
    ui::Hsla diagnostic_1 { ui::hsla(0, 0.84F, 0.6F, 1) };
    ui::Hsla diagnostic_2 { ui::hsla(0.11F, 0.9F, 0.5F, 1) };
    ui::Hsla diagnostic_3 { ui::hsla(0.6F, 0.8F, 0.55F, 1) };
    ui::Hsla diagnostic_0 { ui::hsla(0, 0, 0.5F, 1) };
    // Alpha 0 means unset: `resolved` fills these from the theme.
    ui::Hsla primary { ui::hsla(0, 0, 0, 0) };
    ui::Hsla placeholder { ui::hsla(0, 0, 0, 0) };
    ui::Hsla background { ui::hsla(0, 0, 0, 0) };
    ui::Hsla indent_guide { ui::hsla(0, 0, 0, 0) };
    ui::Hsla selection { ui::hsla(0, 0, 0, 0) };
    ui::Hsla cursor { ui::hsla(0, 0, 0, 0) };
    std::shared_ptr<std::function<ui::AnyElement(size_t, bool)>> fold_icon;
    std::shared_ptr<const HighlightStyleResolver> highlight_styles { std::make_shared<NoHighlightStyles>() };
    std::optional<ui::Hsla> whitespace;
    std::optional<ui::Hsla> active_line;
    std::optional<ui::Hsla> gutter_background;

    // The theme's colour tokens in their declared order, as `resolved` counts them from 1.
    using Tokens = std::vector<ui::Hsla>;
    InputEditorStyle resolved(const Tokens& tokens) const;
    // The colour tokens of the installed theme, or the built-in light ones.
    static Tokens theme_tokens(ui::App& app);
    static Tokens theme_tokens_light();
};

// Lays `newer` over `older`: colours blend, fade-outs compound, other set fields replace.
HighlightStyle layer_highlight(const HighlightStyle& older, const HighlightStyle& newer);
// The sweep merge: every position covered by some entry gets one piece with the active styles
// layered on the empty style.
HighlightList merge_highlights(const HighlightList& a, const HighlightList& b);
HighlightList clip_styles_to_ranges(HighlightList list, const std::vector<ByteRange>& ranges);

// A run of the field's text style with a highlight laid on it.
ui::TextRun run_for_highlight(const ui::TextRun& base, const HighlightStyle& style, size_t len);
std::vector<ui::TextRun> runs_for_range(const std::vector<ui::TextRun>& runs, size_t base, ByteRange range);
std::vector<std::pair<std::string, std::vector<ui::TextRun>>>
placeholder_line_runs(std::string_view text, const std::vector<ui::TextRun>& runs);
// Zero to three runs: the part inside the marked range gets `underline`.
std::vector<ui::TextRun> split_run_for_ime_underline(ui::TextRun run, size_t start, size_t end,
                                                     std::optional<ByteRange> marked,
                                                     const ui::UnderlineStyle& underline);
// The runs (the first starting at byte `start`) cut at the colour segments, with the text over a
// segment black on light colours and white on dark ones, readable on the swatch painted under it.
std::vector<ui::TextRun>
split_runs_by_bg_segments(const std::vector<ui::TextRun>& runs, size_t start,
                          const std::vector<std::pair<ByteRange, ui::Hsla>>& segments);
// None when every run boundary already falls on a character boundary inside the text.
std::optional<std::vector<ui::TextRun>> align_runs_to_char_boundaries(std::string_view text,
                                                                      const std::vector<ui::TextRun>& runs);

} // namespace velloc
