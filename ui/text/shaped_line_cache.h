#pragma once

// Shaped lines kept across frames, keyed by text, font size and runs. Views reshape every
// visible line on every frame; the cache turns all but the changed lines into lookups. A
// line used in a frame survives into the next; a line no frame asked for since the last
// `finish_frame` is dropped at the next one.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "ui/text/shaped_line.h"

namespace ui {

class ShapedLineCache {
public:
    std::optional<ShapedLine> find(std::string_view text, Pixels font_size, std::span<const TextRun> runs);
    void insert(ShapedLine line);
    void finish_frame();
    size_t size() const { return m_current.size() + m_previous.size(); }

private:
    struct Key {
        std::string_view text;
        float font_size { 0 };
        std::span<const TextRun> runs;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Key& key) const;
        size_t operator()(const ShapedLine& line) const;
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const Key& a, const ShapedLine& b) const;
        bool operator()(const ShapedLine& a, const Key& b) const { return (*this)(b, a); }
        bool operator()(const ShapedLine& a, const ShapedLine& b) const;
    };
    using Lines = std::unordered_set<ShapedLine, Hash, Equal>;

    static Key key_of(const ShapedLine& line) { return { line.text(), line.font_size().value, line.runs() }; }

    Lines m_current;
    Lines m_previous;
};

} // namespace ui
