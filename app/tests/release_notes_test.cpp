/*
 * Checks the release notes from their JSON text to the dialog on screen. The early tests parse
 * small JSON strings, look at which builds lie between the last seen and the running one, and at
 * which texts are refused outright. The later ones open a headless window, store a last seen build
 * in a defaults file in a temporary directory and let the app decide whether to show the dialog.
 * The last two read pixels of the drawn frames, so they depend on the window's size and on virtual
 * time having passed before a frame is taken.
 */
#include "app/release_notes.h"

#include <gtest/gtest.h>

#include "app/theme/apply_palette.h"
#include "app/theme/palette.h"

#include "kit/dialog.h"
#include "kit/init.h"
#include "tests/support/temp_dir.h"
#include "ui/tests/test_app.h"

#include <filesystem>

namespace quenza::app {
namespace {

// A comma goes before each entry but the first, when `json` holds just the opening bracket. So {
// 9, 11 } gives entries of versions 1.9 and 1.11, and an empty list gives "[]".
std::string notes(std::initializer_list<int> builds) {
    std::string json = "[";
    for (int build : builds) {
        json += fmt::format(R"({}{{"version": "1.{}", "build": {}, "changes": ["change {}"]}})",
                            json.size() > 1 ? "," : "", build, build, build);
    }
    return json + "]";
}

// The parse result is dereferenced unchecked, so `json` must be valid; texts meant to be refused
// go to parse_release_notes directly.
std::vector<int64_t> builds_shown(const std::string& json, int64_t last_seen, int64_t current) {
    std::vector<int64_t> builds;
    for (const auto& entry : entries_since(*parse_release_notes(json), last_seen, current)) {
        builds.push_back(entry.build);
    }
    return builds;
}

TEST(ReleaseNotesTest, ShowsTheEntriesSinceTheLastSeenBuild) {
    // Build 9 was seen before and 13 is newer than the running 12, which is itself included.
    EXPECT_EQ(builds_shown(notes({ 9, 11, 12, 13 }), 10, 12), (std::vector<int64_t> { 11, 12 }));
    EXPECT_TRUE(builds_shown(notes({ 9, 13 }), 10, 12).empty());
    // A build in quotes, a change that is a number and an object in place of the array are each
    // refused, while an empty array is valid and merely has no entries.
    EXPECT_FALSE(parse_release_notes(R"([{"version": "1", "build": "11", "changes": []}])"));
    EXPECT_FALSE(parse_release_notes(R"([{"version": "1", "build": 11, "changes": [3]}])"));
    EXPECT_FALSE(parse_release_notes(R"({"version": "1"})"));
    EXPECT_FALSE(parse_release_notes("not json"));
    EXPECT_TRUE(parse_release_notes("[]"));
}

TEST(ReleaseNotesTest, ABuildThatIsNotAWholeNumberInRangeIsRefused) {
    struct Case {
        const char* build;
        std::optional<int64_t> read;
    };
    // What counts is the value, not the spelling: 12.0 is whole and read as 12. INT64_MAX is the
    // last build accepted and one more is refused, as is 9.3e18, which is whole but too large for
    // an int64_t.
    const Case cases[] = {
        { "12", 12 },
        { "12.0", 12 },
        { "9223372036854775807", INT64_MAX },
        { "-3", -3 },
        { "7.5", std::nullopt },
        { "1e300", std::nullopt },
        { "-1e300", std::nullopt },
        { "9223372036854775808", std::nullopt },
        { "18446744073709551615", std::nullopt },
        { "9.3e18", std::nullopt },
    };
    for (const auto& c : cases) {
        // The first entry is always good, so a bad build in the second shows that one such entry
        // refuses the whole list.
        auto json = fmt::format(R"([{{"version": "1.0", "build": 10, "changes": []}},)"
                                R"({{"version": "1.1", "build": {}, "changes": ["x"]}}])",
                                c.build);
        auto parsed = parse_release_notes(json);
        ASSERT_EQ(parsed.has_value(), c.read.has_value()) << c.build;
        if (c.read) {
            EXPECT_EQ(parsed->at(1).build, *c.read) << c.build;
        }
    }
}

struct Blank {
    ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::into_any_element(ui::div()); }
};

TEST(ReleaseNotesTest, RecordsTheFirstLaunchAndShowsAnUpdateOnce) {
    test_support::TempDir dir;
    // A key that was never written reads as 0, which stands for a first launch below.
    UserDefaults defaults(dir.path() / "config" / "defaults.json");
    EXPECT_EQ(defaults.integer("QuenzaLastSeenReleaseBuild"), 0);

    ui::test::TestApp t;
    kit::init(t.app);
    auto handle = *kit::open_window<Blank>(t.app, {}, [](ui::Window&, ui::App& app) {
        return app.new_entity<Blank>([](ui::Context<Blank>&) { return Blank {}; });
    });
    t.platform.run_until_parked();
    // Runs what the call left pending before returning, so the checks after it see the final
    // state.
    auto show = [&](int64_t build) {
        t.app.update([&] {
            show_release_notes_if_updated(t.window(handle), t.app, defaults, notes({ 10, 11, 12 }), build,
                                          "1.12");
        });
        t.platform.run_until_parked();
    };
    // With 0 stored, build 10 is recorded and no dialog opens, although the notes have an entry
    // for it.
    show(10);
    EXPECT_EQ(defaults.integer("QuenzaLastSeenReleaseBuild"), 10);
    EXPECT_FALSE(kit::has_active_dialog(t.window(handle), t.app));

    // From 10 to 12 the dialog opens, but the stored build stays 10 until the dialog is closed.
    show(12);
    ASSERT_TRUE(kit::has_active_dialog(t.window(handle), t.app));
    EXPECT_EQ(defaults.integer("QuenzaLastSeenReleaseBuild"), 10);
    t.app.update([&] { kit::close_dialog(t.window(handle), t.app); });
    t.platform.run_until_parked();
    EXPECT_EQ(defaults.integer("QuenzaLastSeenReleaseBuild"), 12);

    show(12);
    EXPECT_FALSE(kit::has_active_dialog(t.window(handle), t.app));
}

// The notes of twelve builds in their dialog, in a 700 by 600 window at `scale`.
struct NotesDialog {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    test_support::TempDir dir;
    // Takes its path from `dir`, so it must stay declared after it.
    UserDefaults defaults { dir.path() / "defaults.json" };
    float scale;

