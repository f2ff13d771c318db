#pragma once

// The cursors and selections of a text field. The list is never empty and its first entry is
// the active selection. Each selection keeps an id (new ones take the field's next id) and an
// optional preferred x, the goal column of vertical moves.

#include <cstdint>
#include <optional>
#include <vector>

#include "velloc/input/rope_ext.h"

namespace velloc {

struct CursorSelection {
    std::optional<float> preferred_x;
    uint64_t id { 0 };
    ByteRange range;
    bool reversed { false };

    size_t head() const { return reversed ? range.start : range.end; }
    size_t tail() const { return reversed ? range.end : range.start; }
    bool is_empty() const { return range.start == range.end; }
    static CursorSelection caret(uint64_t id, size_t offset) {
        return { std::nullopt, id, { offset, offset }, false };
    }
    bool operator==(const CursorSelection&) const = default;
};

class Selections {
public:
    Selections() = default;

    const std::vector<CursorSelection>& all() const { return m_list; }
    size_t size() const { return m_list.size(); }
    const CursorSelection& active() const { return m_list.front(); }
    CursorSelection& active_mut() { return m_list.front(); }
    uint64_t next_id() const { return m_next_id; }
    uint64_t take_next_id() { return m_next_id++; }

    // Sorts by start and joins overlapping or touching selections; the active one stays first.
    void merge_overlapping();
    void remove_all_but_active();
    // An empty list leaves the current one.
    void replace_all(std::vector<CursorSelection> list);
    // Every range clamped to `len`.
    void clamp_to(size_t len);

private:
    std::vector<CursorSelection> m_list { CursorSelection::caret(0, 0) };
    uint64_t m_next_id { 1 };
};

} // namespace velloc
