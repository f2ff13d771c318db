/*
 * Compares ForwardReader's reads with a plain std::string that took the same edits as the rope.
 * Fixed random seeds build both sides and pick the reads, so a failure repeats exactly. The tests
 * read forwards with hints given ahead, jump about in random order, walk the text piece by piece,
 * and read from an empty rope. Offsets also run past the end, where the reader has to return the
 * shorter text or nothing.
 */
#include "rope/forward_reader.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rope/rope.h"

namespace rope {

namespace {

// A text of several tree levels whose chunks differ in size: a long load, then edits that
// split and merge chunks, with multi-byte characters so reads cut them.
struct EditedText {
    std::string text;
    Rope rope;

    EditedText() {
        for (size_t i = 0; text.size() < 300'000; ++i) {
            text += "line " + std::to_string(i) + " héllo wörld ✓\n";
        }
        rope = Rope(text);
        std::mt19937 random(7);
        for (int edit = 0; edit < 200; ++edit) {
            size_t at = random() % text.size();
            // Step back to the start of the character: std::string inserts at the exact byte, so
            // an offset at the second byte of é would cut that character in two.
            while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
                --at;
            }
            std::string inserted(random() % 40 + 1, static_cast<char>('a' + edit % 26));
            text.insert(at, inserted);
            rope.insert(at, inserted);
        }
    }

    // Cuts an end past the text to the text's size. A start at or beyond the end gives an empty
    // string, where substr would throw for a start past the size.
    std::string expected(size_t start, size_t end) const {
        end = std::min(end, text.size());
        return start >= end ? std::string() : text.substr(start, end - start);
    }
};

TEST(ForwardReaderTest, ReadsMatchTheTextAtAscendingOffsets) {
    EditedText t;
    ASSERT_EQ(t.rope, t.text);
    ASSERT_GT(t.rope.tree().height(), 1U);
    std::mt19937 random(11);
    std::vector<size_t> offsets;
    for (int i = 0; i < 2000; ++i) {
        offsets.push_back(random() % (t.text.size() + 10));
    }
    std::sort(offsets.begin(), offsets.end());
    ForwardReader reader(t.rope);
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (i + ForwardReader::read_ahead < offsets.size()) {
            reader.prefetch(offsets[i + ForwardReader::read_ahead]);
        }
        size_t start = offsets[i];
        // Lengths from within a chunk to several chunks.
        size_t len = std::vector<size_t> { 0, 1, 8, 64, 256, 3000 }[i % 6];
        EXPECT_EQ(reader.bytes(start, start + len), t.expected(start, start + len)) << start << "+" << len;
    }
}

TEST(ForwardReaderTest, ReadsMatchTheTextInAnyOrder) {
    EditedText t;
    std::mt19937 random(13);
    ForwardReader reader(t.rope);
    for (int i = 0; i < 3000; ++i) {
        size_t start = random() % (t.text.size() + 10);
        size_t len = random() % 2500;
        // A hint for an unrelated place must not change what the next read returns.
        reader.prefetch(random() % (t.text.size() + 10));
        EXPECT_EQ(reader.bytes(start, start + len), t.expected(start, start + len)) << start << "+" << len;
    }
    // The very ends, after reads elsewhere.
    EXPECT_EQ(reader.bytes(0, 5), t.expected(0, 5));
    EXPECT_EQ(reader.bytes(t.text.size() - 5, t.text.size() + 5),
              t.expected(t.text.size() - 5, t.text.size()));
    EXPECT_EQ(reader.bytes(t.text.size(), t.text.size() + 5), "");
    EXPECT_EQ(reader.bytes(10, 4), "");
}

TEST(ForwardReaderTest, PiecesStopAtChunkEndsAndJoinIntoTheText) {
    EditedText t;
    ForwardReader reader(t.rope);
    std::string joined;
    size_t pieces = 0;
    for (size_t at = 0; at < t.text.size(); ++pieces) {
        std::string_view piece = reader.piece(at, t.text.size());
        // An empty piece would leave `at` where it is and loop forever, so this stops the test.
        ASSERT_FALSE(piece.empty());
        ASSERT_LE(piece.size(), chunk_capacity);
        joined.append(piece);
        at += piece.size();
    }
    EXPECT_EQ(joined, t.text);
    // No piece is larger than a chunk, so covering the text takes at least this many, and one more
    // for a remainder.
    EXPECT_GT(pieces, t.text.size() / chunk_capacity);
    // A piece never runs past the end asked for.
    EXPECT_EQ(reader.piece(100, 103), t.expected(100, 103));
}

TEST(ForwardReaderTest, EmptyRopeReadsNothing) {
    Rope empty;
    ForwardReader reader(empty);
    reader.prefetch(0);
    EXPECT_EQ(reader.bytes(0, 10), "");
    EXPECT_EQ(reader.piece(0, 10), "");
}

} // namespace

} // namespace rope
