// Pictures carried in data: URLs, SVG above all: drawn at their size at scale 1 and 2, bounded,
// never reaching outside their own bytes; broken ones show their label. Pictures:
// render_svg_*.png.

#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>

#include "velloc/tests/window_fixture.h"
#include "velloc/text/format/markdown.h"
#include "velloc/text/render/data_image_decode.h"
#include "velloc/text/render/paragraph_render.h"
#include "velloc/text/tests/document_page.h"
#include "velloc/text/tests/screenshot.h"
#include "velloc/text/utils.h"

namespace velloc {
namespace {

// A red 40 by 20 rectangle.
constexpr std::string_view red_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#ff0000"/></svg>)";

// Standard base64 with '=' padding. Whole groups of three bytes are written first, four characters
// each, then a tail of one or two bytes. "Man" is 0x4D616E, whose six bit parts 19, 22, 5 and 46
// give "TWFu".
std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Each byte goes through uint8_t first: where char is signed, a byte above 0x7F would
        // otherwise extend its sign over the bits of its neighbours.
        uint32_t n =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        for (int shift : { 18, 12, 6, 0 }) {
            out += alphabet[(n >> shift) & 63];
        }
    }
    // The tail keeps the output a multiple of four characters: one byte left gives two characters
    // and "==", two give three and one "=". "M" alone becomes "TQ==".
    if (i < bytes.size()) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) {
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        }
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Letters, digits and = / . : stay as they are, the rest is escaped: '<' becomes %3C and '#'
// becomes %23, which in a URL would start the fragment. Escaping spaces and parentheses also keeps
// the URL in one piece inside Markdown's ![label](url).
std::string percent(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // The cast is needed because std::isalnum is undefined for negative values, which a signed
        // char gives for bytes above 0x7F.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '=' || c == '/' || c == '.' ||
            c == ':') {
            out += c == ' ' ? std::string("%20") : std::string(1, c);
        } else {
            out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        }
    }
    return out;
}

// Strict enough to leave out edge pixels mixed with the white page: half red over white has green
// and blue near 0.5. A measured area can therefore miss an edge, which the tolerance of 1 in the
// size checks allows for.
bool is_red(ui::Rgba c) {
    return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f;
}

// Dark in all three channels, so neither the white page nor the red picture counts, only text
// drawn in black.
bool is_ink(ui::Rgba c) {
    return c.r < 0.6f && c.g < 0.6f && c.b < 0.6f;
}

// Shows one Markdown source in a 300 by 100 window. The order of the members matters: the document
// is parsed with the context, and the fixture's callback reads both through `this`, so they must
// be built before the fixture and destroyed after it. The object must also stay where it was
// built.
struct ImageWindow {
    NodeContext context;
    ParsedDocument document;
    test::WindowFixture fixture;

    explicit ImageWindow(std::string_view source)
        : context(make_context()), document(*markdown::parse(source, context)),
          fixture([this](ui::Window& window,
                         ui::App& app) { return test::document_page(document, context, window, app); },
                  false, { ui::px(300), ui::px(100) }) {}

    // Static because it runs in the initializer list, before any member exists.
    static NodeContext make_context() {
        NodeContext context;
        context.style = std::make_shared<TextViewStyle>();
        return context;
    }
    // The 300 must equal the window width given to the fixture: painted_area divides the frame's
    // width by it to get the scale, so a 600 pixel frame has scale 2 and the bounds come back in
    // logical pixels.
    template<typename F> std::optional<ui::Bounds<float>> area(F is) {
        return test::painted_area(fixture.platform_window().last_frame(), 300, is);
    }
};

