// Word boundaries: word moves agree with ICU's word segmentation (punctuation counts as a word,
// white space does not), and double-click ranges follow the character classes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "velloc/input/text_boundary.h"

namespace velloc::test {
namespace {

// Every UAX #29 boundary of the text, straight from ICU.
std::vector<size_t> icu_boundaries(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    std::vector<size_t> out;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
        out.push_back(static_cast<size_t>(b));
    }
    utext_close(ut);
    return out;
}

bool blank(const std::string& s) {
    return s.find_first_not_of(" \t\n\r") == std::string::npos;
}

// The word ends ICU gives: the end of every segment that is not all white space.
std::vector<size_t> icu_word_ends(const std::string& text) {
    auto cuts = icu_boundaries(text);
    std::vector<size_t> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (!blank(text.substr(cuts[i], cuts[i + 1] - cuts[i]))) {
            out.push_back(cuts[i + 1]);
        }
    }
    return out;
}

std::vector<size_t> icu_word_starts(const std::string& text) {
    auto cuts = icu_boundaries(text);
    std::vector<size_t> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (!blank(text.substr(cuts[i], cuts[i + 1] - cuts[i]))) {
            out.push_back(cuts[i]);
        }
    }
    return out;
}

const std::vector<std::string> word_texts = {
    "can't won’t rock'n'roll",
    "1,234.56 and 3.14 or 10:30",
    "snake_case_name __dunder__ x_1",
    "hello世界 mixed Ελληνικά and Русский text",
    "e.g. U.S.A. end.",
    "tab\tseparated\r\nCRLF lines\n",
    "emoji 👩‍👧 family, flags 🇫🇷🇩🇪!",
    "   leading and trailing   ",
    "a+b=c; (x) [y] {z}",
};

TEST(TextBoundary, WordMovesStopWhereIcuSegmentsWords) {
    for (const auto& text : word_texts) {
        SCOPED_TRACE(text);
        rope::Rope rope(text);
        std::vector<size_t> ends;
        for (size_t at = 0; at < text.size() && !blank(text.substr(at));) {
            at = text_boundary::next_word_end(rope, at);
            ends.push_back(at);
        }
        EXPECT_EQ(ends, icu_word_ends(text));

        std::vector<size_t> starts;
        for (size_t at = text.size(); at > 0 && !blank(text.substr(0, at));) {
            at = text_boundary::previous_word_start(rope, at);
            starts.insert(starts.begin(), at);
        }
        EXPECT_EQ(starts, icu_word_starts(text));
    }
}

TEST(TextBoundary, WordMovesOnNamedCases) {
    struct Case {
        std::string text;
        size_t from;
        size_t next_end;
        size_t previous_start;
    };
    std::vector<Case> cases = {
        { "can't stop", 0, 5, 0 },    // the apostrophe stays inside the word
        { "x 1,234.56 y", 1, 10, 0 }, // a number with separators is one word
        { "foo_bar baz", 0, 7, 0 },   // underscores join
        { "x, y", 1, 2, 0 },          // the comma is a word of its own
        { "Привет мир", 12, 19, 0 },  // Cyrillic: two words
        { "ab  cd", 3, 6, 0 },        // from inside white space
        { "end.", 4, 4, 3 },          // at the end of the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        rope::Rope rope(c.text);
        EXPECT_EQ(text_boundary::next_word_end(rope, c.from), c.next_end);
        EXPECT_EQ(text_boundary::previous_word_start(rope, c.from), c.previous_start);
    }
}

TEST(TextBoundary, WordMovesInALongTextLookOnlyNearTheOffset) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "word, ";
    }
    rope::Rope rope(text);
    EXPECT_EQ(text_boundary::next_word_end(rope, 60000), 60004U);
    EXPECT_EQ(text_boundary::previous_word_start(rope, 60000), 59998U); // the comma
    // A single run longer than the first window still ends where ICU says.
    std::string run(5000, 'a');
    EXPECT_EQ(text_boundary::next_word_end(rope::Rope(run + " b"), 0), 5000U);
    EXPECT_EQ(text_boundary::previous_word_start(rope::Rope("b " + run), run.size() + 2), 2U);
}

