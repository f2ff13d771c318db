// The main window drawing its own frame: the header and the sidebar's strip are the title bar,
// the edges resize, the window buttons sit where the desktop puts them and act through clicks,
// and a window manager that keeps its own frame leaves the header as it always was.

#include <cmath>

#include "app/main_window/tests/main_window_fixture.h"
#include "app/theme/palette.h"
#include "kit/theme.h"
#include "kit/window_buttons.h"

namespace quenza {
namespace {

using ui::WindowButton;
using ui::WindowHitArea;

// The edge and corner points below are counted from these two, so they have to match the size of
// the window the fixture opens: with 760, x = 759 must lie on the right edge.
constexpr float width = 760;
constexpr float height = 560;
// From the right edge of the left buttons to a point on the menu button beside them.
constexpr float window_gap_to_menu = 24;

// One window per case: the fixture's app opens one main window.
class FramedWindow : public MainWindowTest {
public:
    // googletest's Test leaves this pure virtual, and the empty body lets a case create the class
    // as a plain local, one per loop pass. The framework does not call SetUp or TearDown on such
    // an object.
    void TestBody() override {}
    // What the window has to know while it opens, such as the button layout or a refusal of client
    // decorations, is set on the platform before this call.
    void open_framed(float scale = 1) { open(scale, ui::WindowDecorations::Client); }
    // Dereferences without a check, so a window must be open: not before open_framed(), and not
    // after the Close button has been clicked.
    ui::HeadlessWindow& w() { return *platform.last_window(); }
    WindowHitArea hit(float x, float y) { return w().hit_test({ ui::px(x), ui::px(y) }); }
    // A missing label fails the case but does not end it, because a fatal assertion cannot be used
    // in a function that returns a value. The caller goes on with a default point.
    ui::Point<ui::Pixels> centre_of(std::string_view label) {
        auto bounds = labelled(label);
        EXPECT_TRUE(bounds) << label;
        if (!bounds) {
            return {};
        }
        return { ui::px(bounds->origin.x + bounds->size.width / 2),
                 ui::px(bounds->origin.y + bounds->size.height / 2) };
    }
    // A press, a move of `dx` and a release: the gesture that moves a window by its title bar.
    void drag_by(ui::Point<ui::Pixels> at, float dx) {
        // The release happens at the moved point, not at the press, so this cannot pass for a
        // click in place. There is no settle(): callers read window_moves() straight afterwards.
        w().simulate_mouse_down(at);
        w().simulate_mouse_move({ at.x + ui::px(dx), at.y });
        w().simulate_mouse_up({ at.x + ui::px(dx), at.y });
    }
    void double_click(ui::Point<ui::Pixels> at) {
        // The second click carries a count of 2, which is what marks it as the second half of a
        // double click rather than another single one.
        w().simulate_click(at, ui::MouseButton::Left, 1);
        w().simulate_click(at, ui::MouseButton::Left, 2);
        settle();
    }
    void press_button(std::string_view label) {
        auto at = centre_of(label);
        // The pointer travels to the button before clicking, so the button has seen a hover first.
        // The centre was looked up before that, from the layout as it stood.
        w().simulate_mouse_move(at);
        w().simulate_click(at);
        settle();
    }
    // Whether the device pixel under a logical point has `colour`, give or take rounding.
    bool shows(ui::Point<ui::Pixels> at, ui::Hsla colour) {
        float scale = w().scale_factor();
        // Logical points are multiplied by the scale and truncated: at scale 2 a logical x of 10.5
        // reads device column 21.
        uint32_t pixel = w().last_frame().pixel(static_cast<int>(at.x.value * scale),
                                                static_cast<int>(at.y.value * scale));
        ui::Rgba want = colour.to_rgba();
        auto channel = [&](int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
        auto near = [](int got, float wanted) {
            // Wanted channels run from 0 to 1 and the pixel's from 0 to 255. A wanted 0.5 rounds
            // to 128, so 126 to 130 pass.
            return std::abs(got - static_cast<int>(std::lround(wanted * 255))) <= 2;
        };
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The top byte is not
        // compared.
        return near(channel(16), want.r) && near(channel(8), want.g) && near(channel(0), want.b);
    }
};

TEST(WindowFrameTest, PressesOnTheTitleBarsMoveTheEdgesResizeAndTheRestIsTheApps) {
    // Hit tests take logical points, so one table of points has to hold at both scales.
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        FramedWindow t;
        auto work = t.project("Work");
        t.task("Write the report", work);
        t.open_framed(scale);
        t.click_on("Work");
        // Read from the open window, so the header and strip points follow the sidebar's edge
        // instead of assuming a width.
        float sidebar = t.q().sidebar_width_shown;
        struct Case {
            const char* what;
            ui::Point<ui::Pixels> at;
            WindowHitArea area;
        };
        auto p = [](float x, float y) { return ui::Point<ui::Pixels> { ui::px(x), ui::px(y) }; };
        // The buttons are looked up while the table is built, before anything is maximised. Edges
        // win over what lies beneath: at the same x the header gives ResizeTop at y = 1 and Drag
        // at y = 26. Corners reach further along an edge than a single point: (12, 1) is still the
        // corner.
        const Case cases[] = {
            { "header", p(sidebar + 200, 26), WindowHitArea::Drag },
            { "sidebar's strip", p(sidebar - 60, 26), WindowHitArea::Drag },
            { "app menu button", p(36, 26), WindowHitArea::Normal },
            { "tab", t.centre_of("Next"), WindowHitArea::Normal },
            { "minimize", t.centre_of("Minimize"), WindowHitArea::Minimize },
            { "maximize", t.centre_of("Maximize"), WindowHitArea::Maximize },
            { "close", t.centre_of("Close"), WindowHitArea::Close },
            { "task list", p(sidebar + 200, 300), WindowHitArea::Normal },
            { "sidebar list", p(100, 200), WindowHitArea::Normal },
            { "top edge over the header", p(sidebar + 200, 1), WindowHitArea::ResizeTop },
            { "bottom edge", p(400, height - 2), WindowHitArea::ResizeBottom },
            { "left edge", p(1, 300), WindowHitArea::ResizeLeft },
            { "right edge", p(width - 1, 300), WindowHitArea::ResizeRight },
            { "top left corner", p(2, 2), WindowHitArea::ResizeTopLeft },
            { "top left corner along the top", p(12, 1), WindowHitArea::ResizeTopLeft },
            { "top right corner", p(width - 2, 2), WindowHitArea::ResizeTopRight },
            { "bottom left corner", p(2, height - 2), WindowHitArea::ResizeBottomLeft },
            { "bottom right corner along the side", p(width - 1, height - 12),
              WindowHitArea::ResizeBottomRight },
        };
        for (const Case& c : cases) {
            EXPECT_EQ(t.w().hit_test(c.at), c.area) << c.what;
        }
        // A maximised window has no edges to pull: the header reaches the screen's top.
        t.press_button("Maximize");
        // This is the point that gave ResizeTop in the table, so the change comes from the
        // window's state alone.
        EXPECT_EQ(t.hit(sidebar + 200, 1), WindowHitArea::Drag);
        EXPECT_EQ(t.hit(1, 300), WindowHitArea::Normal);
        EXPECT_EQ(t.hit(width - 1, height - 1), WindowHitArea::Normal);
        t.shot(fmt::format("frame_maximized@{}x", static_cast<int>(scale)));
        t.press_button("Restore");
        EXPECT_EQ(t.hit(1, 300), WindowHitArea::ResizeLeft);
    }
}

TEST(WindowFrameTest, EachButtonActsOnTheWindowThroughClicks) {
    FramedWindow t;
    t.task("Water the plants");
    t.open_framed();
    t.shot("frame@1x");
    t.press_button("Minimize");
    EXPECT_TRUE(t.w().is_minimized());
    // Shows that the click reached one button and did not also trigger its neighbour.
    EXPECT_FALSE(t.w().is_maximized());

    // The window still counts as minimised here, and the simulated clicks reach it all the same.
    t.press_button("Maximize");
    EXPECT_TRUE(t.w().is_maximized());
    // The button now restores, and says so.
    EXPECT_FALSE(t.labelled("Maximize"));
    t.press_button("Restore");
    EXPECT_FALSE(t.w().is_maximized());
    EXPECT_TRUE(t.labelled("Maximize"));
    // Three button presses so far, and none of them may have been taken for a drag of the title
    // bar.
    EXPECT_EQ(t.w().window_moves(), 0);

    // A press on a button that turns into a drag moves no window, and its release elsewhere
    // presses nothing.
    auto at = t.centre_of("Minimize");
    // The first press left the window minimised. Without this reset the is_minimized() check after
    // the drag would fail whatever the drag did.
    t.w().simulate_unminimize();
    t.w().simulate_mouse_down(at);
    t.w().simulate_mouse_move({ at.x - ui::px(10), at.y + ui::px(4) });
    t.w().simulate_mouse_move({ at.x - ui::px(40), at.y + ui::px(8) });
    t.w().simulate_mouse_up({ at.x - ui::px(40), at.y + ui::px(8) });
    t.settle();
    EXPECT_EQ(t.w().window_moves(), 0);
    EXPECT_FALSE(t.w().is_minimized());

    // The header's own rules hold beside the buttons: a move after a press moves the window,
    // a double click maximises.
    float sidebar = t.q().sidebar_width_shown;
    ui::Point<ui::Pixels> header { ui::px(sidebar + 150), ui::px(26) };
    // window_moves() is a running count, 0 until here, so the 1 below belongs to this drag.
    t.drag_by(header, 6);
    EXPECT_EQ(t.w().window_moves(), 1);
    t.double_click(header);
    EXPECT_TRUE(t.w().is_maximized());
    // The gesture toggles: the same double click on a maximised window puts it back.
    t.double_click(header);
    EXPECT_FALSE(t.w().is_maximized());

    // Close comes last because it takes the window away. From here the case asks the app by handle
    // and the platform for its list, since w() would have nothing to return.
    auto close = t.centre_of("Close");
    t.w().simulate_mouse_move(close);
    t.w().simulate_click(close);
    t.platform.run_until_parked();
    EXPECT_EQ(t.app.window(t.window_handle), nullptr);
    EXPECT_TRUE(t.platform.windows().empty());
}

TEST(WindowFrameTest, TheSidebarStripMovesAndMaximisesAsTheHeaderDoes) {
    FramedWindow t;
    t.open_framed();
    ui::Point<ui::Pixels> strip { ui::px(t.q().sidebar_width_shown - 60), ui::px(26) };
    // The press has already been released when the pointer moves, so the move must not be taken
    // for a drag.
    t.w().simulate_click(strip);
    t.settle();
    t.w().simulate_mouse_move({ strip.x + ui::px(10), strip.y });
    EXPECT_EQ(t.w().window_moves(), 0) << "a short click hands the pointer to no one";
    t.w().simulate_mouse_down(strip);
    // Two moves within one press must count as one window move, not two.
    t.w().simulate_mouse_move({ strip.x + ui::px(4), strip.y });
    t.w().simulate_mouse_move({ strip.x + ui::px(12), strip.y });
    t.w().simulate_mouse_up({ strip.x + ui::px(12), strip.y });
    EXPECT_EQ(t.w().window_moves(), 1);
    t.double_click(strip);
    EXPECT_TRUE(t.w().is_maximized());
    // Still the 1 from the drag: maximising by double click starts no move of its own.
    EXPECT_EQ(t.w().window_moves(), 1);
}

TEST(WindowFrameTest, ButtonsSitWhereTheDesktopPutsThem) {
    struct Case {
        const char* layout;
        std::vector<WindowButton> left;
        std::vector<WindowButton> right;
    };
    // The layout text serves as the trace label; the two lists are what the platform is given.
    // Their order is the order expected on screen, from left to right.
    const Case cases[] = {
        { "default", {}, { WindowButton::Minimize, WindowButton::Maximize, WindowButton::Close } },
        { "close,minimize,maximize:",
          { WindowButton::Close, WindowButton::Minimize, WindowButton::Maximize },
          {} },
        { "appmenu:close", {}, { WindowButton::Close } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        FramedWindow t;
        t.platform.set_window_button_layout({ c.left, c.right });
        t.open_framed();
        float sidebar = t.q().sidebar_width_shown;
        // The lambda returns nothing, so a fatal assertion inside it leaves just the lambda and
        // the checks after the call still run.
        auto check_side = [&](const std::vector<WindowButton>& buttons, bool at_left) {
            // Starting at -1 lets a first button at x = 0 pass; after that each one must begin
            // strictly to the right of the one before.
            float previous = -1;
            for (WindowButton button : buttons) {
                const char* label = kit::window_button_label(button, false);
                auto bounds = t.labelled(label);
                ASSERT_TRUE(bounds) << label;
                if (at_left) {
                    // At the left end of the sidebar's strip, before the menu button.
                    EXPECT_LT(bounds->origin.x + bounds->size.width, 120) << label;
                } else {
                    // At the right end of the header.
                    EXPECT_GT(bounds->origin.x, sidebar + 300) << label;
                    // The last button keeps 14 from the window's right edge: 760 - 14 gives 746,
                    // with half a pixel allowed for rounding.
                    EXPECT_LE(bounds->origin.x + bounds->size.width, width - 14 + 0.5F) << label;
                }
                EXPECT_GT(bounds->origin.x, previous) << label;
                previous = bounds->origin.x;
                EXPECT_EQ(bounds->size.width, kit::window_button_size_px);
                EXPECT_NEAR(bounds->origin.y + bounds->size.height / 2, 26, 1) << label;
            }
        };
        check_side(c.left, true);
        check_side(c.right, false);
        // Counts over all three buttons, so one the layout leaves out is caught too:
        // "appmenu:close" must give 1.
        size_t shown = 0;
        for (WindowButton button : { WindowButton::Minimize, WindowButton::Maximize, WindowButton::Close }) {
            shown += t.labelled(kit::window_button_label(button, false)).has_value();
        }
        EXPECT_EQ(shown, c.left.size() + c.right.size());
        if (!c.left.empty()) {
            // The menu button moves along: it stays clickable beside the buttons.
            auto last = t.labelled(kit::window_button_label(c.left.back(), false));
            ASSERT_TRUE(last);
            // The strip around the menu button would answer Drag, so Normal shows that the menu
            // button has moved here.
            EXPECT_EQ(t.hit(last->origin.x + last->size.width + window_gap_to_menu, 26),
                      WindowHitArea::Normal);
            t.shot("frame_left@1x");
        }
    }
}

TEST(WindowFrameTest, ButtonsLightUpUnderThePointerAtEveryScale) {
    for (float scale : { 1.0F, 2.0F }) {
        SCOPED_TRACE(scale);
        FramedWindow t;
        t.open_framed(scale);
        const kit::ThemeColors& colours = kit::Theme::global(t.app).colors;
        auto bounds = t.labelled("Close");
        ASSERT_TRUE(bounds);
        EXPECT_EQ(bounds->size.width, kit::window_button_size_px);
        // Inside the round button, clear of the cross.
        ui::Point<ui::Pixels> spot { ui::px(bounds->origin.x + 4), ui::px(bounds->origin.y + 12) };
        // With the pointer elsewhere the button has no fill that differs from the header. The spot
        // is off centre, so the later checks see the background change and not the cross.
        EXPECT_TRUE(t.shows(spot, Palette::current(t.app).header));
        t.w().simulate_mouse_move(t.centre_of("Close"));
        t.settle();
        EXPECT_TRUE(t.shows(spot, colours.secondary));
        t.shot(fmt::format("frame_hover@{}x", static_cast<int>(scale)));
        // The button is held, not clicked, so the pressed colour can be read before the release.
        t.w().simulate_mouse_down(t.centre_of("Close"));
        t.settle();
        EXPECT_TRUE(t.shows(spot, colours.secondary_hover));
        // Let go outside: the window stays.
        t.w().simulate_mouse_move({ ui::px(400), ui::px(300) });
        t.w().simulate_mouse_up({ ui::px(400), ui::px(300) });
        t.settle();
        EXPECT_NE(t.app.window(t.window_handle), nullptr);
    }
}

TEST(WindowFrameTest, WithoutItsOwnFrameTheHeaderStaysAsItWas) {
    struct Case {
        const char* what;
        bool asks;
        bool refused;
    };
    // Both ways must end in the same place: a window that never asked for its own frame, and one
    // that asked and was turned down.
    const Case cases[] = {
        { "not asked", false, false },
        { "refused by the window manager", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramedWindow t;
        t.platform.set_refuses_client_decorations(c.refused);
        t.open(1, c.asks ? ui::WindowDecorations::Client : ui::WindowDecorations::Server);
        // Checks what was granted, which in the refused case differs from what was asked.
        EXPECT_EQ(t.window().window_decorations(), ui::WindowDecorations::Server);
        for (const char* label : { "Minimize", "Maximize", "Close" }) {
            EXPECT_FALSE(t.labelled(label)) << label;
        }
        float sidebar = t.q().sidebar_width_shown;
        // The platform is told nothing about a title bar here, so the moves below have to come
        // from the header's own mouse handling.
        EXPECT_EQ(t.hit(sidebar + 200, 26), WindowHitArea::Normal);
        EXPECT_EQ(t.hit(1, 300), WindowHitArea::Normal);
        // The header still moves and maximises the window itself.
        ui::Point<ui::Pixels> header { ui::px(sidebar + 150), ui::px(26) };
        t.drag_by(header, 6);
        EXPECT_EQ(t.w().window_moves(), 1);
        t.double_click(header);
        EXPECT_TRUE(t.w().is_maximized());
    }
}

} // namespace
} // namespace quenza
