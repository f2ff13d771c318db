/*
 * A session hands a changed query to its matcher, which compiles a finder and runs it over the
 * snapshot; the finder passes the rope's chunks through one buffer and scans that for candidates.
 * Each re-match replaces the shared list instead of editing it, so a holder of the old list keeps
 * it intact. Offsets in the list belong to the snapshot, so callers bring the matcher up to date
 * with the text before they step or edit.
 */
#include "velloc/input/editor/search.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velloc {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The caller has already matched the first and last bytes and guarantees a query of at least two,
// so only the bytes between are compared.
bool middle_matches(const char* at, std::string_view query) {
    // Short queries are compared inline: a call to memcmp would spill the scan's registers.
    if (query.size() <= 18) {
        for (size_t k = 1; k + 1 < query.size(); ++k) {
            if (at[k] != query[k]) {
                return false;
            }
        }
        return true;
    }
    return std::memcmp(at + 1, query.data() + 1, query.size() - 2) == 0;
}

// Every non-overlapping occurrence of `query` in `text` from `from` on, leftmost first, handed to
// `on_match`; answers the end of the last one, or `from` when there is none. Candidates are the
// places where the query's first and last bytes both match, sixteen at a time; only those are
// compared whole. A plain find stops at every byte equal to the query's first, in prose often.
template<typename OnMatch>
size_t find_each(std::string_view text, std::string_view query, size_t from, OnMatch on_match) {
    size_t m = query.size();
    size_t n = text.size();
    size_t resume = from;
    size_t i = from;
#if defined(__SSE2__)
    if (m >= 2) {
        const __m128i first = _mm_set1_epi8(query.front());
        const __m128i last = _mm_set1_epi8(query.back());
        const char* s = text.data();
        // The second load begins m - 1 bytes further on and must end inside the text too: with m =
        // 3 and n = 18, the block at 0 reads up to byte 17, the last.
        while (i + m - 1 + 16 <= n) {
            __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
            // Bit k is set when a match could start at i + k.
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
            size_t next = i + 16;
            while (mask != 0) {
                size_t candidate = i + static_cast<size_t>(__builtin_ctz(mask));
                if (middle_matches(s + candidate, query)) {
                    on_match(candidate);
                    // The remaining candidates of this block may overlap the match, so they are
                    // dropped and the scan restarts right after it: "aa" in "aaaa" is found at 0
                    // and 2.
                    resume = next = candidate + m;
                    break;
                }
                // Clears the lowest set bit, moving on to the next candidate from the left.
                mask &= mask - 1;
            }
            i = next;
        }
    }
#endif
    // Takes what is left: one-byte queries, the tail too short for a block, and the whole text in
    // builds without SSE2.
    for (size_t at = text.find(query, i); at != std::string_view::npos; at = text.find(query, at + m)) {
        on_match(at);
        resume = at + m;
    }
    return resume;
}

// One shared empty list stands for no matches, so the matcher can dereference its list without a
// null check.
const MatchList& empty_matches() {
    static const MatchList empty = std::make_shared<const std::vector<ByteRange>>();
    return empty;
}

} // namespace

LiteralFinder::LiteralFinder(std::string_view query, bool ignore_case)
    : m_query(query), m_ignore_case(ignore_case),
      m_folds(ignore_case && std::any_of(query.begin(), query.end(), is_ascii_letter)) {
    // The query is folded once here and the text during the scan, so the two compare byte for
    // byte. A query such as "42" has nothing to fold, and its text is copied as it is.
    if (m_folds) {
        fold_into(m_query.data(), m_query.size(), m_query.data());
    }
}

