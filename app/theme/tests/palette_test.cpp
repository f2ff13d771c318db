// The palette: the fixed colours, the conversion they go through, the design's overrides, and
// what `apply_palette` leaves in the kit theme.

#include <gtest/gtest.h>

#include <cmath>

#include "app/design/color_conversion.h"
#include "app/design/design.h"
#include "app/theme/apply_palette.h"
#include "app/theme/palette.h"
#include "kit/theme.h"
#include "ui/platform/headless_platform.h"

namespace quenza {
namespace {

// Expected values written to six decimals can be off by up to 5e-7 from rounding alone, hence the
// tolerance.
void expect_near(ui::Hsla actual, ui::Hsla expected) {
    EXPECT_NEAR(actual.h, expected.h, 5e-7);
    EXPECT_NEAR(actual.s, expected.s, 5e-7);
    EXPECT_NEAR(actual.l, expected.l, 5e-7);
    EXPECT_NEAR(actual.a, expected.a, 5e-7);
}

TEST(PaletteTest, ConvertsChannelsToHsla) {
    struct Case {
        unsigned rgb;
        ui::Hsla hsla;
    };
    // The first row by the usual HSL formulas: the channels are 37, 99 and 166, so lightness is
    // (166 + 37) / 510 = 0.398039, saturation 129 / 203 = 0.635468, and hue, with blue largest, (4
    // + (37 - 99) / 129) / 6 = 0.586563.
    const Case cases[] = {
        { 0x2563A6, ui::hsla(0.586563F, 0.635468F, 0.398039F, 1) },
        { 0x6C6C6C, ui::hsla(0, 0, 0.423529F, 1) },
        { 0x000000, ui::hsla(0, 0, 0, 1) },
        { 0xFFFFFF, ui::hsla(0, 0, 1, 1) },
        { 0xFF0000, ui::hsla(0, 1, 0.5F, 1) },
        // Red largest with blue over green: the hue wraps to the top of the circle.
        { 0xFF0080, ui::hsla(0.9163399F, 1, 0.5F, 1) },
        { 0x00FF00, ui::hsla(1 / 3.0F, 1, 0.5F, 1) },
        { 0x0000FF, ui::hsla(2 / 3.0F, 1, 0.5F, 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        expect_near(design::hsla_from_hex(c.rgb), c.hsla);
    }
}

TEST(PaletteTest, DefaultsAndOverridesTouchOnlyTheirField) {
    ui::HeadlessPlatform platform;
    ui::App app(platform);
    // No `Design` global is set yet, so these are the plain defaults, kept for comparison with the
    // overridden palette.
    Palette plain = Palette::current(app);
    EXPECT_EQ(plain.accent, design::hsla_from_hex(0x1D1D1F));
    EXPECT_EQ(plain.check, design::hsla_from_hex(0x2563A6));
    EXPECT_EQ(plain.sidebar_gap, ui::hsla(0, 0, 0, 0.025F));
    EXPECT_EQ(plain.icon.a, 0.75F);

    app.set_global(design::parse("color.accent=#FF0000\ncolor.sidebar_gap=#00000080"));
    Palette changed = Palette::current(app);
    EXPECT_EQ(changed.accent, design::hsla_from_rgb(1, 0, 0));
    // The last two of the eight digits are the alpha: 0x80 is 128, so the override replaces the
    // default 0.025 with about 0.502.
    EXPECT_EQ(changed.sidebar_gap.a, 128 / 255.0F);
    // `in_progress` and `accent` share a default colour but are separate fields, so the red must
    // not spread.
    EXPECT_EQ(changed.in_progress, plain.in_progress);
    EXPECT_EQ(changed.icon, plain.icon);
    EXPECT_EQ(changed.in_progress.a, 1);

    // Every key of the table reaches its own field.
    for (const auto& entry : design::COLORS) {
        // A fresh palette for each key, so that an earlier write cannot make a later key pass. No
        // default has an alpha of 0.5, so the value written below differs from whichever field it
        // lands in.
        Palette p = Palette::light();
        ui::Hsla* field = theme::palette_field(p, entry.key);
        ASSERT_NE(field, nullptr) << entry.key;
        *field = ui::hsla(0.5F, 0.5F, 0.5F, 0.5F);
        EXPECT_NE(std::memcmp(&p, &plain, sizeof p), 0) << entry.key;
    }
}

TEST(PaletteTest, ApplyingPutsTheKitBackIntoLightModeWithThePalette) {
    ui::HeadlessPlatform platform;
    ui::App app(platform);
    // Starts from dark mode, since from a light theme the test could not show that `apply_palette`
    // switches back.
    kit::Theme::change(kit::ThemeMode::Dark, app);
    ASSERT_TRUE(kit::Theme::global(app).is_dark());

    theme::apply_palette(app);
    const kit::Theme& once = kit::Theme::global(app);
    Palette palette = Palette::current(app);
    EXPECT_FALSE(once.is_dark());
    EXPECT_EQ(once.colors.background, palette.background);
    EXPECT_EQ(once.colors.foreground, palette.text);
    EXPECT_EQ(once.colors.muted_foreground, palette.muted);
    EXPECT_EQ(once.colors.selection, palette.selected);
    EXPECT_EQ(once.colors.caret, palette.accent);
    EXPECT_EQ(once.colors.ring, palette.accent);
    EXPECT_EQ(once.colors.button_accent, palette.accent);
    EXPECT_EQ(once.font_family, ".SystemUIFont");
    EXPECT_EQ(once.font_size, 13);
    EXPECT_EQ(once.radius, 8);
    // The radius was set only on the kit theme; finding it in these tokens shows that it was
    // carried over to the underlying theme.
    EXPECT_EQ(app.global<velloc::Theme>().tokens.radius.md, 8);

    // A copy, which the second call cannot alter, so the comparison below shows that applying the
    // palette twice gives the same colours, byte for byte, as applying it once.
    kit::ThemeColors first = once.colors;
    theme::apply_palette(app);
    EXPECT_EQ(std::memcmp(&first, &kit::Theme::global(app).colors, sizeof first), 0);
}

} // namespace
} // namespace quenza
