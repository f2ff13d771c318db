/*
 * The decoder turns the protocol's relative groups into absolute ranges sorted by start, and the
 * lookup depends on that order for its binary searches. Positions stay in lines and UTF-16 columns
 * until the lookup, which converts just the tokens it visits to bytes of the given text.
 */
#include "velloc/input/editor/lsp/semantic_tokens.h"

#include <algorithm>

#include "velloc/input/editor/lsp/positions.h"

namespace velloc::lsp {

std::vector<SemanticToken> decode_semantic_tokens(const SemanticTokens& tokens,
                                                  const SemanticTokensLegend& legend) {
    std::vector<SharedText> names;
    names.reserve(legend.token_types.size());
    for (const auto& name : legend.token_types) {
        // Tokens of one type share a single string, so decoding allocates per legend entry, not
        // per token.
        names.push_back(std::make_shared<const std::string>(name));
    }
    std::vector<SemanticToken> out;
    // The division drops an incomplete group at the end.
    size_t count = tokens.data.size() / 5;
    out.reserve(count);
    uint32_t line = 0;
    uint32_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t* group = &tokens.data[i * 5];
        if (group[0] != 0) {
            // The start is relative only within one line: deltas (2, 4) then (0, 6) give 2:4 and
            // 2:10.
            line += group[0];
            start = group[1];
        } else {
            start += group[1];
        }
        // The position has already advanced, so skipping an unknown type keeps the following
        // tokens in place.
        if (group[3] >= names.size()) {
            continue;
        }
        uint32_t end = start + group[2];
        out.push_back({ Range { { line, start }, { line, end } }, names[group[3]] });
    }
    std::stable_sort(out.begin(), out.end(), [](const SemanticToken& a, const SemanticToken& b) {
        return a.first.start < b.first.start;
    });
    return out;
}

std::vector<Highlight> semantic_tokens_for_range(const std::vector<SemanticToken>& tokens,
                                                 const rope::Rope& text, size_t start, size_t end,
                                                 const HighlightStyleResolver& styles) {
    std::vector<Highlight> out;
    if (tokens.empty()) {
        return out;
    }
    Position first = offset_to_position(text, start);
    Position last = offset_to_position(text, end);
    auto hi = std::lower_bound(tokens.begin(), tokens.end(), last,
                               [](const SemanticToken& t, const Position& p) { return t.first.start < p; });
    // Searching by line keeps tokens that begin before `start` on its line but may reach past it.
    auto lo = std::lower_bound(tokens.begin(), hi, first.line, [](const SemanticToken& t, uint32_t line) {
        return t.first.start.line < line;
    });
    for (auto it = lo; it < hi; ++it) {
        size_t s = position_to_offset(text, it->first.start);
        size_t e = position_to_offset(text, it->first.end);
        if (!(s < e && s < end && start < e)) {
            continue;
        }
        if (auto style = styles.style(*it->second)) {
            out.emplace_back(ByteRange { s, e }, *style);
        }
    }
    return out;
}

} // namespace velloc::lsp
