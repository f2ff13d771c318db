// What is being typed stays in view: the project-name row in a full sidebar, and the caret of a
// task's notes in the smallest window, where the card is taller than the list.

#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

class TypingInViewTest : public MainWindowTest {
public:
    // The project-name field lies in the sidebar's visible rows, above the "+" floating over
    // their bottom.
    ::testing::AssertionResult name_row_in_view() {
        const TextField& field = q().project_name.read(app);
        auto add = labelled("New project");
        if (!q().new_project_open || !field.input_bounds || !add) {
            return ::testing::AssertionFailure() << "no project-name row drawn";
        }
        float top = field.input_bounds->origin.y.value;
        float bottom = top + field.input_bounds->size.height.value;
        float visible_top = q().sidebar_scroll.bounds().origin.y.value;
        if (top < visible_top || bottom > add->origin.y) {
            return ::testing::AssertionFailure()
                   << "the row spans " << top << ".." << bottom << ", the visible rows " << visible_top
                   << ".." << add->origin.y;
        }
        return ::testing::AssertionSuccess();
    }

    // The caret of the focused `field`, where it was painted, lies in the task list's viewport
    // and in the window.
    ::testing::AssertionResult caret_in_view(const ui::Entity<TextField>& entity) {
        const TextField& field = entity.read(app);
        if (!window().is_focused(field.focus_handle)) {
            return ::testing::AssertionFailure() << "the field lost the focus";
        }
        if (!field.last_layout || !field.last_layout->cursor_bounds || !field.last_bounds ||
            !field.input_bounds) {
            return ::testing::AssertionFailure() << "no caret painted";
        }
        // The caret is placed without the field's own scrolling.
        float scrolled = field.last_bounds->origin.y.value - field.input_bounds->origin.y.value;
        float top = field.last_layout->cursor_bounds->origin.y.value + scrolled;
        float bottom = top + field.last_layout->cursor_bounds->size.height.value;
        ui::Bounds<ui::Pixels> list = q().list_scroll.bounds();
        float list_top = list.origin.y.value;
        float list_bottom =
            std::min(list_top + list.size.height.value, window().viewport_size().height.value);
        if (top < list_top || bottom > list_bottom) {
            return ::testing::AssertionFailure() << "the caret spans " << top << ".." << bottom
                                                 << ", the list " << list_top << ".." << list_bottom;
        }
        return ::testing::AssertionSuccess();
    }

    // The wheel over the sidebar, just as far as its top.
    void scroll_sidebar_to_top() {
        float to_top = -q().sidebar_scroll.offset().y.value;
        platform.last_window()->simulate_scroll_wheel({ ui::px(100), ui::px(200) },
                                                      ui::ScrollDelta { ui::ScrollUnit::Pixels, 0, to_top });
        settle();
        ASSERT_EQ(q().sidebar_scroll.offset().y.value, 0);
    }
    void smallest_window() {
        platform.last_window()->simulate_resize({ ui::px(560), ui::px(360) });
        settle();
    }
    // Past the opening motion of a card.
    void opened() {
        platform.advance_clock(std::chrono::milliseconds(300));
        settle();
    }
};

TEST_F(TypingInViewTest, TheNewProjectRowOfAFullSidebarIsScrolledIntoViewAndKeptThereWhileTyping) {
    auto home = project("Home");
    for (int i = 0; i < 30; ++i) {
        project(fmt::format("Project {}", i));
    }
    for (int i = 0; i < 20; ++i) {
        project(fmt::format("Room {}", i), home);
    }
    open();
    // "+" names a new project below the last one; "Create Subproject" a subproject below the
    // last of Home's.
    for (const char* start : { "New project", "Create Subproject" }) {
        SCOPED_TRACE(start);
        if (std::string_view(start) == "Create Subproject") {
            scroll_sidebar_to_top();
            right_click_on("Home");
        }
        click_on(start);
        ASSERT_TRUE(q().new_project_open);
        EXPECT_TRUE(name_row_in_view());
        shot(fmt::format("name-row-in-view-{}@1x", start[0] == 'N' ? "project" : "subproject"));

        // Scrolled away by the wheel, the row comes back with the next key typed.
        scroll_sidebar_to_top();
        EXPECT_FALSE(name_row_in_view());
        type("x");
        EXPECT_TRUE(name_row_in_view());
        keys("escape");
    }
}

TEST_F(TypingInViewTest, TheCaretAtTheEndOfLongNotesStaysInViewInTheSmallestWindow) {
    std::string notes;
    for (int i = 0; i < 30; ++i) {
        notes += fmt::format("line {}\n", i);
    }
    ASSERT_TRUE(seed->create_with_notes("Long notes", notes, std::nullopt, store::ListChoice::Now));
    task("Walk the dog");
    open();
    smallest_window();
    click_on("Now");
    // The open card of a task with long notes, typed at their end; and a new task's notes.
    for (const char* start : { "card", "draft" }) {
        SCOPED_TRACE(start);
        bool card = std::string_view(start) == "card";
        if (card) {
            click_on("Long notes", {}, 2);
            ASSERT_TRUE(q().editing_task);
        } else {
            keys("cmd-n");
            ASSERT_TRUE(q().new_task_open);
            type("more");
        }
        opened();
        keys("tab");
        keys("cmd-end");
        const ui::Entity<TextField>& field = card ? q().task_notes : q().new_task_notes;
        for (int line = 0; line < 24; ++line) {
            SCOPED_TRACE(line);
            type("more");
            ASSERT_TRUE(caret_in_view(field));
            keys("enter");
            ASSERT_TRUE(caret_in_view(field));
        }
        shot(fmt::format("caret-in-view-{}@1x", start));
        keys("escape");
        keys("escape");
    }
}

} // namespace
} // namespace quenza
