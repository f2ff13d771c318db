#pragma once

// The cursors and selections of a text field. The list is never empty and its first entry is
// the active selection. Each selection keeps an id (new ones take the field's next id) and an
// optional preferred column: the goal of vertical moves, as the painted x of its head and the
// head's byte column in its buffer line (used where the target line was not painted).

#include <cstdint>
#include <optional>
#include <vector>

#include "velloc/input/rope_ext.h"

namespace velloc {

struct PreferredColumn {
    float x { 0 };
    size_t column { 0 };
    bool operator==(const PreferredColumn&) const = default;
};

struct CursorSelection {
    std::optional<PreferredColumn> preferred_column;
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
    const CursorSelection& active() const;
    CursorSelection& active_mut();
    uint64_t next_id() const { return m_next_id; }
    uint64_t take_next_id() { return m_next_id++; }
    std::vector<CursorSelection>::const_iterator begin() const { return m_list.begin(); }
    std::vector<CursorSelection>::const_iterator end() const { return m_list.end(); }

    // Sorts by start and joins overlapping or touching selections; the active one is swapped to
    // the front.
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
