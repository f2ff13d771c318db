// The main window as a screen reader walks it: every control a person can act on is announced
// once, with its role and its name, in each of the window's states that add controls.

#include "app/main_window/tests/main_window_fixture.h"
#include "tests/support/accessibility_walk.h"

namespace quenza {
namespace {

// The tests fill the store through the fixture's seed, open the window, and drive it by clicks and
// keys. After each step they read the accessibility tree afresh, so a check speaks of the state
// the last click left behind. One test counts announcements by role and name in one view after
// another; the other looks up single rows and reads their selected flag.
class AccessibilityWindowTest : public MainWindowTest {
public:
    const ui::AccessibilityTree& tree() { return ui::element_window(window()).accessibility(); }
    // Added to failure messages only; the role is printed as its enum number, followed by the name
    // in quotes.
    std::string listing() {
        std::string text;
        for (const auto& control : test_support::announced_controls(tree())) {
            text += fmt::format("  {} \"{}\"\n", static_cast<int>(control.role), control.label);
        }
        return text;
    }
    // Each named control is announced exactly once, and the walk finds no fault.
    void expect_announced_once(std::initializer_list<std::pair<ui::Role, std::string_view>> expected) {
        // One walk serves all the expected pairs. The count must be exactly 1, so a missing
        // control (0) fails as surely as a doubled one (2). Controls outside the list are not
        // counted here.
        auto controls = test_support::announced_controls(tree());
        for (const auto& [role, label] : expected) {
            EXPECT_EQ(test_support::count_announced(controls, role, label), 1u)
                << static_cast<int>(role) << " \"" << label << "\" in\n"
                << listing();
        }
        // Faults are gathered from the whole tree, so one on a control that nobody listed fails
        // the test too.
        for (const std::string& fault : test_support::announcement_faults(tree())) {
            ADD_FAILURE() << fault << " in\n" << listing();
        }
    }
};

TEST_F(AccessibilityWindowTest, EveryControlIsAnnouncedOnceWithItsRoleAndName) {
    auto garden = project("Garden");
    // The address in the notes is what gives this row its "Open link from" control, expected
    // below.
    seed->create_with_notes("Plant bulbs", "see https://bulbs.example/autumn", garden,
                            store::ListChoice::Now);
    task("Buy milk", std::nullopt, store::ListChoice::Inbox);
    open();
    click_on("Now");
    expect_announced_once({ { ui::Role::Button, "New project" },
                            { ui::Role::CheckBox, "Complete Plant bulbs" },
                            { ui::Role::Link, "Open link from Plant bulbs" } });

    click_on("Inbox");
    expect_announced_once({ { ui::Role::Tab, "Tasks" },
                            { ui::Role::Tab, "Notes" },
                            { ui::Role::CheckBox, "Complete Buy milk" } });

    click_on("Buy milk", {}, 2);
    // Without an open card its two fields cannot be there, so the test stops here.
    ASSERT_TRUE(q().editing_task);
    expect_announced_once({ { ui::Role::TextField, "Task title" }, { ui::Role::TextArea, "Task notes" } });
    keys("escape");

    click_on("Notes");
    expect_announced_once({ { ui::Role::TextArea, "Project notes" } });
}

// A screen reader hears which rows are selected, in every list, and finds the task list by name.
TEST_F(AccessibilityWindowTest, RowsTellWhetherTheyAreSelected) {
    task("Buy milk");
    task("Call the bank");
    auto filed = task("Filed the receipt");
    // Toggling completes the task, which puts its row in the Archive case below.
    ASSERT_TRUE(seed->toggle_many({ filed }));
    auto bill = task("Old gas bill");
    ASSERT_TRUE(seed->delete_many({ bill }));
    open();
    // If several rows share the label, the last one in the tree counts.
    auto selected = [&](std::string_view label) {
        const ui::AccessibilityNode* row = nullptr;
        for (const ui::AccessibilityNode& node : tree().nodes()) {
            if (node.info.role == ui::Role::ListItem && node.info.label == label) {
                row = &node;
            }
        }
        EXPECT_TRUE(row) << label;
        // An empty optional equals neither false nor true, so a row that is missing or does not
        // tell its state fails both kinds of check.
        return row ? row->info.selected : std::optional<bool> {};
    };
    struct Case {
        const char* view;
        const char* clicked;
        // Null where the view has only one seeded row to look at.
        const char* other;
    };
    const Case cases[] = {
        { "Now", "Buy milk", "Call the bank" },
        { "Archive", "Filed the receipt", nullptr },
        { "Trash", "Old gas bill", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        click_on(c.view);
        EXPECT_EQ(selected(c.clicked), false);
        click_on(c.clicked);
        EXPECT_EQ(selected(c.clicked), true);
        // The click must select its own row alone; the neighbour still has to say false.
        if (c.other) {
            EXPECT_EQ(selected(c.other), false);
        }
        ASSERT_TRUE(tree().find("Tasks"));
    }
}

} // namespace
} // namespace quenza