// Each URL is shown alone and after text, at both scales. Red pixels prove that the picture was
// drawn; without them, dark pixels must show the label.
TEST(DataUrlImages, SvgPaintsItsPixelsAtScaleOneAndTwoAndBrokenOnesShowTheLabel) {
    struct Case {
        const char* name;
        std::string url;
        bool drawn;
    };
    // The broken cases fail for different reasons: good base64 around bytes that are not XML, XML
    // with another root element, characters outside the base64 alphabet, no payload, and a valid
    // SVG without area.
    const Case cases[] = {
        { "base64", "data:image/svg+xml;base64," + base64(red_svg), true },
        { "percent", "data:image/svg+xml," + percent(red_svg), true },
        { "charset", "data:image/svg+xml;charset=utf-8," + percent(red_svg), true },
        { "not_xml", "data:image/svg+xml;base64," + base64("<svg this is not xml"), false },
        { "not_svg", "data:image/svg+xml," + percent("<html><body>hi</body></html>"), false },
        { "bad_base64", "data:image/svg+xml;base64,@@@@", false },
        { "empty", "data:image/svg+xml,", false },
        { "zero_size",
          "data:image/svg+xml," +
              percent(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"/>)"),
          false },
    };
    for (const Case& c : cases) {
        for (const char* shape : { "alone", "flow" }) {
            // The leading "Text " makes the picture part of a line of text, which sizes it by the
            // line instead of by its own size.
            std::string source = std::string(shape) == "alone" ? "" : "Text ";
            source += "![broken label](" + c.url + ")";
            ImageWindow view(source);
            for (float scale : { 1.0f, 2.0f }) {
                // The same window goes from scale 1 to 2, so the second pass also checks that a
                // picture already shown follows a change of scale. The redraw is needed before the
                // new frame is measured.
                view.fixture.platform_window().simulate_resize({ ui::px(300), ui::px(100) }, scale);
                view.fixture.redraw();
                if (std::string(c.name) == "base64" || std::string(c.name) == "not_xml") {
                    test::save_screenshot(view.fixture.platform_window(),
                                          fmt::format("render_svg_{}_{}_{}x.png", c.name, shape, int(scale)));
                }
                auto red = view.area(is_red);
                EXPECT_EQ(red.has_value(), c.drawn) << c.name << " " << shape << " " << scale;
                if (red) {
                    // Alone at its own size; in a line of text 0.75 of the 20 pixel line high.
                    bool alone = std::string(shape) == "alone";
                    // In a line the width follows from the shape: 15 high times 40 / 20 gives 30
                    // wide.
                    EXPECT_NEAR(red->size.width, alone ? 40 : 30, 1) << c.name << " " << shape;
                    EXPECT_NEAR(red->size.height, alone ? 20 : 15, 1) << c.name << " " << shape;
                } else {
                    // The label stands where the picture would.
                    EXPECT_TRUE(view.area(is_ink).has_value()) << c.name << " " << shape;
                }
            }
        }
    }
}

TEST(DataUrlImages, AClickOnALinkedImageInTextOpensItsLink) {
    std::string image = "![picture](data:image/svg+xml;base64," + base64(red_svg) + ")";
    // The unlinked round is the control: the same click on the same picture must open nothing.
    for (bool linked : { true, false }) {
        ImageWindow view("Text " + (linked ? "[" + image + "](https://example.com/picture)" : image) +
                         " after");
        view.fixture.redraw();
        auto red = view.area(is_red);
        ASSERT_TRUE(red.has_value()) << linked;
        // Clicks the middle of the red area as it was painted, in logical pixels, so the test does
        // not depend on where the layout puts the picture.
        view.fixture.platform_window().simulate_click(
            { ui::px(red->origin.x + red->size.width / 2), ui::px(red->origin.y + red->size.height / 2) });
        // Lets the work started by the click finish before the opened URLs are read.
        view.fixture.t.platform.run_until_parked();
        std::vector<std::string> expected;
        if (linked) {
            expected.push_back("https://example.com/picture");
        }
        EXPECT_EQ(view.fixture.t.platform.opened_urls(), expected) << linked;
    }
}

