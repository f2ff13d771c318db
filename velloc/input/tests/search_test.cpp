// Find and replace: the literal matcher's occurrences and case folding, stepping through
// matches, and the field's search actions and replace operations through its keys and undo.

#include <random>

#include <gtest/gtest.h>

#include "velloc/input/editor/search.h"
#include "velloc/input/tests/field_fixture.h"

namespace velloc::test {
namespace {

// Runs a fresh matcher over the text. The list is returned by value because the matcher that holds
// it ends with this call.
std::vector<ByteRange> matches_of(std::string_view text, std::string_view query, bool ignore_case) {
    SearchMatcher matcher;
    matcher.update(rope::Rope(text));
    matcher.update_query(query, ignore_case);
    return *matcher.matches;
}

// The reference result that the matcher is compared with. Only the bytes A to Z are folded, by
// adding 32, so multi-byte letters keep their case. Both strings are taken by value because they
// are folded in place.
std::vector<ByteRange> plain_scan(std::string text, std::string query, bool ignore_case) {
    if (ignore_case) {
        for (std::string* s : { &text, &query }) {
            for (char& c : *s) {
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            }
        }
    }
    std::vector<ByteRange> out;
    // Stepping by the query's length rules out overlaps: "aa" in "aaaa" is found at 0, then at 2,
    // and the search from 4 ends the loop. An empty query has to be stopped here, since find would
    // report it at 0 and the step of 0 would repeat that forever.
    for (size_t at = text.find(query); !query.empty() && at != std::string::npos;
         at = text.find(query, at + query.size())) {
        out.push_back({ at, at + query.size() });
    }
    return out;
}

TEST(SearchMatcher, LiteralOccurrencesLeftToRightWithoutOverlap) {
    struct Case {
        const char* name;
        std::string text;
        std::string query;
        bool ignore_case;
        std::vector<ByteRange> expected;
    };
    // The text built around this query has 11 more q's than the query itself. After the match at 0
    // only those 11 bytes are left, so no second match fits.
    std::string long_query(1 << 20, 'q');
    // Expected ranges are byte offsets. In the accented case each word takes 5 bytes and the space
    // one, so the second word is 6 to 11; the first differs in its capital, which ASCII folding
    // leaves alone.
    std::vector<Case> cases = {
        { "overlapping occurrences", "aaaa", "aa", true, { { 0, 2 }, { 2, 4 } } },
        { "odd run", "aaaaa", "aa", false, { { 0, 2 }, { 2, 4 } } },
        { "ASCII folding", "ABC aBc abc", "abc", true, { { 0, 3 }, { 4, 7 }, { 8, 11 } } },
        { "folding with an upper-case query", "xabcx", "ABC", true, { { 1, 4 } } },
        { "case kept when asked", "ABC aBc abc", "abc", false, { { 8, 11 } } },
        { "accented letters compare byte for byte",
          "\u00C9t\u00E9 \u00E9t\u00E9",
          "\u00E9t\u00E9",
          true,
          { { 6, 11 } } },
        { "query across multi-byte characters",
          "\u65E5\u672C\u8A9E\u65E5\u672C",
          "\u672C\u8A9E",
          true,
          { { 3, 9 } } },
        { "emoji", "a\U0001F600b\U0001F600", "\U0001F600", true, { { 1, 5 }, { 6, 10 } } },
        { "empty query", "abc", "", true, {} },
        { "query longer than the text", "ab", "abc", true, {} },
        { "punctuation only", "a.b.c", ".", true, { { 1, 2 }, { 3, 4 } } },
        { "a 1 MB query", std::string(10, 'q') + long_query + "q", long_query, true, { { 0, 1 << 20 } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches_of(c.text, c.query, c.ignore_case), c.expected) << c.name;
    }
    // A NUL byte is a byte like any other.
    LiteralFinder nul(std::string_view("\0", 1), true);
    // The explicit lengths keep the NUL bytes in the views; a view built from the bare literal
    // would stop at the first one.
    EXPECT_EQ(nul.find_all(std::string_view("a\0b\0", 4)), (std::vector<ByteRange> { { 1, 2 }, { 3, 4 } }));
}

// The matcher reads the rope through a window of its chunks: matches across chunk and window
// edges are found exactly as a plain scan of the whole text finds them.
TEST(SearchMatcher, MatchesAcrossChunkAndWindowEdgesAreFound) {
    // About 300 KB: several scan windows and hundreds of chunks, with a period that drifts
    // against both.
    std::string text;
    // The word repeats every 7 rounds and the filler every 13, so the text repeats every 91
    // rounds, or 1,677 bytes. That length is odd, so successive copies start at different places
    // within blocks of any power-of-two size.
    for (int i = 0; text.size() < 300'000; ++i) {
        text += i % 7 == 0 ? "Needle\xC3\xA9 " : "hay stack aa ";
        text += std::string(static_cast<size_t>(i % 13), 'a');
    }
    // The last query matches only where no filler follows the accented letter, which is one round
    // in 91; "a" and "aa" match densely. The upper-case query finds nothing when case is kept.
    for (const char* query : { "needle\xC3\xA9", "NEEDLE", "aa", "a", "k aa", "\xC3\xA9 hay" }) {
        for (bool ignore_case : { true, false }) {
            EXPECT_EQ(matches_of(text, query, ignore_case), plain_scan(text, query, ignore_case))
                << query << (ignore_case ? " ignoring case" : "");
        }
    }
    // Because the text repeats every 1,677 bytes, this query first matches at 1,243, long before
    // the place it was cut from. The next match that does not overlap it starts at 101,863.
    std::string long_query = text.substr(70'000, 100'000);
    EXPECT_EQ(matches_of(text, long_query, true), plain_scan(text, long_query, true));
}

// Texts of two letters are full of near misses: places where a query's first and last bytes
// match but its middle does not, occurrences that overlap, queries longer than a scan block.
TEST(SearchMatcher, NearMissesInTwoLetterTextsAreToldApart) {
    // The fixed seed makes every run test the same texts, so a failing round can be repeated.
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        size_t len = rng() % 300;
        for (size_t i = 0; i < len; ++i) {
            text += "abA"[rng() % 3];
        }
        std::string query;
        size_t query_len = 1 + rng() % 24;
        for (size_t i = 0; i < query_len; ++i) {
            query += "abA"[rng() % 3];
        }
        // Half the queries are cut from the text, so that most rounds do match.
        if (round % 2 == 0 && text.size() > query_len) {
            // The strict size check above keeps the modulus from being zero. A text of 10 bytes
            // and a query of 4 give starts 0 to 5.
            query = text.substr(rng() % (text.size() - query_len), query_len);
        }
        for (bool ignore_case : { true, false }) {
            // An assertion that ends the test, so the first mismatch is reported with its text and
            // query and is not buried under hundreds of later ones.
            ASSERT_EQ(matches_of(text, query, ignore_case), plain_scan(text, query, ignore_case))
                << text << " / " << query << (ignore_case ? " ignoring case" : "");
        }
    }
}

TEST(SearchMatcher, StepsWrapAndTheCursorFollowsOffsets) {
    SearchMatcher matcher;
    EXPECT_EQ(matcher.label(), "0/0");
    EXPECT_FALSE(matcher.next());
    EXPECT_FALSE(matcher.next_back());
    EXPECT_FALSE(matcher.peek());

    matcher.update(rope::Rope("ab ab ab"));
    matcher.update_query("ab", true);
    EXPECT_EQ(matcher.label(), "1/3");
    // peek gives the match after the current one and leaves the cursor in place, so the next call
    // returns the same range and only then does the label move to 2/3.
    EXPECT_EQ(matcher.peek(), (ByteRange { 3, 5 }));
    EXPECT_EQ(matcher.next(), (ByteRange { 3, 5 }));
    EXPECT_EQ(matcher.label(), "2/3");
    matcher.set_current_match_index(0);
    EXPECT_EQ(matcher.next_back(), (ByteRange { 6, 8 }));
    EXPECT_EQ(matcher.label(), "3/3");
    EXPECT_EQ(matcher.peek(), (ByteRange { 0, 2 }));
    EXPECT_EQ(matcher.next(), (ByteRange { 0, 2 }));

    struct Case {
        size_t offset;
        size_t current;
    };
    // The matches are 0 to 2, 3 to 5 and 6 to 8. Offset 2, the end of the first, still selects it;
    // 3 and 4 select the second; 100, past them all, stays on the last.
    for (auto [offset, current] :
         std::vector<Case> { { 0, 0 }, { 2, 0 }, { 3, 1 }, { 4, 1 }, { 6, 2 }, { 100, 2 } }) {
        matcher.update_cursor_by_offset(offset);
        EXPECT_EQ(matcher.current, current) << offset;
    }

    // The same text again only clears the kept index; a new text re-matches from the first.
    matcher.set_current_match_index(99);
    // An index past the end is clamped to the last of the three matches.
    EXPECT_EQ(matcher.current, 2u);
    matcher.keep_current = true;
    MatchList before = matcher.matches;
    matcher.update(rope::Rope("ab ab ab"));
    EXPECT_FALSE(matcher.keep_current);
    EXPECT_EQ(matcher.matches, before);
    matcher.update(rope::Rope("ab ab ab ab"));
    EXPECT_EQ(matcher.label(), "1/4");
    // Holders of the old list still see it unchanged.
    EXPECT_EQ(before->size(), 3u);
}

// Configures a field as searchable while the fixture builds it: the state comes in by value and is
// moved through the setter and back out.
auto searchable_area = [](InputBaseState s) { return std::move(s).searchable_field(true); };

TEST(SearchField, ShortcutsOpenThePanelSeededFromTheSelectionOnlyWhenSearchable) {
    FieldFixture plain(TextareaMode {});
    plain.set("one two one", { { 0, 3 } });
    EXPECT_FALSE(plain.keys("cmd-f"));
    EXPECT_FALSE(plain.state().search.panel_open);

    FieldFixture f(TextareaMode {}, searchable_area);
    // A selection cutting into the emoji is snapped to whole characters first.
    f.set("one \U0001F600 two one \U0001F600", { { 0, 3 } });
    EXPECT_TRUE(f.keys("cmd-f"));
    const SearchSession& search = f.state().search;
    EXPECT_TRUE(search.panel_open);
    EXPECT_TRUE(search.active);
    EXPECT_FALSE(search.replace_mode);
    EXPECT_EQ(search.query, "one");
    EXPECT_EQ(search.matcher.label(), "1/2");
    EXPECT_EQ(f.state().search_open_count, 1u);

    // An empty selection keeps the query; replace mode needs an editable field.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx&) { s.set_cursor_to(5); });
    EXPECT_TRUE(f.keys("cmd-shift-f"));
    EXPECT_EQ(f.state().search.query, "one");
    EXPECT_TRUE(f.state().search.replace_mode);
    // The count goes up with each opening shortcut, even though the panel was already open from
    // the first one.
    EXPECT_EQ(f.state().search_open_count, 2u);
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_readonly(true, cx); });
    // Replace mode was on after the previous shortcut, so it must have been switched off by the
    // end of this one, not merely left unset.
    f.keys("cmd-shift-f");
    EXPECT_FALSE(f.state().search.replace_mode);

