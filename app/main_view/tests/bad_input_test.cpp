// A store failure is reported and the view stays what the database says; titles no user
// would type (huge, or invalid UTF-8 from a synced row) are shown, edited and saved.

#include "app/main_view/tests/main_view_fixture.h"

#include <nlohmann/json.hpp>

#include "base/sqlite.h"

namespace quenza::test {
namespace {

class BadInputTest : public MainViewTest {};

TEST_F(BadInputTest, ALockedDatabaseIsReportedAndNothingIsHalfApplied) {
    auto id = task("locked out");
    open_view();
    act([&](Quenza& self, ui::Window&, Cx&) { self.select_task_with_modifiers(id, {}); });
    // What the user is told is under test here, not how long the store waits for the lock.
    act([](Quenza& self, ui::Window&, Cx&) {
        self.store.connection().set_busy_timeout(std::chrono::milliseconds(50));
    });
    auto other = *base::sqlite::Connection::open(database());
    ok(other.execute("BEGIN IMMEDIATE"));
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.toggle_flagged(w, cx); });
    ASSERT_TRUE(q().error);
    EXPECT_EQ(*q().error, "Couldn’t save: database is locked");
    EXPECT_FALSE(q().store.task(id)->flagged);
    EXPECT_EQ(q().selected_tasks, std::vector { id });
    ok(other.execute("ROLLBACK"));
    act([](Quenza& self, ui::Window& w, Cx& cx) { self.toggle_flagged(w, cx); });
    EXPECT_FALSE(q().error);
    EXPECT_TRUE(q().store.task(id)->flagged);
}

TEST_F(BadInputTest, HugeAndInvalidTitlesAreShownEditedAndSaved) {
    task("seed");
    auto connection = *base::sqlite::Connection::open(database());
    std::string huge(100000, 'x');
    ok(connection.run(
        "INSERT INTO tasks (title, notes, list, inbox, all_rank, project_rank) VALUES (?1, '', 0, 0, 5, 5)",
        huge));
    ok(connection.execute("INSERT INTO tasks (title, notes, list, inbox, all_rank, project_rank) "
                          "VALUES (CAST(X'41FF42C3' AS TEXT), '', 0, 0, 9, 9)"));
    open_view();
    auto titles = visible_titles();
    ASSERT_EQ(titles.size(), 3U);
    EXPECT_EQ(titles[0], std::string("A\xff"
                                     "B\xc3"));
    EXPECT_EQ(titles[1].size(), 100000U);

    auto invalid = q().visible_tasks()[0]->id;
    auto big = q().visible_tasks()[1]->id;
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.begin_edit(big, w, cx); });
    type_into(&Quenza::task_title, "!");
    EXPECT_EQ(q().store.task(big)->title.size(), 100001U);
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.begin_edit(invalid, w, cx); });
    // Untouched, the stored bytes stay as they are; the field holds UTF-8 text, so it shows the
    // invalid bytes as U+FFFD and an edit stores them that way.
    EXPECT_EQ(q().store.task(invalid)->title, std::string("A\xff"
                                                          "B\xc3"));
    type_into(&Quenza::task_title, "!");
    EXPECT_EQ(q().store.task(invalid)->title, "A\uFFFDB\uFFFD!");
    EXPECT_FALSE(q().error);

    // The row popup carries the title to the menu as valid JSON.
    act([&](Quenza& self, ui::Window& w, Cx& cx) { self.show_task_menu(invalid, { 10, 10 }, w, cx); });
    platform.run_until_parked();
    ASSERT_TRUE(q().shown_menu);
    auto json = nlohmann::json::parse(q().shown_menu->json, nullptr, false);
    EXPECT_FALSE(json.is_discarded());
}

} // namespace
} // namespace quenza::test
