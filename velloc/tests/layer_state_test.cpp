// The layer's start-up state: theme defaults, interaction state, reduce motion from the
// desktop, the root's plugins and the small element helpers.

#include <gtest/gtest.h>

#include <chrono>

#include "velloc/accessibility.h"
#include "velloc/dock.h"
#include "velloc/global_state.h"
#include "velloc/reduce_motion.h"
#include "velloc/styled.h"
#include "velloc/tests/window_fixture.h"
#include "velloc/theme.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;

TEST(Theme, DefaultsUntilInstalledAndKeptOnceInstalled) {
    ui::test::TestApp t;
    // The theme is copied, so read keeps the defaults after another theme is installed below. The
    // next check shows that asking for the theme does not install one.
    Theme read = Theme::global(t.app);
    EXPECT_FALSE(t.app.has_global<Theme>());
    EXPECT_EQ(read.tokens.radius.md, 6);
    EXPECT_EQ(read.tokens.typography.mono.size, 13);
    EXPECT_EQ(read.scrollbar.hide_delay, 2000ms);
    EXPECT_TRUE(read.tokens.shadows.sm.empty());
    for (const char* name : ColorTokens::names()) {
        float alpha = read.tokens.colors.find(name)->a;
        // The string_view makes this a comparison of characters, where two plain pointers would
        // compare addresses. Only "selection" is translucent.
        EXPECT_EQ(alpha, std::string_view(name) == "selection" ? 0.3f : 1.0f) << name;
    }
    EXPECT_NEAR(read.tokens.colors.selection.h, 0.592f, 1e-3f);

    Theme installed;
    // Zero differs from the default of 6, so an init that replaced the installed theme would be
    // caught by the check after it.
    installed.tokens.radius.md = 0;
    t.app.set_global(installed);
    init(t.app);
    EXPECT_EQ(Theme::global(t.app).tokens.radius.md, 0);
    // The change is made through the returned reference, so it reaches the installed theme and
    // shows in the next read.
    Theme::global_mut(t.app).dark = true;
    EXPECT_TRUE(Theme::global(t.app).dark);

    // A fully transparent colour still produces a shadow entry with its geometry, unlike the
    // default theme, whose small shadow list is empty.
    ShadowTokens clear = ShadowTokens::elevations(ui::hsla(0, 0, 0, 0));
    ASSERT_EQ(clear.lg.size(), 1u);
    EXPECT_EQ(clear.md[0].offset.y, ui::px(4));
    EXPECT_EQ(clear.md[0].spread_radius, ui::px(-2));
}

// Moves the platform's test clock instead of sleeping, so the limit can be checked on both sides
// exactly.
TEST(GlobalState, TouchPressLastsUnderOneWholeSecond) {
    ui::test::TestApp t;
    EXPECT_FALSE(GlobalState::is_touch_press(t.app));
    GlobalState::note_touch(t.app);
    EXPECT_TRUE(GlobalState::is_touch_press(t.app));
    t.platform.advance_clock(990ms);
    EXPECT_TRUE(GlobalState::is_touch_press(t.app));
    // 990ms and 10ms make 1000ms, and the press no longer counts: the limit itself is already
    // outside.
    t.platform.advance_clock(10ms);
    EXPECT_FALSE(GlobalState::is_touch_press(t.app));
}

TEST(GlobalState, StartUpKeepsAnExistingState) {
    ui::test::TestApp t;
    // The returned reference leads to the app's own state, so the flag is stored there. Neither
    // the second call nor the layer's init may put a fresh state in its place.
    GlobalState::init(t.app).suppress_text_selection = true;
    GlobalState::init(t.app).next_text_view_order = 7;
    init(t.app);
    EXPECT_TRUE(t.app.global<GlobalState>().suppress_text_selection);
}

TEST(ReduceMotion, TestsNeverReadTheDesktop) {
    ui::test::TestApp t;
    // The platform has to report true here. With false, the checks below would pass even if the
    // setting were read and applied.
    t.platform.set_system_reduce_motion(true);
    reduce_motion::apply_system_reduce_motion(t.app);
    EXPECT_FALSE(t.app.reduce_motion());
    EXPECT_FALSE(t.app.has_global<SystemReduceMotion>());
}

// Wraps one box in both helpers and checks its reported bounds and the clicks that count.
TEST(ElementHelpers, ReportBoundsEveryFrameWithoutChangingLayout) {
    std::vector<ui::Bounds<ui::Pixels>> reports;
    int clicks = 0;
    test::WindowFixture f(
        [&](ui::Window&, ui::App&) {
            ui::Div box = ui::div()
                              .id("box")
                              .flex()
                              .flex_col()
                              .w(ui::px(50))
                              .p(ui::px(5))
                              .child(ui::div().h(ui::px(10)));
            // The helper takes the element and hands it back, so it can be chained with the next
            // one. The callback may run in any later frame, which is why reports is declared
            // before the fixture.
            box = on_prepaint(std::move(box),
                              [&](ui::Bounds<ui::Pixels> b, ui::Window&, ui::App&) { reports.push_back(b); });
            box = on_double_click(std::move(box),
                                  [&](const ui::ClickEvent&, ui::Window&, ui::App&) { ++clicks; });
            return ui::into_any_element(ui::div().p(ui::px(10)).child(std::move(box)));
        },
        false);
    // A second frame gives at least two reports, so the first and last can be compared.
    f.redraw();
    ASSERT_GE(reports.size(), 2u);
    // The outer padding puts the box at (10, 10). Its width of 50 includes its own padding, and
    // its height is the child's 10 plus 5 above and 5 below, which makes 20.
    EXPECT_EQ(reports.back(),
              (ui::Bounds<ui::Pixels> { { ui::px(10), ui::px(10) }, { ui::px(50), ui::px(20) } }));
    EXPECT_EQ(reports.front(), reports.back());
    auto& w = f.platform_window();
    // All three clicks land inside the box, and only the one with a count of exactly 2 calls the
    // handler, so a triple click adds nothing.
    for (int count : { 1, 2, 3 }) {
        w.simulate_click({ ui::px(20), ui::px(20) }, ui::MouseButton::Left, count);
    }
    EXPECT_EQ(clicks, 1);
}