    // Edits while active keep the matches current.
    f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_readonly(false, cx); });
    f.set("one one one", carets({ 11 }));
    f.type(" one");
    // The text as set holds three matches and the typed word adds the fourth at its end, so 4 is
    // reached only if the matches are computed again after typing.
    EXPECT_EQ(f.state().search.matcher.count(), 4u);
}

// A searchable multi-line field with the caret at 0 and a query that ignores case. The query is
// handed straight to the state, without opening the panel. The two helpers carry results out of
// the update callbacks through locals.
struct Replacing {
    FieldFixture f { TextareaMode {}, searchable_area };
    explicit Replacing(std::string_view text, std::string_view query) {
        f.set(text, carets({ 0 }));
        f.update([&](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) {
            s.search_query_changed(query, true, cx);
        });
    }
    bool replace_current(std::string_view with) {
        bool replaced = false;
        f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            replaced = s.replace_current_search_match(with, w, cx);
        });
        return replaced;
    }
    size_t replace_all(std::string_view with) {
        size_t count = 0;
        f.update([&](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) {
            count = s.replace_all_search_matches(with, w, cx);
        });
        return count;
    }
};

// Each replacement drops one match and makes the following one current. Replacing the first of
// three leaves 1/2 on a2; replacing a3, the last, has nothing after it and goes back to a2 as 1/1.
// With no matches left, both operations report that nothing was done.
TEST(SearchField, ReplaceCurrentMovesOnAndWrapsToTheFirst) {
    Replacing r("a1 a2 a3", "a");
    EXPECT_TRUE(r.replace_current("X"));
    EXPECT_EQ(r.f.text(), "X1 a2 a3");
    EXPECT_EQ(r.f.state().search.matcher.label(), "1/2");
    // With two matches left, one step makes the last one current, which sets up the wrap in the
    // next replacement.
    r.f.update(
        [](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { (void)s.go_to_search_match(true, cx); });
    EXPECT_EQ(r.f.state().search.matcher.label(), "2/2");
    EXPECT_TRUE(r.replace_current("Y"));
    EXPECT_EQ(r.f.text(), "X1 a2 Y3");
    EXPECT_EQ(r.f.state().search.matcher.label(), "1/1");
    EXPECT_TRUE(r.replace_current("Z"));
    EXPECT_EQ(r.f.text(), "X1 Z2 Y3");
    EXPECT_EQ(r.f.state().search.matcher.label(), "0/0");
    EXPECT_FALSE(r.replace_current("W"));
    EXPECT_EQ(r.replace_all("W"), 0u);
}

TEST(SearchField, ReplaceAllIsOneEditAndOneUndoStep) {
    Replacing r("a b a\u00E9 A", "a");
    // Drops the events raised while setting up, so that the count below covers the replacement
    // alone.
    r.f.events.clear();
    // The new text contains the query, so the replacements must work from the matches found
    // beforehand: three, including the capital A. Searching again after each one would keep
    // finding the a just inserted.
    EXPECT_EQ(r.replace_all("ab"), 3u);
    EXPECT_EQ(r.f.text(), "ab b ab\u00E9 ab");
    EXPECT_EQ(r.f.change_events(), 1u);
    // The following re-match sees the occurrences inside the new text.
    EXPECT_EQ(r.f.state().search.matcher.count(), 3u);
    // A single undo has to bring back all three places, including the capital that the replacement
    // overwrote.
    r.f.keys("cmd-z");
    EXPECT_EQ(r.f.text(), "a b a\u00E9 A");
    r.f.keys("cmd-shift-z");
    EXPECT_EQ(r.f.text(), "ab b ab\u00E9 ab");
}

TEST(SearchField, ReplacingRefusesOnReadOnlyFieldsButSetTextDoesNot) {
    Replacing r("x x", "x");
    r.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_readonly(true, cx); });
    EXPECT_FALSE(r.replace_current("y"));
    EXPECT_EQ(r.replace_all("y"), 0u);
    EXPECT_EQ(r.f.text(), "x x");

    // Setting the whole text goes through on a read-only field and leaves it read-only, yet it is
    // still recorded for undo, as the undo below shows once the field is editable again.
    r.f.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.replace_all("new\ntext", w, cx); });
    EXPECT_EQ(r.f.text(), "new\ntext");
    EXPECT_TRUE(r.f.state().read_only);
    EXPECT_EQ(r.f.ranges(), carets({ 0 }));
    r.f.update([](InputBaseState& s, ui::Window&, InputBaseState::Cx& cx) { s.set_readonly(false, cx); });
    r.f.keys("cmd-z");
    EXPECT_EQ(r.f.text(), "x x");

    FieldFixture single(InputMode {});
    single.set("abc", carets({ 0 }));
    single.update(
        [](InputBaseState& s, ui::Window& w, InputBaseState::Cx& cx) { s.replace_all("hello", w, cx); });
    // A single-line field puts the caret after the new text, here at 5, whereas the multi-line
    // field above puts it at 0.
    EXPECT_EQ(single.ranges(), carets({ 5 }));
}

} // namespace
} // namespace velloc::test
