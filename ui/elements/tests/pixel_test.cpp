// Small element scenes rendered through the whole frame pipeline and compared with reviewed
// PNGs in snapshots/ (QUENZA_UPDATE_SNAPSHOTS=1 rewrites them; then look at each one).

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/elements/img.h"
#include "ui/elements/svg_element.h"
#include "ui/elements/tests/element_fixture.h"

namespace ui {
namespace {

using test::ElementTest;

// Builds a path under QUENZA_SOURCE_DIR, or under the working directory when the variable is
// unset. With it set, the tests find their data from whatever directory they are started in.
std::string source_path(const std::string& relative) {
    const char* root = std::getenv("QUENZA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

// Returns the largest difference in any one of the four 8-bit channels, alpha included. 0xff102030
// against 0xff0c2040 differs by 0, 4, 0 and 16, so the result is 16. The casts to int come before
// the subtraction, which would wrap around in unsigned arithmetic.
int channel_difference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    }
    return worst;
}

// Antialiasing and hinting may differ a little between library builds.
void expect_matches_snapshot(const PixelBuffer& image, const std::string& name) {
    const std::string path = source_path("ui/elements/tests/snapshots/" + name + ".png");
    // Only the presence of the variable counts, so setting it to 0 also rewrites the snapshot.
    // This path returns without comparing anything.
    if (std::getenv("QUENZA_UPDATE_SNAPSHOTS")) {
        // The ASSERT macros return from this helper only; the calling test carries on after a
        // failure here.
        ASSERT_TRUE(image.write_png(path).has_value());
        return;
    }
    auto expected = PixelBuffer::read_png(path);
    ASSERT_TRUE(expected.has_value()) << expected.error().message();
    // Both sizes must agree before the loop, which uses the coordinates of the new image to read
    // the stored one.
    ASSERT_EQ(expected->width(), image.width());
    ASSERT_EQ(expected->height(), image.height());
    int off = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            off += channel_difference(image.pixel(x, y), expected->pixel(x, y)) > 24;
        }
    }
    // At most one pixel in 200 may be off, rounded down: a 180×140 frame has 25200 pixels, so 126
    // may differ.
    EXPECT_LE(off, image.width() * image.height() / 200) << name;
}

std::vector<BoxShadow> card_shadow() {
    return { BoxShadow { hsla(0, 0, 0, 0.3f), { px(0), px(2) }, px(6), px(0), false } };
}

// The 12 px padding on a 180 px window leaves 156, the card's width, and gives the shadow room
// inside the frame. One line must be cut and another must wrap, so both ways of fitting text enter
// the snapshot.
TEST(ElementPixels, CardWithBorderShadowAndText) {
    ElementTest e(
        [](Window&, App&) {
            return into_any_element(
                div()
                    .size_full()
                    .items_start()
                    .bg(rgb(0xf4f4f6))
                    .p(px(12))
                    .child(v_flex()
                               .w(px(156))
                               .p(px(8))
                               .gap(px(4))
                               .bg(white())
                               .border_1()
                               .border_color(rgb(0xc0c0d0))
                               .rounded(px(6))
                               .shadow(card_shadow())
                               .text_size(px(13))
                               .text_color(rgb(0x202030))
                               .child(div().font_weight(font_weight::bold).child("Weekly review"))
                               .child(div().truncate().child("A title far too long to fit on one line"))
                               .child(div()
                                          .text_color(rgb(0x606070))
                                          .text_size(px(11))
                                          .child("Wrapped text runs onto a second row when it is long."))));
        },
        { px(180), px(140) });
    expect_matches_snapshot(e.platform_window().last_frame(), "card");
}

// An inset ring sits above the element's own opaque background and below its border, as in
// CSS; painted first, the background covered it.
TEST(ElementPixels, InsetShadowShowsOverTheBackgroundUnderTheBorder) {
    // The 40 px box starts at (10, 10). Its border covers x 10, the 4 px ring x 11 to 14, and the
    // bare background starts at 15, so x 10, 12 and 30 on row 30 sample one layer each.
    ElementTest e(
        [](Window&, App&) {
            return into_any_element(div().size_full().bg(white()).p(px(10)).child(
                div()
                    .size(px(40))
                    .bg(rgb(0xffffff))
                    .border_1()
                    .border_color(rgb(0x0000ff))
                    .shadow({ BoxShadow { rgb(0xff0000), {}, px(0), px(4), true } })));
        },
        { px(60), px(60) });
    const PixelBuffer& frame = e.platform_window().last_frame();
    auto near = [](Rgba c, float r, float g, float b) {
        return std::abs(c.r - r) < 0.1f && std::abs(c.g - g) < 0.1f && std::abs(c.b - b) < 0.1f;
    };
    EXPECT_TRUE(near(frame.color(10, 30), 0, 0, 1)) << "the border stays on top";
    EXPECT_TRUE(near(frame.color(12, 30), 1, 0, 0)) << "the ring shows inside the border";
    EXPECT_TRUE(near(frame.color(30, 30), 1, 1, 1)) << "the middle keeps the background";
}