    // `themed`: with the app's palette in the kit theme, as the app starts.
    NotesDialog(float scale, bool themed) : scale(scale) {
        t.platform.set_scale_factor(scale);
        kit::init(t.app);
        if (themed) {
            theme::apply_palette(t.app);
        }
        handle = *kit::open_window<Blank>(
            t.app, { .bounds = ui::Bounds<ui::Pixels> { {}, { ui::px(700), ui::px(600) } } },
            [](ui::Window&, ui::App& app) {
                return app.new_entity<Blank>([](ui::Context<Blank>&) { return Blank {}; });
            });
        t.platform.run_until_parked();
        (void)defaults.set_integer("QuenzaLastSeenReleaseBuild", 1);
        // The stored 1 makes this an update to build 12; a stored 0 would count as a first launch
        // and open no dialog.
        t.app.update(
            [&] { show_release_notes_if_updated(t.window(handle), t.app, defaults, json(), 12, "1.12"); });
        settle();
    }
    static std::string json() {
        std::string out = "[";
        for (int build = 1; build <= 12; ++build) {
            out += fmt::format(
                R"({}{{"version": "1.{}", "build": {}, "changes": ["Faster *sync* of [large] lists", "Fixes"]}})",
                out.size() > 1 ? "," : "", build, build);
        }
        return out + "]";
    }
    void settle() {
        // The dialog's entrance and the notes' first layout.
        for (int i = 0; i < 8; ++i) {
            // The clock is virtual: eight rounds let 800 ms pass, each with a frame drawn.
            t.platform.advance_clock(std::chrono::milliseconds(100));
            t.window(handle).refresh();
            t.platform.run_until_parked();
        }
    }
    ui::HeadlessWindow& window() { return t.headless_window(); }
    // The colour at a logical point of a frame.
    ui::Rgba at(const ui::PixelBuffer& frame, int x, int y) const {
        // At scale 2 the point (100, 150) is read from pixel (200, 300).
        return frame.color(int(float(x) * scale), int(float(y) * scale));
    }
    // Writes a picture only when the environment variable names a directory; a failed save does
    // not fail the test.
    void save(const std::string& name) {
        if (const char* dir_name = std::getenv("QUENZA_SCREENSHOT_DIR")) {
            (void)window().save_png(
                (std::filesystem::path(dir_name) / fmt::format("{}_x{}.png", name, int(scale))).string());
        }
    }
};

bool is_dark(ui::Rgba c) {
    return c.r < 0.3f && c.g < 0.3f && c.b < 0.3f;
}

TEST(ReleaseNotesTest, TheNotesShowInASelectableViewThatScrollsWhenLong) {
    std::vector<ReleaseEntry> entries;
    for (int build = 1; build <= 12; ++build) {
        entries.push_back(
            { fmt::format("1.{}", build), build, { "Faster *sync* of [large] lists", "Fixes" } });
    }
    std::string markdown = release_notes_markdown(entries);
    // Markdown punctuation in the notes is shown as written.
    EXPECT_NE(markdown.find("\\*sync\\*"), std::string::npos);

    for (float scale : { 1.0f, 2.0f }) {
        NotesDialog d(scale, false);
        ASSERT_TRUE(kit::has_active_dialog(d.t.window(d.handle), d.t.app));
        auto& window = d.window();
        // A copy, because the frames drawn after the wheel turns must not change it.
        const ui::PixelBuffer before = window.last_frame();
        d.save("release_notes");
        // Dark text of the notes in the middle of the dialog.
        int dark = 0;
        // Steps are in logical points, so both scales take the same 150 by 250 samples and share
        // the thresholds.
        for (int y = 150; y < 450; y += 2) {
            for (int x = 100; x < 600; x += 2) {
                dark += is_dark(d.at(before, x, y)) ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 200) << "scale " << scale;
        // Twelve entries do not fit in 300 points: the wheel scrolls the notes.
        window.simulate_scroll_wheel({ ui::px(350), ui::px(300) },
                                     ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, -200 });
        d.settle();
        const ui::PixelBuffer& after = window.last_frame();
        int changed = 0;
        for (int y = 150; y < 450; y += 2) {
            for (int x = 100; x < 600; x += 2) {
                changed += d.at(before, x, y) == d.at(after, x, y) ? 0 : 1;
            }
        }
        EXPECT_GT(changed, 100) << "scale " << scale;
    }
}

// The app selects in its palette's opaque colour: a triple click on an entry of the notes
// shows the selection under the entry's text, which stays as dark as it was.
TEST(ReleaseNotesTest, SelectedNotesStayReadableInTheAppsColour) {
    for (float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        NotesDialog d(scale, true);
        auto& window = d.window();
        const ui::PixelBuffer before = window.last_frame();
        // The first entry's first line: the topmost dark row in the notes.
        std::optional<std::pair<int, int>> first;
        // Both loops test `first`, so the scan ends at the first dark point found, row by row from
        // the top.
        for (int y = 150; y < 450 && !first; ++y) {
            for (int x = 100; x < 600 && !first; ++x) {
                if (is_dark(d.at(before, x, y))) {
                    first = { x, y };
                }
            }
        }
        ASSERT_TRUE(first);
        // Four points right and down from that point, to land inside the line rather than on its
        // edge.
        ui::Point<ui::Pixels> press { ui::px(float(first->first + 4)), ui::px(float(first->second + 4)) };
        for (int count = 1; count <= 3; ++count) {
            window.simulate_click(press, ui::MouseButton::Left, count);
        }
        d.settle();
        d.save("release_notes_selected");
        const ui::PixelBuffer& after = window.last_frame();
        ui::Rgba selected = Palette::current(d.t.app).selected.to_rgba();
        // The rows the selection covers, and the notes' ink in them before and after.
        int selected_pixels = 0;
        int ink_before = 0;
        int ink_after = 0;
        for (int y = 150; y < 450; ++y) {
            int in_row = 0;
            for (int x = 100; x < 600; ++x) {
                ui::Rgba c = d.at(after, x, y);
                in_row += std::abs(c.r - selected.r) < 0.02f && std::abs(c.g - selected.g) < 0.02f &&
                                  std::abs(c.b - selected.b) < 0.02f
                              ? 1
                              : 0;
            }
            // A row counts as selected from 50 matching points of its 500, which keeps stray
            // matches out.
            if (in_row < 50) {
                continue;
            }
            selected_pixels += in_row;
            for (int x = 100; x < 600; ++x) {
                // Ink is counted in the same rows of both frames, so the two sums can be compared.
                ink_before += is_dark(d.at(before, x, y)) ? 1 : 0;
                ink_after += is_dark(d.at(after, x, y)) ? 1 : 0;
            }
        }
        EXPECT_GT(selected_pixels, 3000) << "the entry is selected";
        EXPECT_GT(ink_before, 100);
        // Multiplied before dividing, as 9 / 10 alone is 0 in integers: 105 dark points before ask
        // for at least 94 after.
        EXPECT_GE(ink_after, ink_before * 9 / 10) << "and legible";
    }
}

} // namespace
} // namespace quenza::app
