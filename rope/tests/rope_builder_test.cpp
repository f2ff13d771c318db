/*
 * Feeds text to RopeBuilder in pieces of many sizes and compares the finished rope with one made
 * from the whole string at once. A push may end in the middle of a character, so the builder has
 * to join its bytes across calls. Text, summary, chunk limits and seeks are compared, and then one
 * builder is used again after finish().
 */
#include "rope/rope_builder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace rope {
namespace {

// Text of `len` bytes mixing one-, two-, three- and four-byte characters and line feeds.
std::string mixed_text(size_t len) {
    // One round is 2 + 2 + 1 + 3 + 4 + 4 = 16 bytes. Characters stay whole, so the result can pass
    // `len` by a few bytes: 1023 gives 1024.
    const std::string pieces[] = { "ab", "\xC3\xB1", "\n", "\xE4\xB8\xAD", "xyz ", "\xF0\x9F\x98\x80" };
    std::string out;
    for (size_t i = 0; out.size() < len; ++i) {
        out += pieces[i % std::size(pieces)];
    }
    return out;
}

TEST(RopeBuilder, PiecesMakeTheRopeOfTheirConcatenation) {
    struct Case {
        size_t len;
        size_t piece; // bytes per push; cuts characters in two wherever they fall
    };
    const Case cases[] = {
        { 0, 1 },       { 5, 1 },      { 1023, 7 },    { 1024, 1024 }, { 1025, 3 },
        { 2048, 2048 }, { 2049, 100 }, { 3000, 2999 }, { 10'000, 13 }, { 100'000, 4097 },
    };
    for (const Case& c : cases) {
        std::string text = mixed_text(c.len);
        RopeBuilder builder;
        for (size_t at = 0; at < text.size(); at += c.piece) {
            builder.push(std::string_view(text).substr(at, c.piece));
        }
        EXPECT_EQ(builder.len(), text.size());
        Rope rope = builder.finish();
        Rope reference(text);
        SCOPED_TRACE(testing::Message() << "len " << c.len << " piece " << c.piece);
        EXPECT_EQ(rope.to_string(), text);
        EXPECT_EQ(rope.summary(), reference.summary());
        size_t chunks = 0;
        for (std::string_view chunk : rope.chunks()) {
            ++chunks;
            ASSERT_FALSE(chunk.empty());
            EXPECT_LE(chunk.size(), chunk_capacity);
            EXPECT_FALSE(base::utf8::is_continuation(chunk.front())) << "chunk " << chunks;
            EXPECT_TRUE(base::utf8::is_valid(chunk)) << "chunk " << chunks;
            // A short text may have too few bytes to reach the minimum fill, so the lower bound is
            // asked only from one chunk's worth up.
            if (text.size() >= chunk_capacity) {
                EXPECT_GE(chunk.size(), chunk_min_fill) << "chunk " << chunks;
            }
        }
        // Seeks through the built tree agree with a rope made from the string.
        for (size_t offset : { size_t { 0 }, text.size() / 3, text.size() / 2, text.size() }) {
            EXPECT_EQ(rope.offset_to_point(offset), reference.offset_to_point(offset));
            EXPECT_EQ(rope.offset_to_offset_utf16(offset), reference.offset_to_offset_utf16(offset));
        }
    }
}

TEST(RopeBuilder, FinishingEmptiesTheBuilderForTheNextRope) {
    RopeBuilder builder;
    builder.push(mixed_text(5000));
    (void)builder.finish();
    EXPECT_EQ(builder.len(), 0u);
    builder.push("second");
    EXPECT_EQ(builder.finish().to_string(), "second");
    // Nothing was pushed since the last finish(), so this rope is empty and not a repeat of
    // "second".
    EXPECT_TRUE(builder.finish().is_empty());
}

} // namespace
} // namespace rope
