/*
 * Drives a Rope and a std::string side by side and compares them as they change. Reference answers
 * queries from simple tables that it rebuilds from scratch, RandomEdits makes the edits and picks
 * the samples, and run() ties them together from a fixed seed. In a step the edit goes to both
 * sides first, then the point queries run, then on some steps whole reads and chunk checks. Copies
 * of the rope are kept along the way and compared at the end, to show that later edits leave them
 * alone.
 */
#include "rope/rope.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"

// Random edits against a std::string, with every query checked against a plain scan of the
// string after each step.

namespace rope {

namespace utf8 = base::utf8;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int work_scale = 1;
#else
// Without AddressSanitizer, which slows memory access, the runs take three times the steps.
constexpr int work_scale = 3;
#endif

// False at i == s.size(), so the end of the text counts as a boundary and the loop in clip() stops
// there.
bool is_continuation(const std::string& s, size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// The plain-scan answers, from tables rebuilt after every edit.
struct Reference {
    std::string text;
    std::vector<size_t> starts;       // offset of each row
    std::vector<size_t> chars_before; // per offset: characters that start before it
    std::vector<size_t> units_before; // per offset: UTF-16 units of those characters

    // Must run after each change to `text`. The offset tables have size + 1 entries so that the
    // end can be looked up too. For "a" and a four-byte emoji, chars_before is 0 1 2 2 2 2 and
    // units_before is 0 1 3 3 3 3: a character counts from the offset after its first byte.
    void index() {
        starts = { 0 };
        chars_before.assign(text.size() + 1, 0);
        units_before.assign(text.size() + 1, 0);
        for (size_t i = 0; i < text.size(); ++i) {
            bool lead = !is_continuation(text, i);
            chars_before[i + 1] = chars_before[i] + (lead ? 1 : 0);
            units_before[i + 1] =
                units_before[i] + (lead ? (static_cast<unsigned char>(text[i]) >= 0xF0 ? 2 : 1) : 0);
            if (text[i] == '\n') {
                starts.push_back(i + 1);
            }
        }
    }
    size_t clip(size_t offset, Bias bias) const {
        offset = std::min(offset, text.size());
        // Adding -1 to a size_t wraps round to subtract one. Leftwards the loop ends at a lead
        // byte, as valid UTF-8 never begins with a continuation byte; rightwards it ends at the
        // text's end at the latest.
        while (is_continuation(text, offset)) {
            offset += bias == Bias::Left ? -1 : 1;
        }
        return offset;
    }
    Point point(size_t offset) const {
        offset = clip(offset, Bias::Left);
        // The row is the last start at or before the offset: for "ab\ncd" starts is 0 3, and
        // offset 3 gives row 1, column 0.
        size_t row =
            static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
        return { static_cast<uint32_t>(row), static_cast<uint32_t>(offset - starts[row]) };
    }
    size_t line_end(size_t row) const {
        if (row >= starts.size()) {
            return text.size();
        }
        // The end leaves out the line feed but keeps a \r before it.
        return row + 1 < starts.size() ? starts[row + 1] - 1 : text.size();
    }
    size_t offset_of(Point p) const {
        if (p.row >= starts.size()) {
            return text.size();
        }
        return clip(std::min(starts[p.row] + p.column, line_end(p.row)), Bias::Left);
    }
    size_t utf16(size_t offset) const { return units_before[clip(offset, Bias::Left)]; }
    size_t from_utf16(size_t u) const {
        // Finds the last offset with at most u units before it. For "a", a four-byte emoji and "b"
        // the table is 0 1 3 3 3 3 4: u = 2, between the surrogates, gives offset 1, and u = 3
        // gives 5, just past the emoji.
        auto it = std::upper_bound(units_before.begin(), units_before.end(), u);
        return static_cast<size_t>(it - units_before.begin()) - 1;
    }
    size_t char_index(size_t offset) const { return chars_before[std::min(offset, text.size())]; }
    size_t from_char_index(size_t index) const {
        if (index >= chars_before.back()) {
            return text.size();
        }
        // The first entry of index + 1 stands one byte after the lead byte of the wanted
        // character, so one less is its start.
        auto it = std::lower_bound(chars_before.begin(), chars_before.end(), index + 1);
        return static_cast<size_t>(it - chars_before.begin()) - 1;
    }
    Range snap(Range range) const {
        size_t start = std::min({ range.start, range.end, text.size() });
        size_t end = std::min(std::max(range.start, range.end), text.size());
        // An empty range moves left as one, so an insertion never deletes the character it falls
        // in; a range with length grows outwards to whole characters.
        if (start == end) {
            start = end = clip(start, Bias::Left);
            return { start, end };
        }
        return { clip(start, Bias::Left), clip(end, Bias::Right) };
    }
    void replace(Range range, const std::string& with) {
        range = snap(range);
        text.replace(range.start, range.end - range.start, with);
        index();
    }
};

// Needs whole characters in s, since each step removes the length that the first byte announces.
std::u32string decode_all(std::string_view s) {
    std::u32string out;
    while (!s.empty()) {
        out += utf8::decode(s);
        s.remove_prefix(utf8::char_len(s.front()));
    }
    return out;
}

class RandomEdits {
public:
    explicit RandomEdits(uint32_t seed) : m_rng(seed) {}

    std::string random_text(size_t pieces) {
        // Valid UTF-8 throughout, so the rope has no invalid bytes to replace and the two texts
        // stay equal.
        static const std::string alphabet[] = {
            "a",
            "Z",
            "0",
            " ",
            "word",
            "\n",
            "\r\n",
            "\r",
            "\xC3\xB1",
            "\xE2\x82\xAC",
            "\xF0\x9F\x98\x80",
            "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", // a thumbs-up with a skin tone: two surrogate pairs
        };
        std::string out;
        for (size_t i = 0; i < pieces; ++i) {
            out += alphabet[m_rng() % std::size(alphabet)];
        }
        return out;
    }

    size_t below(size_t n) { return n == 0 ? 0 : m_rng() % n; }

    // Both sides get the same raw range, which may be reversed or run past the end, so each does
    // its own ordering and snapping. Out of 20 kinds, 8 type, 6 delete, 2 replace backwards, 2
    // paste and 2 cut.
    void edit(Rope& rope, Reference& reference, size_t target_len) {
        size_t len = reference.text.size();
        size_t start = below(len + 3);
        size_t kind = below(20);
        Range range;
        std::string text;
        if (kind < 8) { // typing
            range = { start, start };
            text = random_text(1);
        } else if (kind < 14) { // deleting a little
            range = { start, start + 1 + below(6) };
        } else if (kind < 16) { // selecting backwards and typing over
            range = { start + below(40), start };
            text = random_text(1 + below(3));
        } else if (kind < 18) { // a paste
            range = { start, start + below(20) };
            text = random_text(1 + below(400));
        } else { // cutting a large range, more often when the text is long
            // Past target_len a cut takes a third of the text, which holds back the growth from
            // pastes.
            size_t span = len > target_len ? len / 3 : below(1000);
            range = { start, start + span };
        }
        rope.replace(range, text);
        reference.replace(range, text);
    }

    // A failed ASSERT returns only from this function, so run() wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. Samples reach a little past the end, to test
    // clamping.
    void check_queries(const Rope& rope, const Reference& ref, int samples) {
        const std::string& text = ref.text;
        ASSERT_EQ(rope.len(), text.size());
        const auto& starts = ref.starts;
        ASSERT_EQ(rope.max_point(), ref.point(text.size()));
        ASSERT_EQ(rope.len_utf16(), ref.utf16(text.size()));
        ASSERT_EQ(rope.char_count(), ref.char_index(text.size()));
        for (int i = 0; i < samples; ++i) {
            size_t offset = below(text.size() + 3);
            ASSERT_EQ(rope.clip_offset(offset, Bias::Left), ref.clip(offset, Bias::Left)) << offset;
            ASSERT_EQ(rope.clip_offset(offset, Bias::Right), ref.clip(offset, Bias::Right)) << offset;
            ASSERT_EQ(rope.is_char_boundary(offset), offset <= text.size() && !is_continuation(text, offset));
            Point point = rope.offset_to_point(offset);
            ASSERT_EQ(point, ref.point(offset)) << offset;
            // For an offset inside a character, the way back gives the character's start and not
            // the raw offset.
            ASSERT_EQ(rope.point_to_offset(point), ref.clip(offset, Bias::Left));
            Point any { static_cast<uint32_t>(below(starts.size() + 2)), static_cast<uint32_t>(below(40)) };
            ASSERT_EQ(rope.point_to_offset(any), ref.offset_of(any)) << any.row << "," << any.column;
            size_t u = rope.offset_to_offset_utf16(offset);
            ASSERT_EQ(u, ref.utf16(offset)) << offset;
            ASSERT_EQ(rope.offset_utf16_to_offset(u), ref.clip(offset, Bias::Left));
            size_t any_u = below(rope.len_utf16() + 3);
            ASSERT_EQ(rope.offset_utf16_to_offset(any_u), ref.from_utf16(any_u)) << any_u;
            size_t c = rope.offset_to_char_index(offset);
            ASSERT_EQ(c, ref.char_index(offset)) << offset;
            size_t any_c = below(rope.char_count() + 3);
            ASSERT_EQ(rope.char_index_to_offset(any_c), ref.from_char_index(any_c)) << any_c;
            size_t row = below(starts.size() + 2);
            size_t line_start = row < starts.size() ? starts[row] : text.size();
            ASSERT_EQ(rope.line_start(row), line_start) << row;
            ASSERT_EQ(rope.line_end_offset(row), ref.line_end(row)) << row;
            ASSERT_EQ(rope.line_len(row), ref.line_end(row) - line_start) << row;
        }
    }

    void check_reads(const Rope& rope, const Reference& ref) {
        const std::string& text = ref.text;
        size_t a = below(text.size() + 2), b = below(text.size() + 2);
        Range range { std::min(a, b), std::max(a, b) };
        // Unlike an edit, a read of an empty range inside a character widens to that whole
        // character.
        Range whole { ref.clip(range.start, Bias::Left), ref.clip(range.end, Bias::Right) };
        std::string expected = text.substr(std::min(whole.start, text.size()), whole.len());
        ASSERT_EQ(rope.to_string(range), expected);
        Rope slice = rope.slice(range);
        ASSERT_EQ(slice, expected);
        ASSERT_EQ(slice.summary(), TextSummary::of(expected));

        // chunks_in_range takes bytes as given and may cut characters, so the range is clamped but
        // not snapped.
        Range bytes { std::min(range.start, text.size()), std::min(range.end, text.size()) };
        std::string forward;
        for (std::string_view piece : rope.chunks_in_range(bytes)) {
            ASSERT_FALSE(piece.empty());
            forward += piece;
        }
        ASSERT_EQ(forward, text.substr(bytes.start, bytes.len()));
        std::string backward;
        for (std::string_view piece : rope.reversed_chunks_in_range(bytes)) {
            backward.insert(0, piece);
        }
        ASSERT_EQ(backward, forward);

        size_t at = ref.clip(range.start, Bias::Left);
        // Up to 40 bytes either side, cut on character boundaries.
        size_t ahead = ref.clip(at + 40, Bias::Left);
        size_t behind = ref.clip(at >= 40 ? at - 40 : 0, Bias::Right);
        // Snapping loses at most 3 of the 40 bytes, and 37 bytes hold more than the 8 characters
        // compared, even at 4 bytes each.
        std::u32string after = decode_all(std::string_view(text).substr(at, ahead - at));
        std::u32string before = decode_all(std::string_view(text).substr(behind, at - behind));
        std::u32string got;
        for (char32_t c : rope.chars_at(range.start)) {
            got += c;
            if (got.size() == 8) {
                break;
            }
        }
        ASSERT_EQ(got, after.substr(0, 8));
        got.clear();
        for (char32_t c : rope.reversed_chars_at(range.start)) {
            got += c;
            if (got.size() == 8) {
                break;
            }
        }
        // Near the start of the text fewer than 8 characters may come before, hence the min.
        std::u32string expected_back(before.rbegin(),
                                     before.rbegin() + static_cast<long>(std::min<size_t>(8, before.size())));
        ASSERT_EQ(got, expected_back);
    }

    void check_chunks(const Rope& rope) {
        for (std::string_view piece : rope.chunks()) {
            ASSERT_FALSE(piece.empty());
            ASSERT_LE(piece.size(), chunk_capacity);
            ASSERT_FALSE((static_cast<unsigned char>(piece.front()) & 0xC0) == 0x80);
        }
    }

private:
    std::mt19937 m_rng;
};

struct Snapshot {
    Rope rope;
    std::string text;
};

void run(uint32_t seed, std::string initial, int steps, size_t target_len, int samples, int read_every) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    RandomEdits random(seed);
    Rope rope(initial);
    // `initial` may be moved from only now that the rope is built. The tables stay empty until
    // index() fills them.
    Reference reference { std::move(initial) };
    reference.index();
    std::vector<Snapshot> snapshots;
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        random.edit(rope, reference, target_len);
        ASSERT_EQ(rope.summary(), TextSummary::of(reference.text));
        ASSERT_NO_FATAL_FAILURE(random.check_queries(rope, reference, samples));
        if (step % read_every == 0) {
            ASSERT_EQ(rope, reference.text);
            ASSERT_NO_FATAL_FAILURE(random.check_reads(rope, reference));
            ASSERT_NO_FATAL_FAILURE(random.check_chunks(rope));
        }
        if (step % 97 == 0) {
            // Copies from steps 0, 97, 194 and so on, each with the text it had then; the check
            // after the loop fails if a later edit reached into one.
            snapshots.push_back({ rope, reference.text });
        }
    }
    ASSERT_EQ(rope, reference.text);
    for (const auto& snapshot : snapshots) {
        ASSERT_EQ(snapshot.rope, snapshot.text);
    }
}

TEST(RopeRandomTest, SmallTextsMatchAStringAfterEveryEdit) {
    for (uint32_t seed : { 1u, 2u, 3u }) {
        run(seed, "", 1000 * work_scale, 6000, 4, 1);
    }
}

// Large enough for a tree several levels high, where edits cross leaves and nodes split.
TEST(RopeRandomTest, LargeTextsMatchAStringAfterEveryEdit) {
    RandomEdits random(99);
    // The pieces average 29 / 12 bytes, so this starts at about 97,000 bytes, below the target of
    // 200,000.
    std::string initial = random.random_text(40000);
    run(42, std::move(initial), 150 * work_scale, 200000, 2, 8);
}

} // namespace
} // namespace rope