TEST(ElementHelpers, RolesAndIndexPaths) {
    // An override made from nullopt means no role at all and wins over the element's own role.
    // Only automatic() lets the argument of resolve through.
    EXPECT_EQ(RoleOverride::from(std::nullopt).resolve(Role::Button), Role::None);
    EXPECT_EQ(RoleOverride::from(Role::Link).resolve(Role::Button), Role::Link);
    EXPECT_EQ(RoleOverride::automatic().resolve(Role::Button), Role::Button);
    EXPECT_EQ((IndexPath { 3, 14, 0 }).to_string(), "IndexPath(section: 3, row: 14, column: 0)");
    EXPECT_TRUE(PanelRegistry {}.panels.empty());
}

// A root plugin that implements all the hooks and counts its constructions and before_render
// calls. The counters belong to the test and must outlive the plugin.
struct CountingPlugin {
    int* made;
    int* before;
    // Only this constructor counts. Moving or copying the plugin into its entity uses the implicit
    // constructors and leaves made alone.
    explicit CountingPlugin(int* m, int* b) : made(m), before(b) { ++*made; }
    ui::AnyElement render(ui::Window&, ui::Context<CountingPlugin>&) {
        return ui::into_any_element(ui::div());
    }
    void before_render(ui::Window&, ui::Context<CountingPlugin>&) { ++*before; }
    void style(ui::Div& root, ui::Window&, ui::Context<CountingPlugin>&) {
        // bg consumes the element, so the styled result has to be assigned back through the
        // reference.
        root = std::move(root).bg(ui::rgb(0x123456));
    }
    ui::AnyElement wrap(ui::AnyElement root, Root&, ui::Window&, ui::Context<CountingPlugin>&) {
        // The wrapper fills its parent so that the root inside can still cover the whole window.
        return ui::into_any_element(ui::div().id("wrapped").size_full().child(std::move(root)));
    }
};

TEST(Root, WithoutPluginsRendersTheViewAndAnEmptyLayer) {
    int renders = 0;
    test::WindowFixture f([&](ui::Window&, ui::App&) {
        ++renders;
        return ui::into_any_element(ui::div().size_full().bg(ui::rgb(0x00FF00)));
    });
    auto root = f.window().root_view()->downcast<Root>();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->read(f.app()).plugin<CountingPlugin>());
    EXPECT_GE(renders, 1);
    // The green of the view is visible at this pixel, so the empty layer over it paints nothing
    // there.
    EXPECT_GT(f.platform_window().last_frame().color(10, 10).g, 0.9f);
}

TEST(Root, PluginsRegisteredTwiceKeepOneEntryWithTheLaterFactory) {
    int first_made = 0;
    int second_made = 0;
    int before = 0;
    test::WindowFixture f(
        [](ui::Window&, ui::App&) { return ui::into_any_element(ui::div()); }, true,
        { ui::px(100), ui::px(100) },
        [&](ui::App& app) {
            // Registration only stores the factory. The second call for the same type replaces it,
            // so first_made stays 0 and a single plugin is built.
            Root::register_plugin<CountingPlugin>(app, [&](ui::Window&, ui::Context<CountingPlugin>&) {
                return CountingPlugin(&first_made, &before);
            });
            Root::register_plugin<CountingPlugin>(app, [&](ui::Window&, ui::Context<CountingPlugin>&) {
                return CountingPlugin(&second_made, &before);
            });
        });
    EXPECT_EQ(f.app().global<PluginRegistry>().entries.size(), 1u);
    EXPECT_EQ(first_made, 0);
    EXPECT_EQ(second_made, 1);
    // Opening the window may already have drawn some frames, so later counts are taken relative to
    // this one.
    int frames = before;
    f.redraw();
    EXPECT_EQ(before, frames + 1);
    auto root = f.window().root_view()->downcast<Root>();
    ASSERT_TRUE(root);
    auto plugin = root->read(f.app()).plugin<CountingPlugin>();
    ASSERT_TRUE(plugin);
    // A plugin that notifies redraws the window.
    plugin->update(f.app(), [](CountingPlugin&, ui::Context<CountingPlugin>& cx) { cx.notify(); });
    // The notification only asks for a redraw, and draining the pending work lets it happen. The
    // expected 2 is one frame from redraw and one from this.
    f.t.platform.run_until_parked();
    EXPECT_EQ(before, frames + 2);
    // The style reached the root: its background fills the window.
    ui::Rgba painted = f.platform_window().last_frame().color(50, 50);
    ui::Rgba expected = ui::rgb(0x123456).to_rgba();
    // Allows two steps of an 8-bit channel for rounding on the way to the pixel.
    EXPECT_NEAR(painted.r, expected.r, 2 / 255.0f);
    EXPECT_NEAR(painted.g, expected.g, 2 / 255.0f);
    EXPECT_NEAR(painted.b, expected.b, 2 / 255.0f);
}

} // namespace
} // namespace velloc