TEST(DataUrlImages, SvgSizeIsBoundedAndTakenFromTheViewBoxWhenItHasNone) {
    struct Case {
        std::string svg;
        float width;
        float height;
    };
    // The longer side is held to 2048 and the shape is kept: 100000 by 50000 shrinks to 2048 by
    // 1024. For 1e30 by 10 the height would all but vanish, so it stays at 1. With neither a size
    // nor a viewBox the result is 300 by 150, the usual CSS default.
    const Case cases[] = {
        { R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"/>)", 40, 20 },
        { R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 8"/>)", 16, 8 },
        { R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", 300, 150 },
        { R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="50000"/>)", 2048, 1024 },
        { R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e30" height="10"/>)", 2048, 1 },
    };
    for (const Case& c : cases) {
        for (float scale : { 1.0f, 2.0f }) {
            auto image = rasterize_svg_image(
                std::span(reinterpret_cast<const uint8_t*>(c.svg.data()), c.svg.size()), scale);
            ASSERT_NE(image, nullptr) << c.svg;
            // The size is in logical pixels and stays the same at both scales; only the pixel
            // buffer grows with the scale.
            EXPECT_NEAR(image->size.width.value, c.width, 0.5f) << c.svg;
            EXPECT_NEAR(image->size.height.value, c.height, 0.5f) << c.svg;
            // 2048 logical pixels at scale 2 are exactly 4096.
            EXPECT_LE(image->pixels->width, 4096);
            EXPECT_LE(image->pixels->height, 4096);
            if (c.width * scale <= 4096) {
                EXPECT_EQ(image->pixels->width, int(std::ceil(c.width * scale))) << c.svg;
            }
        }
    }
}

TEST(DataUrlImages, SvgLoadsNothingOutsideItsOwnBytes) {
    // A red picture on disk that a document's SVG names by path.
    std::filesystem::path png = std::filesystem::temp_directory_path() / "quenza_svg_reference_test.png";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The file must really exist, or the checks below would pass merely because there was nothing
    // to load.
    ASSERT_EQ(cairo_surface_write_to_png(surface, png.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);

    // Tries a file: URL and a bare path, each in both href and xlink:href, since an SVG may name
    // its image through either attribute.
    for (std::string href : { "file://" + png.string(), png.string() }) {
        std::string svg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="8" height="8"><image width="8" height="8" href=")" +
            href + R"(" xlink:href=")" + href + R"("/></svg>)";
        auto image =
            rasterize_svg_image(std::span(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()), 1);
        // The SVG itself is valid, so it still gives an image, only an empty one.
        ASSERT_NE(image, nullptr);
        // Four bytes a pixel with alpha last. The SVG has no shape of its own, so any alpha above
        // 0 could only come from the file.
        for (size_t i = 0; i + 3 < image->pixels->pixels.size(); i += 4) {
            ASSERT_EQ(image->pixels->pixels[i + 3], 0) << href << ": the file was drawn";
        }
    }
    std::filesystem::remove(png);
}

TEST(DataUrlImages, DecodedOnceAndSharedByClones) {
    auto data = utils::data_url_image("data:image/svg+xml;base64," + base64(red_svg));
    ASSERT_NE(data, nullptr);
    auto first = decode_data_image(*data, 1);
    ASSERT_NE(first, nullptr);
    // Compares pointers: the second call at the same scale must return the very same image, not an
    // equal one.
    EXPECT_EQ(decode_data_image(*data, 1), first);
    auto twice = decode_data_image(*data, 2);
    ASSERT_NE(twice, nullptr);
    // Scale 2 gives a sharper picture of the same logical size: 80 pixels for 40 logical ones.
    EXPECT_EQ(twice->pixels->width, 80);
    EXPECT_FLOAT_EQ(twice->size.width.value, 40);

    auto broken = utils::data_url_image("data:image/svg+xml,nothing");
    // Reading the URL succeeds although the payload is no SVG; the failure shows only on decoding,
    // which returns null yet leaves a record in `decoded`.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(decode_data_image(*broken, 1), nullptr);
    EXPECT_NE(broken->decoded.get(), nullptr) << "the failure is remembered";
}

} // namespace
} // namespace velloc
