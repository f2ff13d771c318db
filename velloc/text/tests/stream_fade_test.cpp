// Stream fades, range highlights carried over re-parses, highlight stacking and the view style's
// equality: the rules as tables of small documents.

#include <gtest/gtest.h>

#include "velloc/text/format/markdown.h"
#include "velloc/text/inline_flow.h"
#include "velloc/text/range_highlight.h"
#include "velloc/text/stream_fade.h"
#include "velloc/theme.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;

// Each call builds a new document, so the before and after versions share no blocks and have to be
// matched by content or position.
ParsedDocument parse(std::string_view source) {
    NodeContext context;
    auto document = markdown::parse(source, context);
    EXPECT_TRUE(document);
    return *document;
}

// One recorded segment: its byte range within the leaf, and how long after the change it starts to
// fade.
struct Fade {
    ByteRange range;
    std::chrono::milliseconds delay;
};

// Runs a single change through a fresh tracker. The raw strings are announced with note_change
// first, then record compares the parsed documents and creates the segments. Segments of all
// leaves are flattened into one list, so the leaf keys are lost.
std::vector<Fade> appended_fades(std::string before, std::string after, std::chrono::milliseconds stagger) {
    StreamFadeTracker tracker;
    tracker.set_motion(TextViewMotion { Easing::linear(), 280ms, stagger });
    ui::Instant now {};
    tracker.note_change(before, after);
    tracker.record(parse(before), parse(after), now);
    std::vector<Fade> out;
    for (const auto& [key, segments] : tracker.leaves()) {
        for (const FadeSegment& segment : segments) {
            out.push_back({ segment.range,
                            std::chrono::duration_cast<std::chrono::milliseconds>(segment.start - now) });
        }
    }
    return out;
}

TEST(StreamFade, AppendedWordsFadeWithTheirStagger) {
    struct Case {
        std::string before;
        std::string after;
        std::chrono::milliseconds stagger;
        // An empty list does not mean that no fades are expected: it marks the forty-word case,
        // which is checked by its own rule below.
        std::vector<std::pair<ByteRange, int>> fades;
    };
    std::string forty_words;
    for (int i = 0; i < 40; ++i) {
        forty_words += " word";
    }
    // A word's range takes in the space before it: " world" is 5 to 11. Text without spaces is
    // split by character, so nine appended bytes give three steps of three bytes, each 10 ms after
    // the last.
    const Case cases[] = {
        { "Hello", "Hello world", 0ms, { { { 5, 11 }, 0 } } },
        { "Hello",
          "Hello one two three",
          10ms,
          { { { 5, 10 }, 0 }, { { 10, 14 }, 10 }, { { 14, 19 }, 20 } } },
        { "Hi",
          "Hi\xe6\xbc\xa2\xe5\xad\x97\xe6\x96\x87",
          10ms,
          { { { 2, 5 }, 0 }, { { 5, 8 }, 10 }, { { 8, 11 }, 20 } } },
        { "Hello", "Hello" + forty_words, 10ms, {} },
    };
    for (const Case& c : cases) {
        auto fades = appended_fades(c.before, c.after, c.stagger);
        if (c.fades.empty()) {
            // 40 words with a 10 ms stagger would take 390 ms > 280 ms: all start at once.
            ASSERT_EQ(fades.size(), 40u);
            for (const Fade& fade : fades) {
                EXPECT_EQ(fade.delay, 0ms);
            }
            continue;
        }
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(fades.size(), c.fades.size()) << c.after;
        for (size_t i = 0; i < fades.size(); ++i) {
            EXPECT_EQ(fades[i].range.start, c.fades[i].first.start) << c.after << " " << i;
            EXPECT_EQ(fades[i].range.end, c.fades[i].first.end) << c.after << " " << i;
            EXPECT_EQ(fades[i].delay.count(), c.fades[i].second) << c.after << " " << i;
        }
    }
}

TEST(StreamFade, ReplacementsReduceMotionAndFinishedFadesLeaveNothing) {
    // One tracker serves the whole test, so each step starts from what the last one left. Times
    // are offsets from a fixed instant and no real clock is involved.
    StreamFadeTracker tracker;
    tracker.set_motion(TextViewMotion { Easing::linear(), 280ms, 0ms });
    ui::Instant now {};
    tracker.note_change("Hello", "Hello world");
    tracker.record(parse("Hello"), parse("Hello world"), now);
    auto frame = tracker.frame(now, false);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->entries.size(), 1u);
    // The value is the share still faded out: 1 at the start, and 0.5 after 140 of the 280 ms with
    // linear easing.
    EXPECT_FLOAT_EQ(frame->entries[0].second[0].second, 1.0f);
    frame = tracker.frame(now + 140ms, false);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->entries[0].second[0].second, 0.5f, 0.01f);
    // Asking for a frame also cleans up: once 280 ms have passed there is no frame, and the
    // finished leaf is removed from the tracker.
    EXPECT_FALSE(tracker.frame(now + 300ms, false));
    EXPECT_TRUE(tracker.leaves().empty());

    // A replacement drops every fade.
    tracker.note_change("Hello", "Hello world");
    tracker.record(parse("Hello"), parse("Hello world"), now);
    ASSERT_EQ(tracker.leaves().size(), 1u);
    // "Other" does not continue "Hello world", so this is no append, and the fade still pending
    // from the step above goes too.
    tracker.note_change("Hello world", "Other");
    tracker.record(parse("Hello world"), parse("Other"), now);
    EXPECT_TRUE(tracker.leaves().empty());

    tracker.note_change("Other", "Other text");
    tracker.record(parse("Other"), parse("Other text"), now);
    // The flag for reduced motion wins even at the fade's first instant, and it discards the
    // pending segments instead of just hiding them.
    EXPECT_FALSE(tracker.frame(now, true));
    EXPECT_TRUE(tracker.leaves().empty());
}

