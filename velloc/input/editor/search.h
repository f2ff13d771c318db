#pragma once

// Find and replace in a text field: a plain-text query matched left to right without overlaps,
// ignoring the case of ASCII letters when asked (other letters compare byte for byte). The
// matcher keeps the snapshot its matches refer to; match lists and the compiled query are
// immutable and shared, so the search panel's copy and the painter read them without copying.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

// A compiled literal query: its bytes (ASCII letters folded to lower case when the case is
// ignored) and the case setting.
class LiteralFinder {
public:
    LiteralFinder(std::string_view query, bool ignore_case);
    // Every non-overlapping occurrence, leftmost first. `expected_count` sizes the list up front
    // (a re-match of a changed text mostly finds about as many as before).
    std::vector<ByteRange> find_all(std::string_view text) const;
    std::vector<ByteRange> find_all(const rope::Rope& text, size_t expected_count = 0) const;
    const std::string& query() const { return m_query; }
    bool ignore_case() const { return m_ignore_case; }

private:
    // Bytes of text held at once while scanning: a cache-sized window instead of a copy of the
    // whole text.
    static constexpr size_t scan_window = 64 * 1024;

    static void fold_into(const char* from, size_t len, char* to);
    template<typename NextPiece>
    std::vector<ByteRange> scan(NextPiece next_piece, size_t expected_count) const;

    std::string m_query;
    bool m_ignore_case;
    // Whether folding can change anything: the query holds an ASCII letter.
    bool m_folds;
};

using MatchList = std::shared_ptr<const std::vector<ByteRange>>;

class SearchMatcher {
public:
    SearchMatcher();

    void update_query(std::string_view query, bool ignore_case);
    void update(const rope::Rope& text);
    void update_matches();
    void set_current_match_index(size_t index);
    void update_cursor_by_offset(size_t offset);
    std::optional<ByteRange> peek() const;
    std::string label() const;
    std::optional<ByteRange> next();
    std::optional<ByteRange> next_back();

    size_t count() const { return matches->size(); }
    std::optional<ByteRange> current_match() const;

    rope::Rope snapshot;
    std::shared_ptr<const LiteralFinder> finder;
    MatchList matches;
    size_t current { 0 };
    bool keep_current { false };
};

struct SearchSession {
    // The query text and case setting, re-matching only when either changes.
    void update_query(std::string_view query, bool ignore_case);

    std::optional<size_t> anchor;
    SearchMatcher matcher;
    std::string query;
    bool panel_open { false };
    bool replace_mode { false };
    bool ignore_case { true };
    bool active { false };
};

} // namespace velloc
