// Drag and drop decisions: the initial and hovered slots, and what each drop writes.

#include "app/main_view/tests/main_view_fixture.h"

namespace quenza::test {
namespace {

using store::ListChoice;

// Seeds a small tree of projects and tasks, then drives the view's drag methods directly. A drag
// runs in a fixed order: seed_fixture, open_view, drag to collect ids, preview, begin_task_drag or
// begin_project_drag, a hover that sets the slot, and the drop.
class DragDropTest : public MainViewTest {
public:
    // Now view: loose | # P: p3 p2 p1 | # P1: sub | # R: r1; S is empty.
    void seed_fixture() {
        // Order of creation matters. A new task goes to the front of its group, so p1, p2, p3 read
        // back as p3, p2, p1, while new projects go to the end and keep the order P, R, S.
        auto p = project("P");
        project("P1", p);
        auto r = project("R");
        project("S");
        task("p1", p);
        task("p2", p);
        task("p3", p);
        task("sub", id_of_seed("P1"));
        task("r1", r);
        task("loose");
    }
    // Looks a title up in the seed store, so it works before open_view, when id_of has no view to
    // read from. Gives 0 for an unknown title without failing the test.
    std::int64_t id_of_seed(std::string_view title) {
        for (const auto& project : seed().projects()) {
            if (project.title == title) {
                return project.id;
            }
        }
        return 0;
    }
    // Needs an open view, as id_of reads its store, and at least one title, as the first one
    // becomes the grabbed task. Ids keep the order of the titles.
    TaskDrag drag(std::vector<std::string> titles) {
        TaskDrag d;
        for (auto& title : titles) {
            d.ids.push_back(id_of(title));
        }
        d.grabbed = d.ids.front();
        return d;
    }
    // The tests keep this entity in a local and hand the view only its downgraded handle, so the
    // local has to last as long as the drag. The pair { 10, 5 } is taken off the drop point in the
    // glide test below.
    ui::Entity<DragPreview> preview() {
        return app.new_entity<DragPreview>([] { return DragPreview { false, true, { 10, 5 } }; });
    }
    // Lookups made before entering the view's update.
    std::map<std::string, std::int64_t> ids;
    // For use inside an act callback: it reads the store through the self it is given instead of
    // going through q(), which would read the view while it is being updated. An unknown title
    // gives 0.
    std::int64_t id_of_view(const Quenza& self, std::string_view title) {
        for (const auto& task : self.store.tasks()) {
            if (task.title == title) {
                return task.id;
            }
        }
        return 0;
    }
    // Lists subprojects as well as roots, in the order of active_projects. Any project with a
    // parent gets two leading spaces, so P with its child P1 comes out as "P", "  P1".
    std::vector<std::string> root_projects() {
        std::vector<std::string> names;
        for (const auto& project : q().store.active_projects()) {
            names.push_back(project.parent_id ? "  " + project.title : project.title);
        }
        return names;
    }
};

TEST_F(DragDropTest, TaskDropsWriteWhatTheSlotSays) {
    struct Case {
        std::string name;
        std::vector<std::string> dragged;
        std::function<void(DragDropTest&, const TaskDrag&)> drop;
        std::function<void(DragDropTest&)> check;
    };
    // Turns a slot lookup into a drop step. The lookup runs after the drag has begun but before
    // the view's update is entered, so it may call id_of, or return the slot the drag started
    // with.
    auto at_slot = [](std::function<std::optional<TaskSlot>(DragDropTest&)> slot) {
        return [slot](DragDropTest& t, const TaskDrag& d) {
            auto hovered = slot(t);
            t.act([&](Quenza& self, ui::Window& w, Cx& cx) {
                // The branch below tests self.task_slot and not hovered, because set_task_slot may
                // store another slot than the one it is given: after p3 becomes before p2 in the
                // slot test below.
                self.set_task_slot(hovered, cx);
                // As the list's drop target does: without a slot the drop only ends the drag.
                if (self.task_slot) {
                    self.drop_tasks_at_slot(d, *self.task_slot, { 0, 0 }, w, cx);
                } else {
                    self.clear_drag();
                }
            });
        };
    };
    // Each case names the dragged titles, the drop and the check. A drop that changes the list can
    // take a task out of the Now view, so those checks read the task's fields instead of the rows.
    std::vector<Case> cases {
        { "to a gap in its group",
          { "p1" },
          at_slot([](DragDropTest& t) { return TaskSlot::before(t.id_of("p3")); }),
          [](DragDropTest& t) {
              EXPECT_EQ(t.rows(), (std::vector<std::string> { "loose", "# P", "p1", "p3", "p2", "# P1", "sub",
                                                              "# R", "r1" }));
          } },
        { "after the last of another group",
          { "loose" },
          at_slot([](DragDropTest& t) { return TaskSlot::after(t.id_of("r1")); }),
          [](DragDropTest& t) {
              // The slot after r1 carries a group as well as a position: loose had no project and
              // takes on R.
              EXPECT_EQ(t.task_named("loose").project_id, t.id_of("R"));
              EXPECT_EQ(t.rows(), (std::vector<std::string> { "# P", "p3", "p2", "p1", "# P1", "sub", "# R",
                                                              "r1", "loose" }));
          } },
        { "to the end of an empty group",
          { "p3", "p2" },
          at_slot([](DragDropTest& t) { return TaskSlot::end(t.id_of("S"), ListChoice::Next); }),
          [](DragDropTest& t) {
              // Both dragged tasks go to S in Next; the project is checked on one of them and the
              // list on the other.
              EXPECT_EQ(t.task_named("p3").project_id, t.id_of("S"));
              EXPECT_EQ(t.task_named("p2").list, ListChoice::Next);
          } },
        { "to the sidebar's Next",
          { "p1" },
          [](DragDropTest& t, const TaskDrag& d) {
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) {
                  self.drop_tasks_on_list(d, ListChoice::Next, w, cx);
              });
          },
          [](DragDropTest& t) {
              // A drop on a list changes the list alone, so p1 stays in P.
              EXPECT_EQ(t.task_named("p1").list, ListChoice::Next);
              EXPECT_EQ(t.task_named("p1").project_id, t.id_of("P"));
          } },
        { "to the sidebar's Inbox",
          { "r1" },
          [](DragDropTest& t, const TaskDrag& d) {
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) {
                  // The empty project is written too: r1 comes from R and ends in the Inbox
                  // without a project.
                  self.drop_tasks_at_end(d, std::nullopt, ListChoice::Inbox, w, cx);
              });
          },
          [](DragDropTest& t) {
              EXPECT_EQ(t.task_named("r1").list, ListChoice::Inbox);
              EXPECT_FALSE(t.task_named("r1").project_id);
          } },
        { "to a sidebar project",
          { "loose", "r1" },
          [](DragDropTest& t, const TaskDrag& d) {
              // Looked up before act, since id_of reads the view through q().
              auto s = t.id_of("S");
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) { self.drop_tasks_on_project(d, s, w, cx); });
          },
          [](DragDropTest& t) {
              // The two dragged tasks come from different places, one from no project and one from
              // R, and both must end in S.
              EXPECT_EQ(t.task_named("loose").project_id, t.id_of("S"));
              EXPECT_EQ(t.task_named("r1").project_id, t.id_of("S"));
          } },
        { "to No Project",
          { "sub" },
          [](DragDropTest& t, const TaskDrag& d) {
              t.act([&](Quenza& self, ui::Window& w, Cx& cx) {
                  self.drop_tasks_in_project(d, std::nullopt, w, cx);
              });
          },
          [](DragDropTest& t) { EXPECT_FALSE(t.task_named("sub").project_id); } },
        { "back where it came from",
          { "p2" },
          at_slot([](DragDropTest& t) { return t.q().task_slot; }),
          [](DragDropTest& t) {
              // The slot is the one begin_task_drag chose, before p1 for p2, so the drop must
              // leave the order exactly as seeded.
              EXPECT_EQ(t.rows(), (std::vector<std::string> { "loose", "# P", "p3", "p2", "p1", "# P1", "sub",
                                                              "# R", "r1" }));
          } },
        { "over the sidebar, then dropped on the list",
          { "p2" },
          at_slot([](DragDropTest&) { return std::nullopt; }),
          [](DragDropTest& t) {
              // With no slot the drop takes the clear_drag branch: p2 keeps its project and the
              // dragged ids are emptied.
              EXPECT_EQ(t.task_named("p2").project_id, t.id_of("P"));
              EXPECT_TRUE(t.q().dragged_ids.empty());
          } },
    };
    // Every case gets its own database, so drops don't build on each other. start_over must come
    // before seeding, because it changes the file the seed store opens.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        seed_fixture();
        open_view();
        TaskDrag d = drag(c.dragged);
        auto shown = preview();
        act([&](Quenza& self, ui::Window&, Cx& cx) { self.begin_task_drag(d, shown.downgrade(), cx); });
        c.drop(*this, d);
        // The message is evaluated only when the expectation fails, so error is dereferenced only
        // when it holds something.
        EXPECT_FALSE(q().error) << *q().error;
        c.check(*this);
    }
}

