/*
 * Checks how a requested font becomes an installed face and what is then measured with it. Most
 * tests make their own TextSystem, resolve a Font to an id and ask for the family, metrics or
 * advance of that id at a size. Weight, style and features are judged by the width of a shaped
 * line instead. The expected names and widths need Inter and the DejaVu fonts installed.
 */
#include <gtest/gtest.h>

#include "ui/text/font_preparation.h"
#include "ui/text/text_system.h"

namespace ui {
namespace {

TEST(FontTest, AliasesResolveToTheInstalledFaces) {
    TextSystem text_system;
    struct Case {
        const char* family;
        const char* expected;
    };
    for (const auto& c : { Case { ".SystemUIFont", "Inter" }, Case { "Menlo", "DejaVu Sans Mono" },
                           Case { "Inter", "Inter" }, Case { "DejaVu Sans", "DejaVu Sans" } }) {
        FontId id = text_system.resolve_font(font(c.family));
        EXPECT_EQ(text_system.resolved_family(id, px(14)), c.expected) << c.family;
    }
}

// The start-up loading on its own thread: the text system made while it may still run takes
// over the one it made, with its font already shaped; that one and one made after it resolve
// and measure as one made before it; starting it again does nothing.
TEST(FontTest, PreparedTextResolvesAndMeasuresAsWithout) {
    Font ui_font = font(".SystemUIFont");
    TextSystem before;
    FontId before_id = before.resolve_font(ui_font);
    prepare_text({ { ui_font, px(13) } });
    TextSystem during;
    prepare_text();
    wait_for_prepared_text();
    TextSystem after;
    // The one line is the shaping done ahead for ui_font, which shows that this system took over
    // the prepared one rather than starting empty.
    EXPECT_EQ(during.cached_line_count(), 1u);
    EXPECT_EQ(after.cached_line_count(), 0u);
    // The prepared system can be handed out once, and `during` already has it, so nothing is left
    // to take.
    EXPECT_EQ(take_prepared_text_system(), nullptr);
    // The length counts bytes and covers all eight of "Prepared".
    const TextRun run { .len = 8, .font = ui_font };
    Pixels width = before.shape_line("Prepared", px(13), { &run, 1 }).width();
    for (TextSystem* text_system : { &during, &after }) {
        FontId id = text_system->resolve_font(ui_font);
        EXPECT_EQ(text_system->resolved_family(id, px(13)), "Inter");
        EXPECT_EQ(text_system->advance(id, px(13), 'W'), before.advance(before_id, px(13), 'W'));
        EXPECT_EQ(text_system->shape_line("Prepared", px(13), { &run, 1 }).width(), width);
    }
}

TEST(FontTest, UnknownFamilyFallsBackToAnInstalledFace) {
    TextSystem text_system;
    FontId id = text_system.resolve_font(font("No Such Family 1234"));
    EXPECT_FALSE(text_system.resolved_family(id, px(14)).empty());
    EXPECT_GT(text_system.metrics(id, px(14)).ascent.value, 0);
}

TEST(FontTest, SameFontGivesSameId) {
    TextSystem text_system;
    Font bold = font(".SystemUIFont");
    bold.weight = font_weight::bold;
    // Equal fonts share an id, and the weight alone is enough to give another one.
    EXPECT_EQ(text_system.resolve_font(bold), text_system.resolve_font(bold));
    EXPECT_NE(text_system.resolve_font(bold), text_system.resolve_font(font(".SystemUIFont")));
}

TEST(FontTest, MetricsAreConsistentAndScaleWithSize) {
    TextSystem text_system;
    FontId id = text_system.resolve_font(font(".SystemUIFont"));
    FontMetrics small = text_system.metrics(id, px(10));
    FontMetrics large = text_system.metrics(id, px(20));
    EXPECT_GT(small.ascent.value, 0);
    EXPECT_GT(small.descent.value, 0);
    EXPECT_GT(small.cap_height.value, 0);
    EXPECT_LT(small.cap_height, small.ascent);
    EXPECT_GT(small.space_advance.value, 0);
    EXPECT_LT(small.underline_position.value, 0); // below the baseline
    EXPECT_GT(small.strikethrough_position.value, 0);
    // Sizes 10 and 20 should differ by a factor of two; the ascent gets a wider tolerance than the
    // cap height and space.
    EXPECT_NEAR(large.ascent.value, small.ascent.value * 2, 0.5);
    EXPECT_NEAR(large.cap_height.value, small.cap_height.value * 2, 0.1);
    EXPECT_NEAR(large.space_advance.value, small.space_advance.value * 2, 0.1);
    // Inter's caps are 0.727 em tall.
    EXPECT_NEAR(large.cap_height.value, 20 * 0.727, 0.3);
}

TEST(FontTest, MonospaceAdvancesAreEqual) {
    TextSystem text_system;
    FontId id = text_system.resolve_font(font("Menlo"));
    Pixels space = text_system.advance(id, px(13), ' ');
    // In a proportional face 'm' is much wider than 'i', so both matching the space shows that a
    // monospace face was picked.
    EXPECT_EQ(text_system.advance(id, px(13), 'm'), space);
    EXPECT_EQ(text_system.advance(id, px(13), 'i'), space);
    EXPECT_EQ(text_system.metrics(id, px(13)).space_advance, space);
}

TEST(FontTest, WeightsAndStylesPickDifferentFaces) {
    TextSystem text_system;
    std::string text = "Quenza tasks";
    auto width_of = [&](float weight, FontStyle style) {
        Font f = font(".SystemUIFont");
        f.weight = weight;
        f.style = style;
        TextRun run { .len = text.size(), .font = f, .color = black() };
        return text_system.shape_line(text, px(14), std::span(&run, 1)).width().value;
    };
    float regular = width_of(font_weight::normal, FontStyle::Normal);
    // Together these demand normal < semibold < bold. Semibold needs a width of its own: if it
    // fell back to the normal or the bold face, one of the strict comparisons would fail.
    EXPECT_GT(width_of(font_weight::bold, FontStyle::Normal), regular);
    EXPECT_GT(width_of(font_weight::semibold, FontStyle::Normal), regular);
    EXPECT_LT(width_of(font_weight::semibold, FontStyle::Normal),
              width_of(font_weight::bold, FontStyle::Normal));
    // Only a difference is asked for, as italics may come out narrower or wider.
    EXPECT_NE(width_of(font_weight::normal, FontStyle::Italic), regular);
}

TEST(FontTest, FeaturesAndFallbacksReachTheShaper) {
    TextSystem text_system;
    std::string digits = "1111";
    auto width_of = [&](const Font& f) {
        TextRun run { .len = digits.size(), .font = f, .color = black() };
        return text_system.shape_line(digits, px(20), std::span(&run, 1)).width().value;
    };
    Font tabular = font(".SystemUIFont");
    // The text is four ones, so the margin of 1 px below asks for more than a quarter of a pixel
    // per digit.
    tabular.features.push_back({ "tnum", 1 });
    // Inter's tabular ones are wider than its proportional ones.
    EXPECT_GT(width_of(tabular), width_of(font(".SystemUIFont")) + 1);

    // The family itself does not exist, so the face has to come from the fallback list. Menlo is
    // an alias too, which shows that fallbacks go through the same aliasing as the main family.
    Font with_fallback = font("No Such Family 1234");
    with_fallback.fallbacks.push_back("Menlo");
    EXPECT_EQ(text_system.resolved_family(text_system.resolve_font(with_fallback), px(12)),
              "DejaVu Sans Mono");
}

TEST(FontTest, FallbackFamiliesAreAppended) {
    EXPECT_EQ(fontconfig_families(".SystemUIFont"), "Inter,sans-serif");
    EXPECT_EQ(fontconfig_families("Menlo"), "DejaVu Sans Mono,monospace");
    // A family without an alias passes through unchanged, with no generic family added.
    EXPECT_EQ(fontconfig_families("Georgia"), "Georgia");
}

} // namespace
} // namespace ui