void LiteralFinder::fold_into(const char* from, size_t len, char* to) {
    // Branch-free so that the compiler vectorises it: only A to Z change.
    for (size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(from[i]);
        // The unsigned subtraction wraps, so one comparison checks both ends: '@' gives 255 and
        // stays. Each byte maps to one byte, which keeps offsets in the folded text valid in the
        // original.
        to[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
    }
}

template<typename NextPiece>
std::vector<ByteRange> LiteralFinder::scan(NextPiece next_piece, size_t expected_count) const {
    std::vector<ByteRange> out;
    out.reserve(expected_count);
    size_t m = m_query.size();
    // An empty query would be found again and again without moving forward, so the search must not
    // start.
    if (m == 0) {
        return out;
    }
    // The text passes through a window of the buffer (folded when the case is ignored); what
    // may still start a match stays at the window's front for the next round.
    size_t capacity = std::max(scan_window, 2 * m);
    // At least twice the query, because up to m - 1 bytes are carried over and each round must
    // still free room for new text.
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    size_t used = 0;
    // Offset in the text of the buffer's first byte, which turns window indexes into text offsets.
    size_t base = 0;
    size_t from = 0;
    auto search = [&](bool last) {
        std::string_view window(buffer.get(), used);
        from = find_each(window, m_query, from, [&](size_t found) {
            out.push_back({ base + found, base + found + m });
        });
        if (last) {
            return;
        }
        // The last m - 1 bytes may begin a match that the next piece completes, while bytes of a
        // reported match must not be used again. With m = 4, 10 bytes held and a match ending at
        // 8, the larger of 8 and 7 is taken and two bytes stay.
        size_t keep_from = std::min(std::max(from, used >= m ? used - (m - 1) : 0), used);
        std::memmove(buffer.get(), buffer.get() + keep_from, used - keep_from);
        used -= keep_from;
        base += keep_from;
        from -= std::min(from, keep_from);
    };
    while (auto piece = next_piece()) {
        std::string_view rest = *piece;
        while (!rest.empty()) {
            // The window is searched only when it is full and more text waits, so a text that fits
            // is searched once, at the end.
            if (used == capacity) {
                search(false);
            }
            size_t take = std::min(capacity - used, rest.size());
            if (m_folds) {
                fold_into(rest.data(), take, buffer.get() + used);
            } else {
                std::memcpy(buffer.get() + used, rest.data(), take);
            }
            used += take;
            rest.remove_prefix(take);
        }
    }
    search(true);
    return out;
}

std::vector<ByteRange> LiteralFinder::find_all(std::string_view text) const {
    bool given = false;
    return scan(
        [&]() -> std::optional<std::string_view> {
            if (std::exchange(given, true)) {
                return std::nullopt;
            }
            return text;
        },
        0);
}

std::vector<ByteRange> LiteralFinder::find_all(const rope::Rope& text, size_t expected_count) const {
    rope::Chunks chunks = text.chunks();
    return scan([&] { return chunks.next(); }, expected_count);
}

// --- SearchMatcher ---

SearchMatcher::SearchMatcher() : matches(empty_matches()) {}

void SearchMatcher::update_query(std::string_view query, bool ignore_case) {
    finder = query.empty() ? nullptr : std::make_shared<const LiteralFinder>(query, ignore_case);
    update_matches();
}

void SearchMatcher::update(const rope::Rope& text) {
    if (text == snapshot) {
        // No re-match follows, so the request is dropped here; otherwise it would apply to some
        // later, unrelated change.
        keep_current = false;
        return;
    }
    snapshot = text;
    update_matches();
}

void SearchMatcher::update_matches() {
    if (!finder) {
        matches = empty_matches();
    } else {
        // The old list's size serves as the estimate for the new one.
        matches = std::make_shared<const std::vector<ByteRange>>(finder->find_all(snapshot, matches->size()));
    }
    size_t n = matches->size();
    // A kept index is clamped: index 4 with three matches left becomes 2. Without the request the
    // index returns to the first match.
    current = keep_current && n > 0 ? std::min(current, n - 1) : 0;
    keep_current = false;
}

void SearchMatcher::set_current_match_index(size_t index) {
    size_t n = matches->size();
    current = n == 0 ? 0 : std::min(index, n - 1);
}

void SearchMatcher::update_cursor_by_offset(size_t offset) {
    const auto& list = *matches;
    for (size_t i = 0; i < list.size(); ++i) {
        current = i;
        // Stops at the first match that ends at or after `offset`, one ending exactly there
        // included. When all end earlier, the index is left on the last.
        if ((list[i].start <= offset && offset < list[i].end) || list[i].end >= offset) {
            return;
        }
    }
}

std::optional<ByteRange> SearchMatcher::peek() const {
    const auto& list = *matches;
    if (list.empty()) {
        return std::nullopt;
    }
    // Wraps without moving the index; a single match is its own successor.
    return list[(current + 1) % list.size()];
}

std::string SearchMatcher::label() const {
    if (matches->empty()) {
        return "0/0";
    }
    return fmt::format("{}/{}", current + 1, matches->size());
}

std::optional<ByteRange> SearchMatcher::next() {
    const auto& list = *matches;
    if (list.empty()) {
        return std::nullopt;
    }
    current = current + 1 >= list.size() ? 0 : current + 1;
    return list[current];
}

std::optional<ByteRange> SearchMatcher::next_back() {
    const auto& list = *matches;
    if (list.empty()) {
        return std::nullopt;
    }
    // Clamping first brings an index beyond the list back in range: 7 with three matches gives 2.
    current = current == 0 ? list.size() - 1 : std::min(current, list.size()) - 1;
    return list[current];
}

std::optional<ByteRange> SearchMatcher::current_match() const {
    if (current < matches->size()) {
        return (*matches)[current];
    }
    return std::nullopt;
}

// --- SearchSession ---

void SearchSession::update_query(std::string_view text, bool case_insensitive) {
    if (text == query && case_insensitive == ignore_case) {
        return;
    }
    query = std::string(text);
    ignore_case = case_insensitive;
    // This searches the snapshot already held; a newer text still has to come in through the
    // matcher's `update`.
    matcher.update_query(query, ignore_case);
}

} // namespace velloc
