#include "velloc/text_boundary.h"

#include <gtest/gtest.h>

#include <string>

#include "rope/rope.h"
#include "velloc/input/text_boundary.h"

namespace velloc {
namespace {

using Range = std::optional<std::pair<size_t, size_t>>;

Range pair_of(std::optional<ByteRange> r) {
    return r ? Range { { r->start, r->end } } : std::nullopt;
}

std::string letters(size_t n) {
    return std::string(n, 'x');
}

TEST(TextBoundary, WordRangesAroundAnOffset) {
    const std::string greek = "\xce\xb1\xce\xbb\xcf\x86\xce\xb1";          // αλφα
    const std::string arabic = "\xd9\x83\xd8\xaa\xd8\xa7\xd8\xa8";         // كتاب
    const std::string hebrew = "\xd7\xa1\xd7\xa4\xd7\xa8";                 // ספר
    const std::string kanji = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";      // 日本語
    const std::string devanagari = "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82"; // हिं (letter, vowel sign, mark)
    struct Case {
        const char* name;
        std::string text;
        size_t offset;
        Range expected;
    };
    const Case cases[] = {
        { "underscore joins a word", "foo_bar baz", 2, { { 0, 7 } } },
        { "a space is a run of its own", "foo_bar baz", 7, { { 7, 8 } } },
        { "punctuation stands alone", "a, b", 1, { { 1, 2 } } },
        { "runs of spaces join", "a   b", 2, { { 1, 4 } } },
        { "Latin-1 letters join ASCII", "\xc3\xa9t\xc3\xa9 x", 1, { { 0, 5 } } },
        { "Greek letters join ASCII", "\xce\xa9mega", 3, { { 0, 6 } } },
        { "a Greek word", "x " + greek + " y", 4, { { 2, 10 } } },
        { "an Arabic word", arabic + " ", 0, { { 0, 8 } } },
        { "a Hebrew word", hebrew, 5, { { 0, 6 } } },
        { "letters with combining marks", devanagari, 3, { { 0, 9 } } },
        { "ideographs one per character", kanji, 3, { { 3, 6 } } },
        { "an offset inside a character is its start", greek, 1, { { 0, 8 } } },
        { "a line feed is never joined", "a\r\nb", 1, { { 1, 2 } } },
        { "at the end: none", "abc", 3, std::nullopt },
        { "past the end: none", "abc", 9, std::nullopt },
        { "empty text: none", "", 0, std::nullopt },
        { "128 characters each way", letters(300), 150, { { 22, 279 } } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pair_of(text_boundary::word_range_at(c.text, c.offset)), c.expected) << c.name;
    }
}

TEST(TextBoundary, InlineTextWordRangesTakeTheLastCharacterAtTheEnd) {
    struct Case {
        std::string text;
        size_t offset;
        Range expected;
    };
    const Case cases[] = {
        { "abc", 3, { { 0, 3 } } },         { "abc", 50, { { 0, 3 } } }, { "ab \xce\xb1", 5, { { 3, 5 } } },
        { "ab \xce\xb1", 4, { { 3, 5 } } }, { "", 0, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pair_of(text::selection::word_range_at(c.text, c.offset)), c.expected)
            << c.text << c.offset;
    }
}

TEST(TextBoundary, LineRangesEndBeforeTheBreak) {
    struct Case {
        std::string text;
        size_t offset;
        std::pair<size_t, size_t> expected;
    };
    const Case cases[] = {
        { "ab\ncd", 2, { 0, 2 } }, // on the break: the line it ends
        { "ab\ncd", 3, { 3, 5 } },  { "ab\ncd", 5, { 3, 5 } },
        { "ab\ncd", 99, { 3, 5 } }, { "ab\r\ncd", 1, { 0, 3 } }, // a carriage return stays in the line
        { "", 0, { 0, 0 } },        { "x\n\xce\xb1\xce\xb2", 3, { 2, 6 } },
    };
    for (const Case& c : cases) {
        ByteRange r = text_boundary::line_range_at(c.text, c.offset);
        EXPECT_EQ(std::pair(r.start, r.end), c.expected) << c.offset;
    }
}

TEST(TextBoundary, TextFieldsDoubleClickTheSameWords) {
    // A field's double click on a Greek word selects the word, as rich text does.
    rope::Rope text("x \xce\xb1\xce\xbb\xcf\x86\xce\xb1 y");
    std::optional<ByteRange> word = TextSelector::word_range(text, 4);
    ASSERT_TRUE(word);
    EXPECT_EQ(std::pair(word->start, word->end), std::pair(size_t(2), size_t(10)));
}

} // namespace
} // namespace velloc
