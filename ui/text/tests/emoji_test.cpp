// Emoji through the whole text path: each sequence a person reads as one picture (a skin-tone
// modifier on its base, a pair of regional indicators, a ZWJ sequence) shapes to one glyph of
// the colour emoji font, and Cairo paints it in its own colours, not the run's.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "ui/render/cairo_renderer.h"
#include "ui/render/pixel_buffer.h"
#include "ui/scene/scene.h"
#include "ui/text/shaped_line_data.h"
#include "ui/text/text_system.h"

namespace ui {
namespace {

// How many painted pixels are clearly coloured (channels far apart), as no grey or black
// glyph can be.
int coloured_pixels(const PixelBuffer& buffer) {
    int count = 0;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            uint32_t pixel = buffer.pixel(x, y);
            int r = (pixel >> 16) & 0xff;
            int g = (pixel >> 8) & 0xff;
            int b = pixel & 0xff;
            if (std::max({ r, g, b }) - std::min({ r, g, b }) > 60) {
                ++count;
            }
        }
    }
    return count;
}

TEST(EmojiTest, SequencesShapeToOneColourGlyph) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::array cases {
        Case { "single emoji", "\U0001F600" },
        Case { "skin-tone modifier", "\U0001F44D\U0001F3FD" },
        Case { "flag", "\U0001F1EB\U0001F1F7" },
        Case { "ZWJ sequence", "\U0001F469\u200D\U0001F4BB" },
        Case { "ZWJ flag", "\U0001F3F3\uFE0F\u200D\U0001F308" },
        Case { "ZWJ with skin tone", "\U0001F469\U0001F3FD\u200D\U0001F680" },
    };
    TextSystem text_system;
    for (const auto& c : cases) {
        std::vector runs { TextRun {
            .len = c.text.size(), .font = font(".SystemUIFont"), .color = rgb(0x000000) } };
        ShapedLine line = text_system.shape_line(c.text, px(32), runs);
        const auto& data = line.data();
        ASSERT_EQ(data.glyphs.size(), 1u) << c.name;
        ASSERT_EQ(data.segments.size(), 1u) << c.name;
        EXPECT_EQ(data.segments[0].face->family, "Noto Color Emoji") << c.name;
        EXPECT_GT(line.width().value, 0) << c.name;

        for (float scale : { 1.0f, 2.0f }) {
            auto size = int(48 * scale);
            PixelBuffer buffer(size, size);
            Scene scene;
            line.paint(scene, { px(4), px(4) }, { .line_height = px(40) });
            CairoRenderer().render(scene, buffer.view(), scale);
            // A black run colour everywhere: colour can only come from the emoji's own bitmap.
            EXPECT_GT(coloured_pixels(buffer), int(40 * scale * scale)) << c.name << " at scale " << scale;
        }
    }
}

} // namespace
} // namespace ui
