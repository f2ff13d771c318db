// The header as the window's title bar, and the project menus of the header and of the group
// headings: a move starts only once the pointer moves after a press, a double click maximises
// and restores, and a right press opens the menu of the project it names.

#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

class HeaderTest : public MainWindowTest {
public:
    ui::Point<ui::Pixels> header_point(float dx = 300) {
        return { ui::px(q().sidebar_width_shown + dx), ui::px(26) };
    }
    std::optional<MenuTarget> menu_target() {
        return q().menu_target ? std::optional(q().menu_target->first) : std::nullopt;
    }
    // The tab pill as the last frame painted it: the one 22 px tall quad in the header.
    std::optional<ui::Bounds<float>> pill() {
        std::optional<ui::Bounds<float>> found;
        for (const ui::SceneCommand* command : ui::element_window(window()).scene().commands()) {
            const auto* quad = std::get_if<ui::Quad>(command);
            if (quad && quad->bounds.size.height.value == 22 && quad->bounds.origin.y.value < 52 &&
                quad->bounds.origin.x.value > q().sidebar_width_shown) {
                found =
                    ui::Bounds<float> { { quad->bounds.origin.x.value, quad->bounds.origin.y.value },
                                        { quad->bounds.size.width.value, quad->bounds.size.height.value } };
            }
        }
        return found;
    }
};

// Between two tabs of one view the pill slides; where the view brings another set of tabs, it
// stands under the selected one at once.
TEST_F(HeaderTest, ThePillSlidesBetweenTabsAndJumpsToAnotherViewsTabs) {
    auto work = project("Work");
    task("Write the report", work);
    task("Read the mail", std::nullopt, store::ListChoice::Inbox);
    open();
    click_on("Inbox");
    auto tasks_tab = labelled("Tasks");
    ASSERT_TRUE(tasks_tab && pill());
    EXPECT_EQ(pill()->origin.x, tasks_tab->origin.x);

    click_on("Work");
    platform.advance_clock(std::chrono::milliseconds(40));
    settle();
    auto now_tab = labelled("Now", true);
    ASSERT_TRUE(now_tab && pill());
    EXPECT_EQ(pill()->origin.x, now_tab->origin.x);
    EXPECT_EQ(pill()->size.width, now_tab->size.width);

    auto next_tab = labelled("Next", true);
    ASSERT_TRUE(next_tab);
    click(next_tab->origin.x + 10, next_tab->origin.y + 11);
    platform.advance_clock(std::chrono::milliseconds(40));
    settle();
    ASSERT_TRUE(pill());
    EXPECT_GT(pill()->origin.x, now_tab->origin.x);
    EXPECT_LT(pill()->origin.x, next_tab->origin.x);
}

TEST_F(HeaderTest, AShortClickMovesNothingAndOnePressStartsOneMove) {
    open();
    auto* w = platform.last_window();
    w->simulate_click(header_point());
    settle();
    EXPECT_EQ(w->window_moves(), 0);
    // A move after the click finds nothing armed.
    w->simulate_mouse_move(header_point(310));
    EXPECT_EQ(w->window_moves(), 0);

    w->simulate_mouse_down(header_point());
    w->simulate_mouse_move(header_point(305));
    w->simulate_mouse_move(header_point(320));
    EXPECT_EQ(w->window_moves(), 1);
    w->simulate_mouse_up(header_point(320));
}

TEST_F(HeaderTest, ADoubleClickOnTheHeaderMaximisesAndRestores) {
    open();
    auto* w = platform.last_window();
    w->simulate_click(header_point(), ui::MouseButton::Left, 1);
    w->simulate_click(header_point(), ui::MouseButton::Left, 2);
    settle();
    EXPECT_TRUE(w->is_maximized());
    w->simulate_click(header_point(), ui::MouseButton::Left, 1);
    w->simulate_click(header_point(), ui::MouseButton::Left, 2);
    settle();
    EXPECT_FALSE(w->is_maximized());
    EXPECT_EQ(w->window_moves(), 0);
}

TEST_F(HeaderTest, PressingOnATabAndDraggingMovesNothing) {
    auto work = project("Work");
    task("Write the report", work);
    open();
    click_on("Work");
    // The tabs stand at the header's right end.
    float right = 760 - 14 - 20;
    auto* w = platform.last_window();
    w->simulate_mouse_down({ ui::px(right), ui::px(26) });
    w->simulate_mouse_move({ ui::px(right - 30), ui::px(30) });
    w->simulate_mouse_up({ ui::px(right - 30), ui::px(30) });
    EXPECT_EQ(w->window_moves(), 0);
}

TEST_F(HeaderTest, RightPressesOpenTheMenuOfTheProjectTheyName) {
    auto home = project("Home");
    auto garden = project("Garden", home);
    task("Mow the lawn", garden);
    task("Fix the tap", home);
    open();
    click_on("Now");
    // The subproject's heading in Now names its parent first: "Home · Garden".
    auto heading = labelled("Garden", true);
    ASSERT_TRUE(heading);
    shot("headings@1x");
    struct Case {
        const char* name;
        float dx;
        std::optional<MenuTarget> target;
    };
    // The parent label opens the parent's menu, the rest of the heading the subproject's.
    const Case cases[] = {
        { "parent label", 45, MenuTarget::project(home) },
        { "title", heading->size.width - 20, MenuTarget::project(garden) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys("escape");
        auto* w = platform.last_window();
        ui::Point<ui::Pixels> at { ui::px(heading->origin.x + c.dx),
                                   ui::px(heading->origin.y + heading->size.height / 2) };
        w->simulate_click(at, ui::MouseButton::Right);
        settle();
        settle();
        EXPECT_EQ(menu_target(), c.target);
        auto labels = popup_labels();
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), "Rename");
    }
    keys("escape");

    // The header of a project view opens its menu; the Inbox's opens none.
    click_on("Home");
    platform.last_window()->simulate_click({ ui::px(q().sidebar_width_shown + 60), ui::px(26) },
                                           ui::MouseButton::Right);
    settle();
    settle();
    EXPECT_EQ(menu_target(), MenuTarget::project(home));
    keys("escape");
    click_on("Inbox");
    platform.last_window()->simulate_click({ ui::px(q().sidebar_width_shown + 60), ui::px(26) },
                                           ui::MouseButton::Right);
    settle();
    settle();
    EXPECT_FALSE(menu_target());
}

TEST_F(HeaderTest, InsideAProjectItsSubprojectsHeadingsDoNotRepeatItsName) {
    auto home = project("Home");
    auto garden = project("Garden", home);
    task("Mow the lawn", garden);
    open();
    click_on("Home");
    ASSERT_EQ(q().list_kind, (View { ListKind::Project, home }));
    auto heading = labelled("Garden", true);
    ASSERT_TRUE(heading);
    // In Now this spot is the parent label "Home"; here the heading names only the subproject.
    platform.last_window()->simulate_click(
        { ui::px(heading->origin.x + 30), ui::px(heading->origin.y + heading->size.height / 2) },
        ui::MouseButton::Right);
    settle();
    EXPECT_EQ(menu_target(), MenuTarget::project(garden));
}

} // namespace
} // namespace quenza
