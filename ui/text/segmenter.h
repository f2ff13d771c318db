#pragma once

// Line-break opportunities (UAX #14) and grapheme boundaries of UTF-8 text, from ICU. One
// segmenter reuses its ICU iterators across calls; it belongs to one thread at a time.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace ui {

class Segmenter {
public:
    Segmenter();
    ~Segmenter();
    Segmenter(const Segmenter&) = delete;
    Segmenter& operator=(const Segmenter&) = delete;

    // Byte offsets strictly inside the text before which a line may break.
    void line_breaks(std::string_view text, std::vector<size_t>& out);
    // Byte offsets where graphemes start: 0 (for non-empty text) up to, not including, the end.
    void grapheme_starts(std::string_view text, std::vector<size_t>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ui
