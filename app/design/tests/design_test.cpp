// The "design" preference read into the design tokens: which lines count and which are skipped.

#include <gtest/gtest.h>

#include <set>

#include "app/design/color_conversion.h"
#include "app/design/design.h"
#include "app/preferences.h"
#include "tests/support/temp_dir.h"
#include "ui/platform/headless_platform.h"

namespace quenza {
namespace {

TEST(DesignTest, MetricLinesTakeTheirNumberUnchangedAndSkipTheRest) {
    struct Case {
        const char* text;
        float edge_padding;
    };
    // The default `edge_padding` is 8, so an expected 8 means the line was skipped. The rows
    // giving 40 and -25 lie outside the table's 0 to 32 and are kept, as parsing does not clamp.
    const Case cases[] = {
        { "metric.edge_padding=12", 12 },
        { "metric.edge_padding=40", 40 },
        { "metric.edge_padding=-2.5e1", -25 },
        { "metric.edge_padding=+3", 3 },
        { "metric.edge_padding= 12", 8 },
        { "metric.edge_padding =12", 8 },
        { " metric.edge_padding=12", 8 },
        { "metric.edge_padding=12 ", 8 },
        { "metric.edge_padding=twelve", 8 },
        { "metric.edge_padding=inf", 8 },
        { "metric.edge_padding=", 8 },
        { "metric.edge_padding", 8 },
        { "metric.edge_paddingx=12", 8 },
        { "metrics.edge_padding=12", 8 },
        { "metric.edge_padding=12\nmetric.edge_padding=14", 14 },
        { "metric.edge_padding=12\r\nmetric.task_padding_x=3\r\n", 12 },
        { "color.edge_padding=#FF0000\nmetric.edge_padding=10", 10 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(design::parse(c.text).metrics.edge_padding, c.edge_padding) << c.text;
    }
    // Both lines end in a newline, so their carriage returns are dropped; left in place, they
    // would make the numbers unreadable.
    Design crlf = design::parse("metric.header_font_size=20\r\nmetric.bounce_stretch=0.5\r\n");
    EXPECT_EQ(crlf.metrics.header_font_size, 20);
    EXPECT_EQ(crlf.metrics.bounce_stretch, 0.5F);
    EXPECT_EQ(crlf.metrics.task_padding_y, 4.5F);
}

TEST(DesignTest, ColourLinesNeedAHashAndSixOrEightHexDigits) {
    struct Case {
        const char* text;
        std::optional<ui::Hsla> accent;
    };
    // `nullopt` means the key must be missing from the map. The row ending in a two-byte character
    // is nine bytes long, the length of an eight-digit colour, so the digit check has to refuse
    // it.
    const Case cases[] = {
        { "color.accent=#FF0000", design::hsla_from_rgb(1, 0, 0) },
        { "color.accent=  #ff0000  ", design::hsla_from_rgb(1, 0, 0) },
        { "color.accent=#FF000080", design::hsla_from_rgb(1, 0, 0, 128 / 255.0F) },
        { "color.accent=#F00", std::nullopt },
        { "color.accent=FF0000", std::nullopt },
        { "color.accent=#GG0000", std::nullopt },
        { "color.accent=#FF00000", std::nullopt },
        { "color.accent=#FF0000\xC3\xA9", std::nullopt },
        { "color.Accent=#FF0000", std::nullopt },
        { "color.accent=#00FF00\ncolor.accent=#0000FF", design::hsla_from_rgb(0, 0, 1) },
    };
    for (const Case& c : cases) {
        Design design = design::parse(c.text);
        auto found = design.colors.find("accent");
        if (!c.accent) {
            EXPECT_EQ(found, design.colors.end()) << c.text;
            continue;
        }
        ASSERT_NE(found, design.colors.end()) << c.text;
        // Exact float comparison holds because the expected colour went through the same
        // conversion, from channels divided by 255 alike.
        EXPECT_EQ(found->second, *c.accent) << c.text;
        EXPECT_EQ(design.colors.size(), 1u);
    }
}

TEST(DesignTest, InitReadsThePreferenceOnceAndFallsBackToTheDefaults) {
    // Declared first so that it is destroyed last: the app ends up holding the opened preferences,
    // whose file lies in this folder.
    test_support::TempDir dir;
    ui::HeadlessPlatform platform;
    ui::App app(platform);

    // No `Preferences` global exists yet, so this call takes the path to the defaults.
    design::init(app);
    EXPECT_EQ(app.global<Design>().metrics.edge_padding, 8);
    EXPECT_TRUE(app.global<Design>().colors.empty());

    auto preferences = Preferences::open(dir.file("tasks.sqlite3"));
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(preferences->set_value("design", "metric.task_padding_y=6\ncolor.check=#000000"));
    app.set_global(std::move(*preferences));
    // The first `Design` was built without the store, so only a second call picks up the saved
    // text.
    design::init(app);
    EXPECT_EQ(Metrics::current(app).task_padding_y, 6);
    // 2 * 6 + 20 = 32, against 29 with the default padding of 4.5.
    EXPECT_EQ(Metrics::current(app).task_row_height(), 32);
    EXPECT_EQ(app.global<Design>().colors.at("check"), ui::hsla(0, 0, 0, 1));
}

TEST(DesignTest, TheTablesNameEveryFieldOnce) {
    for (size_t i = 0; i < design::METRICS.size(); ++i) {
        const auto& entry = design::METRICS[i];
        for (size_t j = 0; j < i; ++j) {
            // Member pointers can be compared for equality but have no order, so pairs are
            // compared here instead of filling a set as for the colour keys below. Twenty
            // different pointers cover the twenty fields of `Metrics`.
            EXPECT_NE(design::METRICS[j].field, entry.field) << entry.key;
        }
        Metrics defaults;
        EXPECT_GE(defaults.*entry.field, entry.min) << entry.key;
        EXPECT_LE(defaults.*entry.field, entry.max) << entry.key;
    }
    std::set<std::string_view> keys;
    for (const auto& entry : design::COLORS) {
        // A repeated key is stored once and would leave the set smaller than the table.
        keys.insert(entry.key);
    }
    EXPECT_EQ(keys.size(), design::COLORS.size());
}

} // namespace
} // namespace quenza