TEST_F(DragDropTest, InitialAndHoveredSlots) {
    seed_fixture();
    open_view();
    auto p3 = id_of("p3"), p2 = id_of("p2"), p1 = id_of("p1"), sub = id_of("sub");
    auto shown = preview();
    // Begins a new drag over whatever drag came before and returns the slot it starts with, before
    // any hover.
    auto begin = [&](std::vector<std::string> titles) {
        TaskDrag d = drag(titles);
        act([&](Quenza& self, ui::Window&, Cx& cx) { self.begin_task_drag(d, shown.downgrade(), cx); });
        return q().task_slot;
    };
    // The initial slot is where the task already lies, told by a neighbour that isn't dragged. In
    // p3, p2, p1 the first row has p2 after it; p1 has nothing after it and so uses the far side
    // of p2.
    EXPECT_EQ(begin({ "p3" }), TaskSlot::before(p2));
    EXPECT_EQ(begin({ "p1" }), TaskSlot::after(p2));
    EXPECT_EQ(begin({ "sub" }), TaskSlot::end(id_of("P1"), ListChoice::Now)) << "the only task of its group";

    begin({ "sub" });
    act([&](Quenza& self, ui::Window&, Cx& cx) { self.set_task_slot(TaskSlot::after(p3), cx); });
    EXPECT_EQ(q().task_slot, TaskSlot::before(p2)) << "the lower half of a row is the gap before the next";
    // Four drags have begun by now but only one hover has changed the slot since the last, so
    // beginning a drag leaves nothing in the count.
    EXPECT_EQ(q().slot_generation, 1U);
    // No row of the group follows p1, so there is no next gap to turn this into and the slot is
    // kept as given.
    act([&](Quenza& self, ui::Window&, Cx& cx) { self.set_task_slot(TaskSlot::after(p1), cx); });
    EXPECT_EQ(q().task_slot, TaskSlot::after(p1)) << "the last of its group";
    EXPECT_EQ(q().previous_task_slot, TaskSlot::before(p2));
    act([&](Quenza& self, ui::Window&, Cx& cx) { self.set_task_slot(std::nullopt, cx); });
    EXPECT_TRUE(shown.read(app).compact) << "the preview turns compact over the sidebar";
    (void)sub;
}

