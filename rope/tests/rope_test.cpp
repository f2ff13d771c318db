/*
 * Pins down the Rope's behaviour with small hand-worked cases, then checks sharing and memory on
 * long texts. The early tests fix how offsets, points, UTF-16 units, character indices and rows
 * map to each other, including positions inside a character or past the end. Later ones check that
 * copies keep their own text while another is edited, also across threads, that ropes compare by
 * text, and that chunks, mapped blocks and memory stay within bounds. Long texts are built from
 * repeated lines, so offsets in them can be worked out by hand.
 */
#include "rope/rope.h"

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rope/chunk_block.h"

namespace rope {
namespace {

const std::string n_tilde = "\xC3\xB1";          // ñ, two bytes
const std::string grinning = "\xF0\x9F\x98\x80"; // 😀, four bytes, a surrogate pair in UTF-16

std::string repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

TEST(RopeTest, ClipsOffsetsToCharacterBoundaries) {
    // Bytes: a at 0, ñ at 1 and 2, b at 3, end at 4. Only 2 lies inside a character; 5 is past the
    // end and is no boundary either.
    Rope rope("a" + n_tilde + "b");
    EXPECT_EQ(rope.clip_offset(2, Bias::Left), 1u);
    EXPECT_EQ(rope.clip_offset(2, Bias::Right), 3u);
    EXPECT_EQ(rope.clip_offset(1, Bias::Right), 1u);
    EXPECT_EQ(rope.clip_offset(10, Bias::Left), 4u);
    EXPECT_FALSE(rope.is_char_boundary(2));
    EXPECT_TRUE(rope.is_char_boundary(3));
    EXPECT_TRUE(rope.is_char_boundary(4));
    EXPECT_FALSE(rope.is_char_boundary(5));
}

TEST(RopeTest, OnlyLineFeedsEndRows) {
    struct Case {
        std::string text;
        size_t offset;
        Point point;
    };
    // A \r is an ordinary column: in "ab\r\ncd" offset 3 is still row 0, column 3, and row 1
    // begins after the feed, at 4.
    const Case cases[] = {
        { "ab\ncd", 3, { 1, 0 } },   { "ab\ncd", 5, { 1, 2 } },
        { "ab\r\ncd", 3, { 0, 3 } }, { "ab\r\ncd", 4, { 1, 0 } },
        { "ab\n", 3, { 1, 0 } },     { "a" + n_tilde + "\nb", 2, { 0, 1 } }, // inside ñ: its start
        { "ab", 99, { 0, 2 } },
    };
    for (const auto& c : cases) {
        Rope rope(c.text);
        EXPECT_EQ(rope.offset_to_point(c.offset), c.point) << c.text << " @" << c.offset;
    }
}

TEST(RopeTest, LineStartsEndsAndLengths) {
    Rope rope("ab\ncd");
    EXPECT_EQ(rope.line_end_offset(0), 2u);
    EXPECT_EQ(rope.line_end_offset(1), 5u);
    EXPECT_EQ(rope.line_end_offset(5), 5u);
    EXPECT_EQ(rope.line_start(1), 3u);
    // A row past the last one starts and ends at the text's end, so its length is 0.
    EXPECT_EQ(rope.line_start(2), 5u);
    EXPECT_EQ(rope.line_len(1), 2u);
    EXPECT_EQ(rope.line_len(2), 0u);
    EXPECT_EQ(rope.to_string({ rope.line_start(1), rope.line_end_offset(1) }), "cd");

    Rope crlf("ab\r\ncd");
    EXPECT_EQ(crlf.line_end_offset(0), 3u);
    EXPECT_EQ(crlf.line_count(), 2u);

    Rope trailing("ab\n");
    // A feed at the very end opens one more, empty row.
    EXPECT_EQ(trailing.line_count(), 2u);
    EXPECT_EQ(trailing.line_start(1), 3u);
    EXPECT_EQ(trailing.line_len(1), 0u);
}

TEST(RopeTest, PointsPastARowsEndClampToIt) {
    // Rows begin at 0, 3 and 7, and the text ends at 8. Column 99 stops at row 0's feed, at 2, and
    // does not run into the next row.
    Rope rope("ab\ncde\nf");
    EXPECT_EQ(rope.point_to_offset({ 0, 99 }), 2u);
    EXPECT_EQ(rope.point_to_offset({ 1, 2 }), 5u);
    EXPECT_EQ(rope.point_to_offset({ 2, 1 }), 8u);
    EXPECT_EQ(rope.point_to_offset({ 7, 0 }), 8u);
    Rope wide("a" + n_tilde);
    EXPECT_EQ(wide.point_to_offset({ 0, 2 }), 1u); // inside ñ: its start
}

TEST(RopeTest, Utf16OffsetsCountSurrogatePairs) {
    // Bytes: a at 0, the emoji at 1 to 4, b at 5, end at 6. Units: 1 + 2 + 1 = 4.
    Rope rope("a" + grinning + "b");
    EXPECT_EQ(rope.len_utf16(), 4u);
    EXPECT_EQ(rope.offset_to_offset_utf16(5), 3u);
    EXPECT_EQ(rope.offset_to_offset_utf16(3), 1u); // inside the emoji: its start
    EXPECT_EQ(rope.offset_utf16_to_offset(1), 1u);
    EXPECT_EQ(rope.offset_utf16_to_offset(2), 1u); // between the surrogates: the emoji's start
    EXPECT_EQ(rope.offset_utf16_to_offset(3), 5u);
    EXPECT_EQ(rope.offset_utf16_to_offset(9), 6u);
}

TEST(RopeTest, CharacterIndicesCountWholeCharacters) {
    Rope ascii("abc");
    EXPECT_EQ(ascii.char_index_to_offset(100), 3u);
    Rope rope("a" + n_tilde + "b");
    // The index counts characters that start before the offset, so index 2 maps back to offset 3,
    // the start of b, and not to 2.
    EXPECT_EQ(rope.offset_to_char_index(2), 2u); // an offset inside ñ counts it
    EXPECT_EQ(rope.offset_to_char_index(3), 2u);
    EXPECT_EQ(rope.char_index_to_offset(2), 3u);
    EXPECT_EQ(rope.char_count(), 3u);
}

TEST(RopeTest, ReplaceSnapsToCharactersAndNeverDeletesOnInsert) {
    struct Case {
        Range range;
        std::string text;
        std::string expected;
    };
    // Bytes: a at 0, ñ at 1 and 2, b at 3, end at 4. So { 2, 3 } grows to 1..3, and { 4, 99 } is
    // cut to an insertion at 4.
    const std::string base = "a" + n_tilde + "b";
    const Case cases[] = {
        { { 2, 2 }, "x", "ax" + n_tilde + "b" }, // empty range inside ñ: inserted before it
        { { 2, 3 }, "x", "axb" },                // a range cutting into ñ takes all of it
        { { 1, 2 }, "", "ab" },
        { { 3, 1 }, "y", "ayb" }, // reversed ranges are ordered
        { { 4, 99 }, "!", base + "!" },
        { { 0, 4 }, "", "" },
        { { 1, 1 }, "\xFF", "a\xEF\xBF\xBD" + n_tilde + "b" }, // invalid UTF-8 becomes U+FFFD
    };
    for (const auto& c : cases) {
        Rope rope(base);
        rope.replace(c.range, c.text);
        EXPECT_EQ(rope.to_string(), c.expected) << c.range.start << ".." << c.range.end;
    }
}

TEST(RopeTest, CopiesAreIndependent) {
    std::string text = repeat("line of text " + n_tilde + "\n", 2000);
    Rope original(text);
    Rope copy = original;
    EXPECT_EQ(copy, original);
    copy.insert(5000, "inserted");
    copy.remove({ 100, 200 });
    copy.replace({ 10, 20000 }, repeat("x", 3000));
    EXPECT_EQ(original, text);
    EXPECT_NE(copy, original);

    Rope again = original;
    original.insert(0, "front");
    EXPECT_EQ(again, text);
    EXPECT_EQ(original, "front" + text);
}

// Snapshots go to background work (highlighting, search) while the field keeps changing.
TEST(RopeTest, CopiesCanBeReadOnAnotherThreadWhileTheOriginalChanges) {
    std::string text = repeat("snapshot " + n_tilde + "\n", 3000);
    Rope original(text);
    std::vector<Rope> snapshots;
    for (int i = 0; i < 4; ++i) {
        // Each copy is taken before the next edit, so snapshots[0] holds the untouched text and
        // snapshots[3] has three edits in it.
        snapshots.push_back(original);
        original.insert(static_cast<size_t>(i) * 7000, "edit");
    }
    // Captured by value, so the thread reads its own Rope objects, made before the edits below
    // begin.
    std::thread reader([snapshots] {
        for (const auto& snapshot : snapshots) {
            std::string read;
            for (std::string_view piece : snapshot.chunks()) {
                read += piece;
            }
            EXPECT_EQ(read.size(), snapshot.len());
            // The edits made before the snapshots add and remove no feed, so the last row is 3000
            // in each.
            EXPECT_EQ(snapshot.offset_to_point(snapshot.len()).row, 3000u);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        original.insert((static_cast<size_t>(i) * 7919) % original.len(), "x");
        if (i % 100 == 0) {
            // A copy made and dropped while the reader may be running, with the original edited
            // while that copy exists.
            Rope copy = original;
            original.remove({ 0, 3 });
        }
    }
    // Must come before the test ends: destroying a std::thread that is still joinable ends the
    // program.
    reader.join();
    EXPECT_EQ(snapshots[0], text);
}

TEST(RopeTest, SlicesAsRopesAndStrings) {
    std::string text = repeat("ab" + grinning + "\n", 500);
    Rope rope(text);
    // Each line is 7 bytes with the emoji at 2 to 5. { 3, 9 } starts inside one and widens to
    // 2..9; { 100, 1900 } ends inside one and widens to 100..1903.
    for (Range range : { Range { 0, 0 }, Range { 3, 9 }, Range { 100, 1900 }, Range { 7, 3000 } }) {
        Rope slice = rope.slice(range);
        size_t start = rope.clip_offset(range.start, Bias::Left);
        size_t end = rope.clip_offset(range.end, Bias::Right);
        EXPECT_EQ(slice, text.substr(start, end - start));
        EXPECT_EQ(rope.to_string(range), text.substr(start, end - start));
        EXPECT_EQ(slice.summary(), TextSummary::of(text.substr(start, end - start)));
    }
}

TEST(RopeTest, RopesCompareByTextWhateverTheirChunks) {
    std::string text = repeat("0123456789", 300);
    Rope built(text);
    Rope typed;
    for (char c : text) {
        typed.push(std::string(1, c));
    }
    Rope pasted;
    pasted.push(text.substr(0, 1234));
    pasted.append(Rope(text.substr(1234)));
    EXPECT_EQ(built, typed);
    EXPECT_EQ(built, pasted);
    EXPECT_EQ(typed, text);
    // The length stays the same and only the last byte changes, so a comparison has to reach the
    // very end to see it.
    typed.replace({ 2999, 3000 }, "x");
    EXPECT_NE(built, typed);
    EXPECT_NE(built, text.substr(1));
}

TEST(RopeTest, IteratesChunksAndCharactersBothWays) {
    std::string text = repeat("a" + n_tilde + grinning + "\r\n", 300);
    Rope rope(text);
    // Each line is 9 bytes, so 5 falls inside an emoji and 2000 inside an ñ: chunk ranges are cut
    // as given, to 1995 bytes.
    Range range { 5, 2000 };
    std::string forward;
    for (std::string_view piece : rope.chunks_in_range(range)) {
        forward += piece;
    }
    EXPECT_EQ(forward, text.substr(5, 1995));
    std::vector<std::string_view> pieces;
    for (std::string_view piece : rope.reversed_chunks_in_range(range)) {
        pieces.push_back(piece);
    }
    std::string backward;
    // Pieces come last first, but each one reads forwards, so joining them in reverse order
    // restores the text.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        backward += *it;
    }
    EXPECT_EQ(backward, forward);

    std::u32string chars;
    for (char32_t c : rope.chars_at(2)) { // inside ñ: starts with it
        chars += c;
        if (chars.size() == 5) {
            break;
        }
    }
    EXPECT_EQ(chars, (std::u32string { U'\u00F1', U'\U0001F600', U'\r', U'\n', U'a' }));
    std::u32string reversed;
    for (char32_t c : rope.reversed_chars_at(7)) { // the emoji ends at 7
        reversed += c;
    }
    EXPECT_EQ(reversed, (std::u32string { U'\U0001F600', U'\u00F1', U'a' }));
    EXPECT_FALSE(rope.chars_at(rope.len()).next());
    EXPECT_FALSE(rope.reversed_chars_at(0).next());
}

TEST(RopeTest, EmptyRopeAnswersEveryQuery) {
    Rope rope;
    EXPECT_EQ(rope.len(), 0u);
    EXPECT_EQ(rope.max_point(), (Point {}));
    EXPECT_EQ(rope.offset_to_point(5), (Point {}));
    EXPECT_EQ(rope.point_to_offset({ 3, 3 }), 0u);
    EXPECT_EQ(rope.offset_utf16_to_offset(3), 0u);
    EXPECT_EQ(rope.line_end_offset(0), 0u);
    EXPECT_TRUE(rope.is_char_boundary(0));
    EXPECT_EQ(rope, "");
    EXPECT_FALSE(rope.chunks().next());
    // With no text, positions clamp to 0: the removal does nothing and the insertion at 4 lands at
    // the start.
    rope.remove({ 0, 10 });
    rope.insert(4, "x");
    EXPECT_EQ(rope, "x");
}

TEST(RopeTest, LargeTextsKeepChunksFullAndSmall) {
    std::string text = repeat("word " + grinning + n_tilde + " ", 100000);
    Rope rope(text);
    EXPECT_EQ(rope, text);
    size_t chunks = 0;
    for (std::string_view piece : rope.chunks()) {
        EXPECT_LE(piece.size(), chunk_capacity);
        EXPECT_FALSE((static_cast<unsigned char>(piece.front()) & 0xC0) == 0x80);
        ++chunks;
    }
    // Filling a chunk without cutting a four-byte character can leave up to 3 bytes unused; the 4
    // allows for that, and the 1 for a last, partly filled chunk.
    EXPECT_LE(chunks, text.size() / (chunk_capacity - 4) + 1);
    EXPECT_LE(rope.memory_usage(), text.size() * 3 / 2);
}

// A long text keeps its chunk bytes in blocks mapped for it. Edits, copies and the original's
// end leave every rope reading its own text; the blocks go with the last chunk in them.
TEST(RopeTest, LongTextsKeepTheirBytesInBlocksUntilTheirLastChunkGoes) {
    size_t before = chunk_block::mapped_bytes();
    Rope small(repeat("short " + n_tilde + "\n", 1000));
    EXPECT_EQ(chunk_block::mapped_bytes(), before);

    const std::string line = "word " + grinning + n_tilde + " line\n";
    // At 17 bytes a line this is 5,100,000 bytes, which must be more than two blocks for the edits
    // below to reach across blocks.
    std::string text = repeat(line, 300000);
    ASSERT_GT(text.size(), 2 * chunk_block::block_size);
    std::string edited = text;
    {
        // Held in an optional so that reset() can end the original while `copy` and `tail` live
        // on; from then on only those two keep its bytes in use.
        std::optional<Rope> original(std::in_place, text);
        size_t mapped = chunk_block::mapped_bytes() - before;
        EXPECT_GE(mapped, text.size());
        EXPECT_LE(mapped, text.size() + text.size() / 50);
        EXPECT_EQ(*original, text);
        EXPECT_LE(original->memory_usage(), text.size() * 11 / 10);

        Rope copy = *original;
        Rope tail = original->slice({ text.size() - 5000, text.size() });
        original.reset();
        // Edits at character boundaries, across blocks.
        size_t at = line.size() * 60000;
        // The insertion shifts the text by 8, so the removal ends 8 bytes before a line start,
        // which is where an ñ begins. It has to be a boundary, because std::string erases exact
        // bytes while the rope snaps to characters.
        size_t end = line.size() * 180000;
        copy.insert(at, "inserted");
        edited.insert(at, "inserted");
        copy.remove({ 5, end });
        edited.erase(5, end - 5);
        copy.append(Rope("end"));
        edited += "end";
        EXPECT_EQ(copy, edited);
        EXPECT_EQ(tail, text.substr(text.size() - 5000));
        // `copy` and `tail` still hold chunks here; the starting level returns only once the scope
        // has ended them.
        EXPECT_GT(chunk_block::mapped_bytes(), before);
    }
    EXPECT_EQ(chunk_block::mapped_bytes(), before);
}

// Whatever the edit history, the tree holds at most half again the text's size: small
// appends fill chunks, and deletions merge what they leave with the neighbours.
TEST(RopeTest, MemoryStaysNearTheTextWhateverTheEdits) {
    struct Case {
        const char* name;
        std::function<Rope()> build;
    };
    const std::string base = repeat("line of text " + n_tilde + "\n", 20000);
    std::vector<Case> cases {
        { "many one-byte appends",
          [] {
              Rope rope;
              for (int i = 0; i < 100000; ++i) {
                  rope.append(Rope(i % 40 == 39 ? "\n" : "a"));
              }
              return rope;
          } },
        { "appends of ropes with small edges",
          [] {
              Rope rope;
              for (int i = 0; i < 2000; ++i) {
                  rope.append(Rope(std::string(5000 + i % 7, 'b')));
                  rope.append(Rope("c"));
              }
              return rope;
          } },
        { "random single-character inserts",
          [&] {
              Rope rope(base);
              uint64_t seed = 7;
              for (int i = 0; i < 50000; ++i) {
                  // A linear congruential generator, whose unsigned overflow wraps by definition.
                  // Offsets come from the high bits, as the lowest ones repeat after short
                  // periods.
                  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                  rope.insert((seed >> 33) % (rope.len() + 1), "x");
              }
              return rope;
          } },
        { "deleting most of the text in small pieces",
          [&] {
              Rope rope(base);
              uint64_t seed = 11;
              // Ends because each pass removes at least one byte: `at` is below the length and the
              // range spans 1 to 40 bytes. The base is 320,000 bytes, so it stops at 16,000 or
              // fewer.
              while (rope.len() > base.size() / 20) {
                  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                  size_t at = (seed >> 33) % rope.len();
                  rope.remove({ at, at + 1 + (seed >> 20) % 40 });
              }
              return rope;
          } },
    };
    for (const Case& c : cases) {
        Rope rope = c.build();
        // An empty rope would say nothing about the ratio below.
        ASSERT_GT(rope.len(), 0u) << c.name;
        EXPECT_LE(double(rope.memory_usage()), 1.5 * double(rope.len())) << c.name;
    }
}

} // namespace
} // namespace rope