TEST(InlineHighlights, CombineStacksOverlapsAndFadesCompound) {
    InlineHighlight a;
    a.style.font_weight = 700;
    InlineHighlight b;
    b.style.color = ui::hsla(0, 1, 0.5f, 1);
    auto combined =
        inline_text::combine_highlights({ { { 0, 10 }, a }, { { 3, 3 }, b } }, { { { 5, 15 }, b } });
    // The empty range at 3 adds no cut. The ends 0, 5, 10 and 15 give three pieces: weight alone,
    // weight with colour, colour alone.
    ASSERT_EQ(combined.size(), 3u);
    EXPECT_EQ(combined[0].first.end, 5u);
    EXPECT_FALSE(combined[0].second.style.color);
    EXPECT_EQ(combined[1].first.start, 5u);
    EXPECT_EQ(combined[1].second.style.font_weight, 700);
    EXPECT_EQ(combined[1].second.style.color, b.style.color);
    EXPECT_FALSE(combined[2].second.style.font_weight);

    InlineHighlight background;
    background.style.background_color = ui::hsla(0, 0, 0, 1);
    auto faded = inline_text::fade_highlights({ { { 0, 10 }, background } },
                                              { { { 0, 5 }, 0.5f }, { { 0, 5 }, 0.5f } });
    ASSERT_EQ(faded.size(), 2u);
    // Overlapping fades multiply what remains visible: 0.5 × 0.5 = 0.25, so the fade is 0.75 and
    // not 1. The background's alpha is scaled by the same 0.25.
    EXPECT_FLOAT_EQ(*faded[0].second.style.fade_out, 0.75f);
    EXPECT_FLOAT_EQ(faded[0].second.style.background_color->a, 0.25f);
    // The part outside the fades carries no fade value at all, rather than a zero.
    EXPECT_FALSE(faded[1].second.style.fade_out);
    EXPECT_FLOAT_EQ(faded[1].second.style.background_color->a, 1.0f);
}

TEST(RangeHighlights, KeysAreKeptShiftedOrDroppedAcrossReparses) {
    struct Case {
        std::string before;
        std::string after;
        bool append;
        // The first number is the byte where the leaf's block starts in the source: in
        // "Alpha\n\nBeta\n\nGamma", Beta is at 7 and Gamma at 13. The range below counts from the
        // start of the leaf's own text.
        TextLeafKey key;
        ByteRange range;
        // No value means that the highlight must vanish entirely.
        std::optional<std::pair<TextLeafKey, ByteRange>> kept;
    };
    const ui::Hsla yellow = ui::hsla(0.15f, 1, 0.5f, 1);
    // Growing Beta by two bytes moves Gamma from 13 to 15, while an edit of equal length leaves it
    // at 13. In a changed leaf a range is cut to the common prefix: "Beta" keeps 4 bytes of a
    // range of 6, and "Twelve c" keeps 8, so a range that starts at 8 has nothing left.
    const Case cases[] = {
        // Appending after the last paragraph keeps earlier ones whole.
        { "First para\n\nSecond",
          "First para\n\nSecond more",
          true,
          { 0, 0 },
          { 0, 10 },
          { { { 0, 0 }, { 0, 10 } } } },
        // In the growing paragraph only the unchanged prefix stays.
        { "First\n\nSecond part",
          "First\n\nSecond pxrt",
          true,
          { 7, 0 },
          { 0, 11 },
          { { { 7, 0 }, { 0, 8 } } } },
        // A middle edit shifts later leaves and drops the changed one.
        { "Alpha\n\nBeta\n\nGamma",
          "Alpha\n\nBetaXX\n\nGamma",
          false,
          { 13, 0 },
          { 0, 5 },
          { { { 15, 0 }, { 0, 5 } } } },
        { "Alpha\n\nBeta\n\nGamma",
          "Alpha\n\nBetaXX\n\nGamma",
          false,
          { 7, 0 },
          { 0, 6 },
          { { { 7, 0 }, { 0, 4 } } } },
        { "Alpha\n\nBeta\n\nGamma",
          "Alpha\n\nBeXX\n\nGamma",
          false,
          { 13, 0 },
          { 0, 3 },
          { { { 13, 0 }, { 0, 3 } } } },
        { "Alpha\n\nBeta\n\nGamma", "Alpha\n\nXXXXXXXXXXXXXX", false, { 13, 0 }, { 0, 3 }, std::nullopt },
        // A range starting past the still-valid bytes is dropped.
        { "Twelve chars here", "Twelve cXXXXXXXXX", false, { 0, 0 }, { 8, 12 }, std::nullopt },
    };
    for (const Case& c : cases) {
        ParsedDocument before = parse(c.before);
        ParsedDocument after = parse(c.after);
        LeafRemap remap(before, after, c.append);
        RangeHighlightFrame frame;
        frame.entries.push_back({ c.key, { { c.range, yellow } } });
        auto mapped = range_highlight::remap(frame, remap);
        // When no entry survives, the remap gives no frame at all instead of an empty one.
        if (!c.kept) {
            EXPECT_FALSE(mapped) << c.after;
            continue;
        }
        ASSERT_TRUE(mapped) << c.after;
        ASSERT_EQ(mapped->entries.size(), 1u);
        EXPECT_EQ(mapped->entries[0].first, c.kept->first) << c.after;
        EXPECT_EQ(mapped->entries[0].second[0].first.start, c.kept->second.start) << c.after;
        EXPECT_EQ(mapped->entries[0].second[0].first.end, c.kept->second.end) << c.after;
    }
}