TEST(ElementPixels, ClippedChildrenGroupOpacityAndATintedIcon) {
    auto assets = std::make_shared<DirectoryAssetSource>(source_path("ui/assets/tests/data"));
    ElementTest e(
        [](Window&, App&) {
            // The squares are 30 px in a 50 px parent. At -10 only 20 px remain inside, and at 30
            // the last 10 px are cut. In the second parent they overlap from 20 to 30; fading each
            // alone would give 1 - 0.5 × 0.5 = 0.75 coverage there instead of 0.5.
            auto square = [](Hsla c, float left, float top) {
                return div().absolute().left(px(left)).top(px(top)).size(px(30)).bg(c);
            };
            return into_any_element(
                h_flex()
                    .size_full()
                    .bg(white())
                    .p(px(10))
                    .gap(px(10))
                    // Children cut by a rounded, clipping parent.
                    .child(div()
                               .relative()
                               .size(px(50))
                               .rounded(px(12))
                               .overflow_hidden()
                               .bg(rgb(0xdddddd))
                               .child(square(rgb(0xe03030), -10, -10))
                               .child(square(rgb(0x3030e0), 30, 30)))
                    // Overlapping children faded as one group: no darker overlap.
                    .child(div()
                               .relative()
                               .size(px(50))
                               .opacity(0.5)
                               .child(square(rgb(0x20a020), 0, 0))
                               .child(square(rgb(0x20a020), 20, 20)))
                    .child(svg().path("shapes.svg").size(px(40)).text_color(rgb(0x8040c0))));
        },
        { px(200), px(70) });
    // The fixture has already drawn a frame by now, without this asset source. The redraw after
    // setting it is what brings the icon into the frame that is compared.
    set_asset_source(e.t.app, assets);
    e.redraw();
    expect_matches_snapshot(e.platform_window().last_frame(), "clip_opacity_icon");
}

TEST(ElementPixels, TextTruncatesWithAnEllipsisOrWraps) {
    std::vector<Bounds<Pixels>> bounds;
    ElementTest e([&](Window&, App&) {
        return into_any_element(
            v_flex()
                .w(px(120))
                .text_size(px(10))
                .line_height(px(14))
                .child(div().id("cut").truncate().child("This sentence is much wider than the box"))
                .child(div().id("wrap").child("This sentence is much wider than the box")));
    });
    (void)bounds;
    const PixelBuffer& frame = e.platform_window().last_frame();
    // The cut line leaves nothing right of its box; the wrapped one takes several rows.
    auto ink_in = [&](int x0, int y0, int x1, int y1) {
        // The ranges are half-open, and the scan stops at the first pixel that is not plain white.
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (frame.pixel(x, y) != 0xffffffffu) {
                    return true;
                }
            }
        }
        return false;
    };
    // With a line height of 14, the cut text owns rows 0 to 13 and the wrapped text starts at 14,
    // so ink in rows 28 to 41 belongs to its second line.
    EXPECT_TRUE(ink_in(0, 0, 120, 14));
    EXPECT_FALSE(ink_in(121, 0, 200, 14));
    EXPECT_TRUE(ink_in(0, 14, 120, 28));
    EXPECT_TRUE(ink_in(0, 28, 120, 42)) << "the wrapped text has a second row";
    EXPECT_FALSE(ink_in(121, 14, 200, 60));
}

TEST(ElementPixels, ImagesTakeTheirNaturalSizeOrScaleKeepingTheirAspect) {
    auto assets = std::make_shared<DirectoryAssetSource>(source_path("ui/assets/tests/data"));
    auto bytes = assets->load("pixels.png");
    // Loading and decoding are checked first, so a broken test picture fails here and not as a
    // puzzling pixel mismatch.
    ASSERT_TRUE(bytes.has_value());
    auto data = decode_scene_image(*bytes);
    ASSERT_TRUE(data);
    std::vector<Bounds<Pixels>> bounds;
    ElementTest e([&](Window&, App&) {
        return into_any_element(
            div()
                .items_start()
                .child(div().id("natural").child(img(ImageSource::from_asset("pixels.png"))))
                .child(img(ImageSource::from_bytes(*bytes)).w(px(60)))
                .child(img(ImageSource::from_asset("missing.png")).size(px(10))));
    });
    set_asset_source(e.t.app, assets);
    e.redraw();
    const PixelBuffer& frame = e.platform_window().last_frame();
    // pixels.png is 3×2: red, half-transparent green, clear; white, black, faint white.
    EXPECT_LT(frame.color(1, 1).r, 0.5f) << "the natural-size copy shows its black middle texel";
    // x 4 already lies in the scaled copy, which starts at x 3 with its red texel, so a strong red
    // there means the natural-size copy is over.
    EXPECT_GT(frame.color(4, 1).r, 0.5f) << "and ends after 3 pixels";
    // The copy 60 wide is 40 high; deep inside its top-left texel it is red.
    Rgba red = frame.color(3 + 10, 10);
    EXPECT_NEAR(red.r, 1, 0.1f);
    EXPECT_NEAR(red.g, 0, 0.1f) << "smoothing blends a little of the neighbours in";
    // Each texel is 60 / 3 = 20 px wide and high in the scaled copy, so (30, 30) within it is the
    // centre of the middle texel in the lower row.
    EXPECT_LT(frame.color(3 + 30, 30).r, 0.1f) << "black texel of the scaled copy";
    EXPECT_EQ(frame.pixel(3 + 30, 45), 0xffffffffu) << "nothing below its 40 px height";
    // The box of the missing picture would start at x 63, right after the scaled copy, so x 68
    // falls inside its 10 px.
    EXPECT_EQ(frame.pixel(3 + 60 + 5, 5), 0xffffffffu) << "a missing picture draws nothing";
}

} // namespace
} // namespace ui
