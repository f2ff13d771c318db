/*
 * Splits the text into named tokens and brace folds in one left-to-right scan, then answers range
 * queries from the result. update must run before the two queries, which read only the tokens,
 * folds and text it left behind. A token carries a name, not a colour: highlight asks the resolver
 * it is given for the style. The resolver at the end supplies the demo colours, and a name it does
 * not know stays uncoloured.
 */
#include "kit/demo_highlighter.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "ui/text/font.h"

namespace kit {

using velloc::ByteRange;
using velloc::FoldRange;
using velloc::HighlightStyle;

namespace {

constexpr std::array<std::string_view, 14> keywords { "fn",     "let", "mut",   "if",   "else",
                                                      "return", "for", "while", "in",   "struct",
                                                      "impl",   "pub", "use",   "match" };

// ASCII only: outside strings and comments, the bytes of a non-ASCII character are stepped over in
// update and make no token.
bool is_word(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

void DemoHighlighter::update(const std::optional<velloc::InputEdit>&, const rope::Rope& text, bool folding) {
    // Kept so that fold_candidates can turn byte offsets into rows of the same text the folds were
    // found in.
    m_text = text;
    m_tokens.clear();
    m_folds.clear();
    std::string s = text.to_string();
    std::vector<size_t> open_lines;
    size_t line = 0;
    // The order of the branches matters. Comments and strings are taken whole, so a brace or digit
    // inside them is not seen, and digits are tested before is_word, which accepts them too.
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            // On a last line without a newline, find gives npos and min turns it into the end of
            // the text.
            size_t end = std::min(s.find('\n', i), s.size());
            m_tokens.push_back({ { i, end }, "comment" });
            i = end;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != '"' && s[j] != '\n') {
                // An escape is skipped as a pair, so an escaped quote does not close the string.
                // At the end of the text this can carry j too far, which the min below corrects.
                j += s[j] == '\\' ? 2 : 1;
            }
            j = std::min(j + 1, s.size());
            m_tokens.push_back({ { i, j }, "string" });
            i = j;
        } else if (c >= '0' && c <= '9') {
            size_t j = i;
            // Letters and dots belong to the number, so 0xFF and 1.5 are one token each.
            while (j < s.size() && (is_word(s[j]) || s[j] == '.')) {
                ++j;
            }
            m_tokens.push_back({ { i, j }, "number" });
            i = j;
        } else if (is_word(c)) {
            size_t j = i;
            while (j < s.size() && is_word(s[j])) {
                ++j;
            }
            std::string_view word(s.data() + i, j - i);
            if (std::find(keywords.begin(), keywords.end(), word) != keywords.end()) {
                m_tokens.push_back({ { i, j }, "keyword" });
            }
            // The word is consumed even when it is no keyword, so x1 yields no number and format
            // yields no for.
            i = j;
        } else {
            if (c == '{') {
                // The stack holds the lines of the open braces, so a closing one pairs with the
                // nearest. One without a partner is ignored.
                open_lines.push_back(line);
            } else if (c == '}' && !open_lines.empty()) {
                size_t start = open_lines.back();
                open_lines.pop_back();
                // Folding hides the lines between the two, so a region needs one at least.
                if (folding && line >= start + 2) {
                    m_folds.push_back({ start, line });
                }
            }
            ++i;
        }
    }
    // Pairs were recorded as they closed, inner before outer, so they are not yet in order of
    // their start lines.
    velloc::sort_fold_ranges(m_folds);
}

velloc::HighlightList DemoHighlighter::highlight(ByteRange range,
                                                 const velloc::HighlightStyleResolver& styles) const {
    velloc::HighlightList out;
    for (const Token& token : m_tokens) {
        // Ranges are half-open, so a token that only touches the range is left out. One that
        // crosses an edge is cut below: 5 to 9 against a range of 7 to 20 gives 7 to 9.
        if (token.range.end <= range.start || token.range.start >= range.end) {
            continue;
        }
        if (auto style = styles.style(token.name)) {
            out.push_back(
                { { std::max(token.range.start, range.start), std::min(token.range.end, range.end) },
                  *style });
        }
    }
    return out;
}

std::vector<FoldRange> DemoHighlighter::fold_candidates(ByteRange range) const {
    size_t end = std::min(range.end, m_text.len());
    size_t first = m_text.offset_to_point(std::min(range.start, end)).row;
    size_t last = m_text.offset_to_point(end).row;
    std::vector<FoldRange> out;
    for (const FoldRange& fold : m_folds) {
        if (fold.start <= last && fold.end >= first) {
            out.push_back(fold);
        }
    }
    return out;
}

namespace {

class DemoHighlightStyles final : public velloc::HighlightStyleResolver {
public:
    std::optional<HighlightStyle> style(std::string_view name) const override {
        auto colored = [](uint32_t hex) {
            HighlightStyle style;
            style.color = ui::rgb(hex);
            return style;
        };
        if (name == "keyword") {
            HighlightStyle style = colored(0x7C3AED);
            style.font_weight = 600;
            return style;
        }
        if (name == "string") {
            return colored(0x15803D);
        }
        if (name == "comment") {
            HighlightStyle style = colored(0x71717A);
            style.font_style = ui::FontStyle::Italic;
            return style;
        }
        if (name == "number") {
            return colored(0xC2410C);
        }
        // The scan above makes no function or type tokens. These two names match the legend of the
        // demo language provider.
        if (name == "function") {
            return colored(0x2563EB);
        }
        if (name == "type") {
            return colored(0x0E7490);
        }
        if (name == "link_text") {
            return colored(0x1D4ED8);
        }
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<const velloc::HighlightStyleResolver> demo_highlight_styles() {
    return std::make_shared<DemoHighlightStyles>();
}

} // namespace kit
