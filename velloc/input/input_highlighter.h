#pragma once

// The syntax highlighter of a code-editor field, supplied through a factory by language name:
// it follows the text edit by edit (`InputEdit`, in bytes and points of the text before and
// after), answers the highlights of a byte range and the foldable regions. `PlainHighlighter`
// highlights nothing and offers no folds: a field without a language uses it.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/display_map/fold_map.h"
#include "velloc/input/highlight_runs.h"

namespace velloc {

struct InputEdit {
    size_t start_byte { 0 };
    size_t old_end_byte { 0 };
    size_t new_end_byte { 0 };
    rope::Point start_point;
    rope::Point old_end_point;
    rope::Point new_end_point;
    bool operator==(const InputEdit&) const = default;
};

// The edit record of replacing `range` of `before` with `inserted_len` bytes, giving `after`.
InputEdit replacement_input_edit(const rope::Rope& before, const rope::Rope& after, ByteRange range,
                                 size_t inserted_len);

class InputHighlighter {
public:
    virtual ~InputHighlighter() = default;
    virtual void update(const std::optional<InputEdit>& edit, const rope::Rope& text, bool folding) = 0;
    virtual HighlightList highlight(ByteRange range, const HighlightStyleResolver& styles) const = 0;
    virtual std::vector<FoldRange> fold_candidates(ByteRange) const { return {}; }
};

class PlainHighlighter final : public InputHighlighter {
public:
    void update(const std::optional<InputEdit>&, const rope::Rope&, bool) override {}
    HighlightList highlight(ByteRange, const HighlightStyleResolver&) const override { return {}; }
};

using HighlighterFactory = std::function<std::unique_ptr<InputHighlighter>(std::string_view language)>;

// One replacement as the highlighter hears of it; a clear `is_edit` stands for "see the whole
// text" (a new highlighter after a refresh).
struct HighlighterEdit {
    ByteRange range;
    const rope::Rope* before { nullptr };
    const rope::Rope* after { nullptr };
    size_t inserted_len { 0 };
    bool is_edit { true };
};

} // namespace velloc