TEST_F(DragDropTest, DroppedRowsGlideFromThePreview) {
    seed_fixture();
    open_view();
    auto d = drag({ "p1" });
    auto shown = preview();
    // The bounds are set in the same act as the drop, so nothing queued on the platform can run
    // between the two and replace them.
    act([&](Quenza& self, ui::Window& w, Cx& cx) {
        self.begin_task_drag(d, shown.downgrade(), cx);
        *self.list_bounds = ui::Bounds<float> { { 200, 40 }, { 400, 500 } };
        self.drop_tasks_at_slot(d, TaskSlot::before(id_of_view(self, "p3")), { 300, 140 }, w, cx);
    });
    // An assertion that ends the test, because at() below would throw on a missing id.
    ASSERT_TRUE(q().slide_offsets.contains(d.ids[0]));
    auto offset = q().slide_offsets.at(d.ids[0]);
    // The drop's x of 300, less the preview's 10 and the list's left edge of 200, plus 18, gives
    // 108. In y, 6 + 140 - 5 - 40 gives 101.
    EXPECT_EQ(offset.x, 18 + 300 - 10 - 200);
    EXPECT_EQ(offset.y, 6 + 140 - 5 - 40);
    EXPECT_EQ(q().selected_tasks, d.ids);
}

TEST_F(DragDropTest, ProjectDropsReorderAndNest) {
    struct Case {
        std::string name;
        std::string dragged;
        // Runs inside the view's update, so it takes ids from the map filled beforehand and not
        // from id_of.
        std::function<void(Quenza&, Cx&, DragDropTest&)> hover;
        std::vector<std::string> sidebar;
    };
    std::vector<Case> cases {
        { "initial slot of a root with a child",
          "P",
          [](Quenza&, Cx&, DragDropTest&) {},
          { "P", "  P1", "R", "S" } },
        { "before the first root",
          "S",
          [](Quenza& self, Cx& cx, DragDropTest& t) {
              self.set_project_slot(SlotSide::Before, t.ids.at("P"), false, cx);
          },
          { "S", "P", "  P1", "R" } },
        { "after the last row",
          "R",
          [](Quenza& self, Cx& cx, DragDropTest& t) {
              self.set_project_slot(SlotSide::After, t.ids.at("S"), false, cx);
          },
          { "P", "  P1", "S", "R" } },
        { "nested below a subproject joins its root",
          "S",
          [](Quenza& self, Cx& cx, DragDropTest& t) {
              // The last argument, true, sets this apart from the hovers above: S stops being a
              // root and becomes an indented row behind P1.
              self.set_project_slot(SlotSide::After, t.ids.at("P1"), true, cx);
          },
          { "P", "  P1", "  S", "R" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        seed_fixture();
        open_view();
        // Ids belong to one case's database, so the map is filled again after each open_view.
        ids.clear();
        for (auto name : { "P", "P1", "R", "S" }) {
            ids[name] = id_of(name);
        }
        auto dragged = ids.at(c.dragged);
        auto shown = preview();
        // Begin, hover and drop share one update. The case with the empty hover therefore drops on
        // the slot begin_project_drag chose, and the order must not change.
        act([&](Quenza& self, ui::Window&, Cx& cx) {
            self.begin_project_drag(dragged, shown.downgrade(), cx);
            c.hover(self, cx, *this);
            self.drop_project_at_slot({ dragged }, { 0, 0 }, cx);
        });
        EXPECT_FALSE(q().error) << *q().error;
        EXPECT_EQ(root_projects(), c.sidebar);
        EXPECT_FALSE(q().dragged_project);
    }
}

} // namespace
} // namespace quenza::test
