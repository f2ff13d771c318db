/*
 * Checks which bytes of a UTF-8 text a click selects as a word or a line. Offsets are bytes and
 * may fall inside a character; the ranges that come back are half open and lie on character
 * boundaries. Fixed cases pin the rules for several scripts, and a slow walk over separate
 * characters is the reference for long runs. The inline text form differs at the end of the text,
 * where it takes the last word instead of finding none.
 */
#include "velloc/text_boundary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rope/rope.h"
#include "velloc/input/text_boundary.h"

namespace velloc {
namespace {

using Range = std::optional<std::pair<size_t, size_t>>;

// Keeps an empty result empty, so the cases that expect none can compare with std::nullopt
// directly.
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
    // Ranges count bytes: the Greek word after "x " starts at 2, and its four two-byte letters end
    // it at 10. The last case shows the bound: from character 150, 128 letters back is 22 and 128
    // letters on is 278, which ends at 279.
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

// Long runs are scanned in blocks; where a block meets a space, a two-byte letter or the
// 128-character bound, the result must match a plain walk over the characters.
TEST(TextBoundary, LongRunsStopWhereTheCharactersSay) {
    const std::string e_acute = "\xc3\xa9";
    // Walks out from `at` by up to 128 characters on each side, then adds up sizes to turn
    // character indexes into bytes. The clicked character itself is not tested, which holds here
    // because it is an x in every run.
    auto expected_run = [](const std::vector<std::string>& chars, size_t at) {
        auto is_word = [](const std::string& c) { return c != " " && c != "!"; };
        size_t first = at;
        for (size_t n = 0; n < 128 && first > 0 && is_word(chars[first - 1]); ++n) {
            --first;
        }
        size_t last = at;
        for (size_t n = 0; n < 128 && last + 1 < chars.size() && is_word(chars[last + 1]); ++n) {
            ++last;
        }
        size_t start = 0;
        for (size_t i = 0; i < first; ++i) {
            start += chars[i].size();
        }
        size_t end = start;
        for (size_t i = first; i <= last; ++i) {
            end += chars[i].size();
        }
        return Range { { start, end } };
    };
    for (const std::string& odd : { std::string(" "), std::string("!"), e_acute }) {
        // 127 is the last place inside the bound and 128 the first beyond it. With é at 127 after
        // the click the range is 22 to 280, one byte longer than with plain letters; at 128 it is
        // 22 to 279 again.
        for (size_t place : { 0UL, 5UL, 15UL, 16UL, 17UL, 31UL, 64UL, 100UL, 127UL, 128UL, 129UL, 140UL }) {
            // 300 letters with `odd` at `place` characters after the clicked one (and before it).
            for (bool after : { true, false }) {
                std::vector<std::string> chars(300, "x");
                size_t at = 150;
                chars[after ? at + 1 + place : at - 1 - place] = odd;
                std::string text;
                size_t offset = 0;
                for (size_t i = 0; i < chars.size(); ++i) {
                    if (i == at) {
                        // Taken before the character is added, so it is the byte where the clicked
                        // character starts: 151 instead of 150 when an é stands before it.
                        offset = text.size();
                    }
                    text += chars[i];
                }
                EXPECT_EQ(pair_of(text_boundary::word_range_at(text, offset)), expected_run(chars, at))
                    << "odd character " << odd << " at " << place << (after ? " after" : " before");
            }
        }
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
    // Offset 50 in a three-byte text gives the same word as offset 3; of these cases only the
    // empty text has no range.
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
    // Offset 99 is past the end and falls to the last line. The result is not optional here: empty
    // text gives the empty range 0 to 0.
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
    // Byte 4 is the start of the second Greek letter, the same click as in the table of word
    // ranges.
    std::optional<ByteRange> word = TextSelector::word_range(text, 4);
    ASSERT_TRUE(word);
    EXPECT_EQ(std::pair(word->start, word->end), std::pair(size_t(2), size_t(10)));
}

} // namespace
} // namespace velloc
