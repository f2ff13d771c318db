// The cached task list: lookups by id stay right through every reordering, and copies and
// comparisons behave as a vector of tasks would.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/store/task_list.h"

namespace quenza::store::testing {
namespace {

// The title is derived from the id, so a test can tell by the title which task it got even after
// the id has changed.
Task with_id(std::int64_t id) {
    Task task;
    task.id = id;
    task.title = "task " + std::to_string(id);
    return task;
}

std::vector<std::int64_t> ids(const TaskList& list) {
    std::vector<std::int64_t> result;
    for (const Task& task : list) {
        result.push_back(task.id);
    }
    return result;
}

TEST(TaskList, FindsEveryTaskAfterMovesInsertsAndErases) {
    TaskList list(std::vector { with_id(1), with_id(2), with_id(3), with_id(4), with_id(5) });
    // Each move puts the task at the first iterator in front of the second, both read against the
    // order before the move: 1 goes to the end, then 5 goes from index 3 to index 1, and moving 3
    // in front of its own successor changes nothing.
    list.move(list.begin(), list.end());
    EXPECT_EQ(ids(list), (std::vector<std::int64_t> { 2, 3, 4, 5, 1 }));
    list.move(list.begin() + 3, list.begin() + 1);
    EXPECT_EQ(ids(list), (std::vector<std::int64_t> { 2, 5, 3, 4, 1 }));
    list.move(list.begin() + 2, list.begin() + 3);
    EXPECT_EQ(ids(list), (std::vector<std::int64_t> { 2, 5, 3, 4, 1 }));
    list.insert(list.begin() + 2, with_id(9));
    list.erase(list.position(*list.find(4)));
    list.erase_if([](const Task& task) { return task.id == 2; });
    list.merge({ with_id(7) }, [](const Task& a, const Task& b) { return a.id > b.id; });
    // Asks find and position about each id that is left, so a position remembered from before one
    // of the changes shows up as a missing or wrong task.
    for (std::int64_t id : ids(list)) {
        ASSERT_NE(list.find(id), nullptr) << id;
        EXPECT_EQ(list.find(id)->id, id);
        EXPECT_EQ(list.position(*list.find(id))->id, id);
    }
    EXPECT_EQ(list.find(4), nullptr);
    EXPECT_EQ(list.find(2), nullptr);
    // Five at the start, plus 9 and 7, less 4 and 2.
    EXPECT_EQ(list.size(), 5u);
}

TEST(TaskList, TaskWhoseIdWasEditedInPlaceIsFoundByItsNewId) {
    TaskList list(std::vector { with_id(1), with_id(2) });
    // No call tells the list of this edit, nor of the swaps reverse makes below, so find must not
    // trust what it remembered earlier.
    list[0].id = 10;
    ASSERT_NE(list.find(10), nullptr);
    EXPECT_EQ(list.find(10)->title, "task 1");
    EXPECT_EQ(list.find(1), nullptr);
    std::ranges::reverse(list);
    EXPECT_EQ(list.find(2)->title, "task 2");
    EXPECT_EQ(list.front().id, 2);
}

TEST(TaskList, CopiesAreIndependentAndCompareAsVectors) {
    TaskList list(std::vector { with_id(1), with_id(2) });
    TaskList copy = list;
    // find hands out a pointer into the copy's own tasks, so this write must not reach the list it
    // was copied from.
    copy.find(1)->title = "changed";
    EXPECT_EQ(list.find(1)->title, "task 1");
    EXPECT_NE(list, copy);
    std::vector<Task> plain = list;
    EXPECT_EQ(list, plain);
    EXPECT_EQ(plain, list);
    plain.pop_back();
    EXPECT_NE(list, plain);
    copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_EQ(copy.find(2)->title, "task 2");
}

} // namespace
} // namespace quenza::store::testing