TEST(RangeHighlights, RevealProgressCountsAttemptsUntilVisible) {
    PendingReveal reveal;
    reveal.key = { 0, 0 };
    reveal.position = 12;
    auto request = reveal.request();
    ASSERT_TRUE(request);
    // Ranges are half-open: position 12 is past the end of 10 to 12 and is found at offset 0 of 12
    // to 20.
    EXPECT_FALSE(request->at(TextLeafKey { 0, 0 }, 10, 12));
    auto at = request->at(TextLeafKey { 0, 0 }, 12, 20);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->offset, 0u);
    EXPECT_EQ(reveal.progress().kind, RevealProgress::Kind::NotReported);
    at->report({ { ui::px(0), ui::px(500) }, { ui::px(1), ui::px(20) } }, false);
    // Reading the progress has a side effect: each read that finds the position not visible counts
    // as an attempt. The earlier read, before any report, did not count, hence 2 after these two.
    EXPECT_EQ(reveal.progress().kind, RevealProgress::Kind::NotVisible);
    EXPECT_EQ(reveal.progress().kind, RevealProgress::Kind::NotVisible);
    EXPECT_EQ(reveal.attempts, 2u);
    // The latest report replaces the earlier one, so a position that was out of view can still
    // become visible.
    at->report({ { ui::px(0), ui::px(10) }, { ui::px(1), ui::px(20) } }, true);
    EXPECT_EQ(reveal.progress().kind, RevealProgress::Kind::Visible);

    // A reveal in text that changed before its offset is dropped.
    ParsedDocument before = parse("Twelve chars here");
    ParsedDocument after = parse("Twelve chXXXXXXXX");
    // The texts agree for 9 bytes, "Twelve ch", and the reveal points at 12, beyond what is still
    // valid.
    EXPECT_FALSE(reveal.remap(LeafRemap(before, after, false)));
}

TEST(TextViewStyleTest, EqualityFollowsTheTokensAndHeadingResults) {
    auto colors = ColorTokens::light();
    EXPECT_TRUE(TextViewStyle::from_colors(colors, false) == TextViewStyle::from_colors(colors, false));
    EXPECT_TRUE(TextViewStyle() == TextViewStyle::from_colors(ColorTokens::light(), false));
    auto changed = colors;
    changed.border = ui::hsla(0.3f, 0.5f, 0.5f, 1);
    EXPECT_FALSE(TextViewStyle::from_colors(changed, false) == TextViewStyle::from_colors(colors, false));
    EXPECT_FALSE(TextViewStyle::from_colors(colors, true) == TextViewStyle::from_colors(colors, false));
    // Callbacks cannot be compared directly, so equality goes by the refinements they return. The
    // second one differs only above level 6, which does not count; the third differs at level 2,
    // which does.
    auto one = TextViewStyle().with_heading([](uint8_t) { return ui::StyleRefinement {}; });
    auto two = TextViewStyle().with_heading([](uint8_t level) {
        return level > 6 ? ui::StyleRefinement {}.p(ui::px(3)) : ui::StyleRefinement {};
    });
    EXPECT_TRUE(one == two);
    auto three = TextViewStyle().with_heading([](uint8_t level) {
        return level == 2 ? ui::StyleRefinement {}.p(ui::px(3)) : ui::StyleRefinement {};
    });
    EXPECT_FALSE(one == three);
    TextViewStyle negative_zero;
    // Plain float comparison treats -0.0f and 0.0f as equal, so replacing the style's comparison
    // with == on the floats could change this result.
    negative_zero.text_color.h = -0.0f;
    EXPECT_FALSE(negative_zero == TextViewStyle());
}

} // namespace
} // namespace velloc
