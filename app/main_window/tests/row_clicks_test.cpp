// The start click on a task row, its check box and its link: Ctrl+Alt with the left button starts
// the task (and opens the link), as the text fields add cursors with it. Alt alone, which window
// managers take for moving windows, makes an ordinary click.

#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

const ui::Modifiers ctrl_alt { .alt = true, .platform = true };
const ui::Modifiers alt_only { .alt = true };

TEST_F(MainWindowTest, CtrlAltClickStartsATaskFromItsRowCheckBoxAndLinkWhereAltAloneDoesNot) {
    struct Case {
        const char* name;
        const char* label; // "{}" stands for the task's title
        ui::Modifiers modifiers;
        bool started;
        bool completed;
        bool selected;
        bool opens_link;
    };
    // The one that completes its task goes last: its row then leaves the list.
    const Case cases[] = {
        { "ctrl-alt on the row", "{}", ctrl_alt, true, false, false, false },
        { "alt on the row", "{}", alt_only, false, false, true, false },
        { "ctrl-alt on the check box", "Complete {}", ctrl_alt, true, false, false, false },
        { "ctrl-alt on the link", "Open link from {}", ctrl_alt, true, false, false, true },
        { "alt on the link", "Open link from {}", alt_only, false, false, false, true },
        { "alt on the check box", "Complete {}", alt_only, false, true, false, false },
    };
    std::vector<TaskId> ids;
    for (const Case& c : cases) {
        ids.push_back(*seed->create_with_notes(c.name, fmt::format("https://example.com/{}", ids.size()),
                                               std::nullopt, store::ListChoice::Now));
    }
    open();
    act([](Quenza& q, ui::Window& w, Cx& cx) { q.select_scope(View { ListKind::Now }, w, cx); });
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        size_t opened = platform.opened_urls().size();
        std::vector<TaskId> selected = q().selected_tasks;
        click_on(fmt::format(fmt::runtime(c.label), c.name), c.modifiers);
        const Task* task = q().store.task(ids[i]);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->started, c.started);
        EXPECT_EQ(task->completed.has_value(), c.completed);
        if (c.selected) {
            EXPECT_EQ(q().selected_tasks, std::vector<TaskId> { ids[i] });
        } else if (!c.completed) {
            EXPECT_EQ(q().selected_tasks, selected);
        }
        std::vector<std::string> urls = platform.opened_urls();
        ASSERT_EQ(urls.size(), opened + (c.opens_link ? 1 : 0));
        if (c.opens_link) {
            EXPECT_EQ(urls.back(), fmt::format("https://example.com/{}", i));
        }
        // Past the completed task's linger and every glide, so the next row stands still.
        platform.advance_clock(std::chrono::seconds(3));
        settle();
    }
}

} // namespace
} // namespace quenza
