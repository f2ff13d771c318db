#include "velloc/input/editor/search.h"

#include <algorithm>

#include <fmt/format.h>

namespace velloc {

namespace {

constexpr unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const MatchList& empty_matches() {
    static const MatchList empty = std::make_shared<const std::vector<ByteRange>>();
    return empty;
}

} // namespace

LiteralFinder::LiteralFinder(std::string_view query, bool ignore_case)
    : m_query(query), m_ignore_case(ignore_case),
      m_folds(ignore_case && std::any_of(query.begin(), query.end(), is_ascii_letter)) {
    size_t m = m_query.size();
    std::fill(std::begin(m_shift), std::end(m_shift), m);
    if (m_folds) {
        for (size_t i = 0; i + 1 < m; ++i) {
            unsigned char c = fold(static_cast<unsigned char>(m_query[i]));
            m_shift[c] = m - 1 - i;
            if (c >= 'a' && c <= 'z') {
                m_shift[c - ('a' - 'A')] = m - 1 - i;
            }
        }
    }
}

size_t LiteralFinder::find_from(std::string_view text, size_t from) const {
    size_t m = m_query.size();
    if (!m_folds) {
        return text.find(m_query, from);
    }
    if (m > text.size()) {
        return std::string_view::npos;
    }
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* q = reinterpret_cast<const unsigned char*>(m_query.data());
    size_t last = text.size() - m;
    size_t i = from;
    while (i <= last) {
        unsigned char tail = t[i + m - 1];
        if (fold(tail) == fold(q[m - 1])) {
            size_t j = m - 1;
            while (j > 0 && fold(t[i + j - 1]) == fold(q[j - 1])) {
                --j;
            }
            if (j == 0) {
                return i;
            }
        }
        i += m_shift[tail];
    }
    return std::string_view::npos;
}

std::vector<ByteRange> LiteralFinder::find_all(std::string_view text) const {
    std::vector<ByteRange> out;
    size_t m = m_query.size();
    if (m == 0) {
        return out;
    }
    size_t at = 0;
    while (at + m <= text.size()) {
        size_t found = find_from(text, at);
        if (found == std::string_view::npos) {
            break;
        }
        out.push_back({ found, found + m });
        at = found + m;
    }
    return out;
}

// --- SearchMatcher ---

SearchMatcher::SearchMatcher() : matches(empty_matches()) {}

void SearchMatcher::update_query(std::string_view query, bool ignore_case) {
    finder = query.empty() ? nullptr : std::make_shared<const LiteralFinder>(query, ignore_case);
    update_matches();
}

void SearchMatcher::update(const rope::Rope& text) {
    if (text == snapshot) {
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
        std::string contiguous = snapshot.to_string();
        matches = std::make_shared<const std::vector<ByteRange>>(finder->find_all(contiguous));
    }
    size_t n = matches->size();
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
    matcher.update_query(query, ignore_case);
}

} // namespace velloc
