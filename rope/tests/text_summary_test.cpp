/*
 * Checks summaries in three ways: random texts cut into pieces and added up must equal one pass
 * over the whole, character and UTF-16 counts must agree with the base::utf8 counters, and short
 * hand-measured texts pin down the row fields. The generators have fixed seeds, so a failing round
 * can be repeated, and the randomized checks print the text that failed.
 */
#include "rope/text_summary.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace rope {
namespace {

// Summaries must combine to the summary of the joined text, however the text is cut: this is
// what lets every tree node keep one.
TEST(TextSummaryTest, CombiningPiecesEqualsSummaryOfTheWhole) {
    std::mt19937 rng(1);
    // Line feeds stand next to multibyte characters here, so cuts can fall between \r and \n, at
    // row ends and inside long rows.
    const std::string alphabet[] = {
        "a", "bc", "\n", "\r\n", "\xC3\xB1", "\xF0\x9F\x98\x80", "longer words "
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        size_t pieces = rng() % 30;
        for (size_t i = 0; i < pieces; ++i) {
            text += alphabet[rng() % 7];
        }
        TextSummary combined;
        size_t at = 0;
        while (at < text.size()) {
            size_t len = 1 + rng() % 9;
            // Cut only on character boundaries, as chunks do.
            size_t end = std::min(text.size(), at + len);
            // A cut one byte into a four-byte character moves from at + 1 to at + 4.
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                ++end;
            }
            combined.add_summary(TextSummary::of(std::string_view(text).substr(at, end - at)));
            at = end;
        }
        ASSERT_EQ(combined, TextSummary::of(text)) << text;
    }
}

TEST(TextSummaryTest, CountsCharactersAndUtf16UnitsOfLongMixedText) {
    std::mt19937 rng(7);
    // The ASCII piece is 17 bytes, so wherever it starts it covers a whole eight-byte word and
    // reaches the skip in count_characters; the other pieces can straddle two words.
    const std::string alphabet[] = { "plain ascii text ", "\xC3\xB1", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                     "\n" };
    for (int round = 0; round < 50; ++round) {
        std::string text;
        size_t pieces = rng() % 200;
        for (size_t i = 0; i < pieces; ++i) {
            text += alphabet[rng() % std::size(alphabet)];
        }
        auto s = TextSummary::of(text);
        ASSERT_EQ(s.chars, base::utf8::count_chars(text)) << text;
        ASSERT_EQ(s.len_utf16, base::utf8::count_utf16(text)) << text;
    }
}

TEST(TextSummaryTest, MeasuresLinesAndTheLongestRow) {
    // Rows measure 3 ("ab\r"), 4 and 5 bytes. The last wins with only two characters, because its
    // first character takes four bytes; that one also makes 12 UTF-16 units out of 11 characters.
    auto s = TextSummary::of("ab\r\ncdef\n\xF0\x9F\x98\x80x");
    EXPECT_EQ(s.len, 14u);
    EXPECT_EQ(s.chars, 11u);
    EXPECT_EQ(s.len_utf16, 12u);
    EXPECT_EQ(s.lines, (Point { 2, 5 }));
    EXPECT_EQ(s.first_line_len, 3u);
    EXPECT_EQ(s.longest_row, 2u);
    EXPECT_EQ(s.longest_row_len, 5u);

    // On a tie the earlier row stays.
    auto tie = TextSummary::of("abc\nxyz\nab");
    EXPECT_EQ(tie.longest_row, 0u);
    EXPECT_EQ(tie.longest_row_len, 3u);
    EXPECT_EQ(TextSummary::of(""), TextSummary {});
}

} // namespace
} // namespace rope
