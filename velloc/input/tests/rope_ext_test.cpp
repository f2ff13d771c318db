/*
 * Checks the static text helpers on ropes short enough to count by hand. Offsets and ranges are in
 * bytes, while character indexes and protocol columns count whole characters, so the samples mix
 * one-, two- and four-byte characters to keep the units apart. Offsets past the end or inside a
 * character are tried as well.
 */
#include "velloc/input/rope_ext.h"

#include <gtest/gtest.h>

namespace velloc {
namespace {

TEST(RopeExt, ClipsOffsetsToCharacterBoundaries) {
    rope::Rope text("a\xC3\xB1"
                    "b");
    EXPECT_EQ(RopeExt::clip_offset(text, 2, rope::Bias::Left), 1u);
    EXPECT_EQ(RopeExt::clip_offset(text, 2, rope::Bias::Right), 3u);
    EXPECT_EQ(RopeExt::clip_offset(text, 10, rope::Bias::Left), 4u);
    // Offset 2 is inside the two-byte letter, which already counts as passed: with the a before it
    // that makes 2.
    EXPECT_EQ(RopeExt::offset_to_char_index(text, 2), 2u);
    EXPECT_EQ(RopeExt::char_at(text, 2), std::nullopt);
    EXPECT_EQ(RopeExt::char_at(text, 4), std::nullopt);
    EXPECT_EQ(RopeExt::char_index_to_offset(rope::Rope("abc"), 100), 3u);
}

TEST(RopeExt, LinesEndAtLineFeedsOnly) {
    rope::Rope text("ab\ncd");
    EXPECT_EQ(RopeExt::offset_to_point(text, 3), (rope::Point { 1, 0 }));
    EXPECT_EQ(RopeExt::line_end_offset(text, 0), 2u);
    EXPECT_EQ(RopeExt::line_end_offset(text, 5), 5u);
    EXPECT_EQ(RopeExt::slice_line(text, 1).to_string(), "cd");
    EXPECT_EQ(RopeExt::slice_line(text, 2).to_string(), "");
    rope::Rope crlf("ab\r\ncd");
    EXPECT_EQ(RopeExt::slice_line(crlf, 0).to_string(), "ab\r");
    EXPECT_EQ(RopeExt::line_end_offset(crlf, 0), 3u);
    EXPECT_EQ(RopeExt::offset_to_point(rope::Rope("ab\n"), 3), (rope::Point { 1, 0 }));
}

TEST(RopeExt, ProtocolPositionsCountScalarValues) {
    rope::Rope text("a\xF0\x9F\x98\x80"
                    "b");
    // The emoji fills bytes 1 to 4 but one column, so b at byte 5 is column 2; UTF-16 units would
    // give 3.
    EXPECT_EQ(RopeExt::offset_to_position(text, 5), (ProtocolPosition { 0, 2 }));
    EXPECT_EQ(RopeExt::position_to_offset(text, { 0, 2 }), 5u);
    EXPECT_EQ(RopeExt::position_to_offset(text, { 0, 9 }), 6u);
    EXPECT_EQ(RopeExt::position_to_offset(text, { 7, 0 }), 6u);
}

TEST(RopeExt, WordRangesRunOverLettersDigitsAndUnderscores) {
    rope::Rope text("foo bar");
    struct Case {
        size_t offset;
        std::optional<ByteRange> range;
    };
    // Offset 3 is the space, yet it touches the end of foo and yields foo. Offset 7, the end of
    // the text, yields nothing although bar ends there.
    for (auto [offset, range] : std::vector<Case> { { 1, ByteRange { 0, 3 } },
                                                    { 3, ByteRange { 0, 3 } },
                                                    { 4, ByteRange { 4, 7 } },
                                                    { 7, std::nullopt } }) {
        EXPECT_EQ(RopeExt::word_range(text, offset), range) << offset;
    }
    EXPECT_EQ(RopeExt::word_range(rope::Rope("a  b"), 2), std::nullopt);
    EXPECT_EQ(RopeExt::word_range(rope::Rope("x_1y z"), 0), (ByteRange { 0, 4 }));
}

TEST(RopeExt, ReplaceWidensToWholeCharacters) {
    rope::Rope text("a\xC3\xB1"
                    "b");
    // The empty range lies inside the two-byte letter and grows to bytes 1 to 3, so the whole
    // letter is replaced.
    RopeExt::replace(text, { 2, 2 }, "x");
    EXPECT_EQ(text.to_string(), "axb");
}

} // namespace
} // namespace velloc
