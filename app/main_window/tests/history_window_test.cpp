// Undo and redo through the window's keys after long random sessions of edits made with the
// keyboard, the sidebar and the Trash's menu (purges included): Ctrl+Z until nothing is left,
// then Ctrl+Shift+Z until nothing is left, must give back the store as it was.

#include <random>

#include "app/main_window/tests/main_window_fixture.h"

namespace quenza {
namespace {

struct Snapshot {
    std::vector<store::Task> tasks;
    std::vector<store::Project> projects;

    bool operator==(const Snapshot&) const = default;
};

std::string describe(const Snapshot& snapshot) {
    std::string text;
    for (auto& t : snapshot.tasks) {
        text += fmt::format(
            "task {} '{}' project {} list {} started {} ranks {}/{} done {} del {} flag {} ping {}\n", t.id,
            t.title, t.project_id.value_or(0), static_cast<int>(t.list), t.started, t.all_rank,
            t.project_rank, t.completed.value_or(0), t.deleted.value_or(0), t.flagged, t.pinged);
    }
    for (auto& p : snapshot.projects) {
        text += fmt::format("project {} '{}' del {}\n", p.id, p.title, p.deleted.value_or(0));
    }
    return text;
}

class HistorySession : public MainWindowTest {
public:
    void TestBody() override {}

    Snapshot snapshot() {
        Snapshot result { { q().store.tasks().begin(), q().store.tasks().end() }, q().store.projects() };
        std::ranges::sort(result.tasks, {}, &store::Task::id);
        std::ranges::sort(result.projects, {}, &store::Project::id);
        return result;
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    // Views without tasks have no sidebar row; those are skipped.
    void show(const char* view) {
        keys("escape");
        if (labelled(view)) {
            click_on(view);
        }
    }

    // A draft typed into the list and saved with Enter; Escape closes the next one it opens.
    void type_task(const char* opener) {
        keys(opener);
        type(fmt::format("t{}", ++names).c_str());
        keys("enter");
        keys("escape");
    }

    // The first Trash row's menu, then its restore item or the purge and the alert's button.
    void trash_row(bool purge) {
        show("Trash");
        const auto& trashed = q().store.tasks();
        auto found =
            std::ranges::find_if(trashed, [](const store::Task& t) { return t.deleted.has_value(); });
        if (found == trashed.end() || !labelled(found->title)) {
            return;
        }
        right_click_on(std::string(found->title));
        auto labels = popup_labels();
        if (labels.empty()) {
            return;
        }
        const char* item = purge ? "Delete Permanently…" : labels.front().c_str();
        if (!labelled(item)) {
            keys("escape");
            return;
        }
        click_on(item);
        if (purge) {
            platform.advance_clock(std::chrono::milliseconds(400));
            settle();
            keys("tab enter");
        }
        show("Now");
    }

    void random_edit() {
        static const char* const views[] = { "Inbox", "Now", "Next", "Started", "Flagged", "Work" };
        static const char* const commands[] = {
            "s", "f", "p", "o", "e", "cmd-k", "cmd-up", "cmd-down", "down", "up", "shift-down", "backspace"
        };
        switch (pick(8)) {
        case 0:
            type_task("cmd-n");
            break;
        case 1:
            type_task("space");
            break;
        case 2:
        case 3:
        case 4:
            keys(commands[pick(std::size(commands))]);
            break;
        case 5:
            // The title edited in place: one step when the editor closes.
            keys("enter");
            type("x");
            keys("escape");
            break;
        case 6:
            show(views[pick(std::size(views))]);
            break;
        case 7:
            trash_row(pick(2) == 0);
            break;
        }
        platform.advance_clock(std::chrono::milliseconds(2500));
        settle();
    }

    // Presses `key` until `stack` is empty; each press must take exactly one step.
    void press_until_empty(const char* key, const std::vector<store::Change>& stack) {
        while (!stack.empty()) {
            auto depth = stack.size();
            keys(key);
            ASSERT_EQ(stack.size(), depth - 1) << key << " did not take a step";
        }
    }

    std::mt19937 random;
    int names { 0 };
};

TEST(HistoryThroughTheWindow, RedoAfterUndoingEverythingRestoresEveryEdit) {
    for (unsigned seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        HistorySession t;
        t.random.seed(seed);
        auto work = t.project("Work");
        t.task("Plan", work);
        t.task("Call");
        t.task("Read", std::nullopt, store::ListChoice::Next);
        t.open();
        t.show("Now");
        t.keys("down");
        for (int i = 0; i < 30; ++i) {
            t.random_edit();
        }
        t.show("Now");
        auto before = t.snapshot();
        ASSERT_NO_FATAL_FAILURE(t.press_until_empty("cmd-z", t.q().store.undo_stack()));
        ASSERT_NO_FATAL_FAILURE(t.press_until_empty("cmd-shift-z", t.q().store.redo_stack()));
        auto after = t.snapshot();
        EXPECT_EQ(after, before) << "before:\n" << describe(before) << "after redo:\n" << describe(after);
    }
}

} // namespace
} // namespace quenza