std::vector<size_t> grapheme_boundaries(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    std::vector<size_t> out;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
        out.push_back(static_cast<size_t>(b));
    }
    utext_close(ut);
    return out;
}

// Long runs of flags and of Han and Thai: from every caret position, a word move lands where the
// segmentation of the whole text says, however much text stands before or after.
TEST(TextBoundary, WordMovesAgreeWithTheWholeTextWhateverItsLength) {
    auto repeat = [](const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += part;
        }
        return out;
    };
    const std::vector<std::string> texts = {
        "a " + repeat("🇫🇷", 30) + " b",
        "x" + repeat("🇩🇪", 41),
        "go " + repeat("我们今天去公园散步然后回家吃饭", 12) + " end",
        repeat("ภาษาไทยเป็นภาษาที่สวยงาม", 10) + " ok",
        "日本語の文章は" + repeat("とても長いことがあります", 8),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 24));
        rope::Rope rope(text);
        auto cuts = icu_boundaries(text);
        for (size_t p : grapheme_boundaries(text)) {
            size_t next = text.size();
            for (size_t i = 0; i + 1 < cuts.size(); ++i) {
                size_t a = std::max(cuts[i], p);
                if (cuts[i + 1] > p && !blank(text.substr(a, cuts[i + 1] - a))) {
                    next = cuts[i + 1];
                    break;
                }
            }
            size_t previous = 0;
            for (size_t i = cuts.size() - 1; i > 0; --i) {
                size_t b = std::min(cuts[i], p);
                if (cuts[i - 1] < p && !blank(text.substr(cuts[i - 1], b - cuts[i - 1]))) {
                    previous = cuts[i - 1];
                    break;
                }
            }
            EXPECT_EQ(text_boundary::next_word_end(rope, p), next) << "from " << p;
            EXPECT_EQ(text_boundary::previous_word_start(rope, p), previous) << "from " << p;
        }
    }
}

TEST(TextBoundary, DoubleClickRangesFollowTheCharacterClasses) {
    struct Case {
        std::string text;
        size_t offset;
        std::optional<ByteRange> range;
    };
    std::vector<Case> cases = {
        { "foo bar", 1, ByteRange { 0, 3 } },
        { "foo bar", 3, ByteRange { 3, 4 } },
        { "foo  bar", 4, ByteRange { 3, 5 } },      // both spaces
        { "x, y", 1, ByteRange { 1, 2 } },          // just the comma
        { "αβγ δ", 2, ByteRange { 0, 6 } },         // Greek letters make a word too
        { "слово x", 2, ByteRange { 0, 10 } },      // Cyrillic is a word
        { "Ærøskøbing x", 3, ByteRange { 0, 13 } }, // Latin with diacritics
        { "ab\ncd", 2, ByteRange { 2, 3 } },        // the line feed alone
        { "a \n b", 1, ByteRange { 1, 2 } },        // a line break never joins white space
        { "abc", 3, std::nullopt },                 // the end of the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.offset));
        EXPECT_EQ(TextSelector::word_range(rope::Rope(c.text), c.offset), c.range);
    }
    std::string long_word(300, 'w');
    EXPECT_EQ(TextSelector::word_range(rope::Rope(long_word), 150), (ByteRange { 22, 279 }));
}

TEST(TextBoundary, TripleClickRangeIsTheLineWithoutItsBreak) {
    rope::Rope text("one\ntwo words\nthree");
    EXPECT_EQ(TextSelector::line_range(text, 6), (ByteRange { 4, 13 }));
    EXPECT_EQ(TextSelector::line_range(text, 19), (ByteRange { 14, 19 }));
}

} // namespace
} // namespace velloc::test
