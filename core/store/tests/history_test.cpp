// Undo and redo over long mixed histories: random sequences of every edit the main view makes,
// purges among them, then undo until nothing is left and redo until nothing is left. Redo must
// give back exactly what was there before the undos, and a purge may take out of the history
// only what refers to the purged records.

#include <random>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

// A copy by value, so a state stays fixed while undo and redo move the store on. The tests take
// one copy after the last edit, undo everything, redo everything, and compare the final state with
// that first copy.
struct Snapshot {
    std::vector<Task> tasks;
    std::vector<Project> projects;

    // Compares the two lists element by element, so the order of the elements counts. snapshot()
    // sorts both lists by id for this reason.
    bool operator==(const Snapshot&) const = default;
};

// Used only in failure messages. An absent optional prints as 0 and sid is not printed at all, so
// two snapshots can read alike here and still compare unequal.
std::string describe(const Snapshot& snapshot) {
    std::string text;
    for (auto& t : snapshot.tasks) {
        text +=
            fmt::format("task {} '{}' notes '{}' project {} list {} started {} ranks {}/{} done {} del {}/{} "
                        "flag {} ping {}/{}\n",
                        t.id, t.title, t.notes, t.project_id.value_or(0), static_cast<int>(t.list), t.started,
                        t.all_rank, t.project_rank, t.completed.value_or(0), t.deleted.value_or(0),
                        t.deleted_with_project.value_or(0), t.flagged, t.pinged, t.ping_at.value_or(0));
    }
    for (auto& p : snapshot.projects) {
        text += fmt::format("project {} '{}' notes '{}' pos {} parent {} del {}\n", p.id, p.title, p.notes,
                            p.position, p.parent_id.value_or(0), p.deleted.value_or(0));
    }
    return text;
}

// Each random choice draws on m_random, so the seed fixes the run of edits. A case has to open its
// store, seed the generator and clear the log before the first random_edit().
class History : public StoreTest {
protected:
    Snapshot snapshot() {
        Snapshot result { { store().tasks().begin(), store().tasks().end() }, store().projects() };
        // Sorting by id takes the order of the store's own lists out of the comparison. The ranks
        // travel inside the copied tasks, so where a task stands is still recorded.
        std::ranges::sort(result.tasks, {}, &Task::id);
        std::ranges::sort(result.projects, {}, &Project::id);
        return result;
    }

    void fresh_store(const std::string& file) {
        // The old store goes first, so two stores are never held at once and no undo stack carries
        // over into the next case.
        m_store.reset();
        auto opened = Store::open(m_dir.path() / file);
        ASSERT_TRUE(opened) << opened.error().chain();
        m_store.emplace(std::move(*opened));
        // A fixed clock gives every run the same times, and random_edit() computes its ping times
        // from the same fixed_now.
        m_store->set_clock([] { return fixed_now; });
        // Hundreds of commits per case: waiting for the disk on each would dominate.
        auto relaxed = m_store->connection().execute("PRAGMA synchronous=OFF");
        ASSERT_TRUE(relaxed) << relaxed.error().chain();
    }

    // Undo (or redo) until the stack is empty; every step must succeed.
    void unwind(bool forward) {
        // This has to be a reference: the loop ends when the store's own stack runs empty, which a
        // copy would not show.
        auto& stack = forward ? store().redo_stack() : store().undo_stack();
        while (!stack.empty()) {
            // Each step must take exactly one entry off, so a stack of 3 goes 2, 1, 0. Without
            // this check a step that reports success but leaves its entry in place would loop for
            // ever.
            auto depth = stack.size();
            auto result = forward ? store().redo() : store().undo();
            // A failed ASSERT returns from this function only. Callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE so that the test itself stops as well.
            ASSERT_TRUE(result) << result.error().chain();
            ASSERT_EQ(stack.size(), depth - 1);
        }
    }

    // A longer hunt: QUENZA_HISTORY_SEEDS=500.
    static unsigned seeds() {
        // The number is the last seed to run, counted from 1: unset runs seeds 1 to 8, and 500
        // runs seeds 1 to 500.
        auto* asked = std::getenv("QUENZA_HISTORY_SEEDS");
        return asked ? static_cast<unsigned>(std::atoi(asked)) : 8;
    }

    // Repeats the same sequence for the same seed. The choices made from it can still differ
    // between toolchains, because neither the method of uniform_int_distribution nor the order in
    // which function arguments are evaluated is fixed by the language.
    std::mt19937 m_random;
    // Nothing resets this between seeds, so titles stay unique over the whole test: if one seed
    // ends at t40, the next begins at t41.
    int m_names { 0 };
    // The kinds of edit made under the current seed, in order. It is printed when the final
    // comparison fails.
    std::vector<std::string> m_log;

    // Both bounds are inclusive, so pick(3) gives 0, 1 or 2. The count must be at least 1, since
    // the distribution does not allow an upper bound below the lower one.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool coin() { return pick(2) == 0; }
    std::string name() { return fmt::format("t{}", ++m_names); }

    std::vector<std::int64_t> live_tasks() {
        std::vector<std::int64_t> ids;
        for (auto& t : store().tasks()) {
            if (!t.deleted) {
                ids.push_back(t.id);
            }
        }
        return ids;
    }
    std::vector<std::int64_t> live_projects() {
        std::vector<std::int64_t> ids;
        for (auto& p : store().projects()) {
            if (!p.deleted) {
                ids.push_back(p.id);
            }
        }
        return ids;
    }
    // The check for an empty list keeps pick() from being called with 0. Callers take nullopt as
    // "nothing to act on" or pass it on as "none".
    std::optional<std::int64_t> any(const std::vector<std::int64_t>& ids) {
        if (ids.empty()) {
            return std::nullopt;
        }
        return ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))];
    }
    std::vector<std::int64_t> some(const std::vector<std::int64_t>& ids) {
        std::vector<std::int64_t> chosen;
        for (auto id : ids) {
            // Each id has a one in three chance, so nine tasks give about three, in the order of
            // the input. If none is drawn, one is picked below; the result is therefore empty only
            // when the input is.
            if (pick(3) == 0) {
                chosen.push_back(id);
            }
        }
        if (chosen.empty() && !ids.empty()) {
            chosen.push_back(*any(ids));
        }
        return chosen;
    }
    ListChoice any_list() { return static_cast<ListChoice>(pick(3)); }
    // Gives nullopt on half of the calls, and also whenever there is no live project to choose.
    std::optional<std::int64_t> maybe_project() { return coin() ? any(live_projects()) : std::nullopt; }

    // The Trash selection the main view allows: tasks trashed alone, top projects of a trashing.
    std::pair<TaskIds, ProjectIds> trash_selection() {
        TaskIds tasks;
        ProjectIds projects;
        for (auto& t : store().tasks()) {
            // A task that went to the Trash along with its project is left out, because it is
            // handled through that project. The coin may drop every candidate, so both lists can
            // come back empty.
            if (t.deleted && !t.deleted_with_project && coin()) {
                tasks.push_back(t.id);
            }
        }
        for (auto& p : store().projects()) {
            if (p.deleted && !store().trashed_with_parent(p.id) && coin()) {
                projects.push_back(p.id);
            }
        }
        return { tasks, projects };
    }

    // One random edit, as the main view would make it. Refusals ("Task no longer exists") are
    // part of the game; database errors are not.
    void random_edit() {
        auto tasks = live_tasks();
        auto projects = live_projects();
        auto now = fixed_now;
        // Starts as a success. A case that finds no task or project to act on leaves it so, and
        // the edit then counts as done although nothing happened.
        Result<void> result;
        // The creating calls return an id where the other edits return nothing. This drops the id
        // and keeps the error, so that all cases can share one result.
        auto as_void = [](auto&& created) -> Result<void> {
            if (!created) {
                return std::unexpected(created.error());
            }
            return {};
        };
        // Draws 0 to 24, and each value has a case below. A new case needs a higher count here or
        // it is never reached. Creating and trashing tasks own two numbers each, so they come up
        // twice as often as most edits.
        int kind = pick(25);
        m_log.push_back(fmt::format("edit {}", kind));
        switch (kind) {
        case 0:
        case 1:
            // Project and list are drawn independently, so a pair the store turns down can come
            // up; such a message is among the refusals accepted below.
            result =
                as_void(store().create_with_notes(name(), coin() ? "" : "n", maybe_project(), any_list()));
            break;
        case 2:
            if (auto anchor = any(tasks)) {
                auto* t = store().task(*anchor);
                // The new task takes the anchor's project and list, so the two belong side by
                // side.
                result = as_void(store().create_after(name(), "", t->project_id, t->list, *anchor, coin()));
            }
            break;
        case 3: {
            auto id = store().create_with_notes(name(), "", maybe_project(), ListChoice::Now);
            if (id) {
                int follow = pick(3);
                // Three follow-ups with equal chances, each acting on the id that was created just
                // before.
                result = follow == 0   ? store().flag_created(*id)
                         : follow == 1 ? store().ping_created(*id)
                                       : store().start_created(*id);
            }
            break;
        }
        case 4:
            result = store().toggle_many(some(tasks));
            break;
        case 5:
            result = store().set_list_many(some(tasks), any_list());
            break;
        case 6:
            result = store().toggle_started_many(some(tasks));
            break;
        case 7:
            result = store().toggle_flagged_many(some(tasks));
            break;
        case 8:
            result = store().move_to_project_many(some(tasks), maybe_project());
            break;
        case 9:
        case 10:
            // An in-place title or notes edit: saved while typing, one step when it ends.
            if (auto id = any(tasks)) {
                // This must be a copy. The autosaves change the task in the store, and the session
                // is recorded from the state before the first of them.
                auto before = *store().task(*id);
                // Every save builds on the old text, not on the previous save: "t1" becomes "t1x",
                // "t1xx", then "t1xxx". The loop stops at the first failure, so that error is the
                // one kept in result.
                for (int key = 0; key < 3 && result; ++key) {
                    result = kind == 9
                                 ? store().autosave_task_title(*id, before.title + std::string(key + 1, 'x'))
                                 : store().autosave_task_notes(*id, before.notes + std::string(key + 1, 'y'));
                }
                store().record_task_session(std::move(before));
            }
            break;
        case 11:
            if (auto id = any(projects)) {
                auto before = *store().project(*id);
                result = store().autosave_project_notes(*id, before.notes + "p");
                store().record_project_session(std::move(before));
            }
            break;
        case 12: {
            auto project = maybe_project();
            // With a project the list is fixed to Now; only without one is it drawn freely.
            auto list = project ? ListChoice::Now : any_list();
            result = store().place_tasks(some(tasks), project, list, coin(), any(tasks));
            break;
        }
        case 13:
            if (auto anchor = any(tasks)) {
                // The moved tasks and the anchor come from the same ids, so the anchor may itself
                // be among the tasks that move.
                result = store().place_tasks_after(some(tasks), *anchor, coin());
            }
            break;
        case 14:
            if (auto id = any(projects)) {
                // Both optional ids are drawn from all live projects, the moved one included. With
                // a single live project, any id drawn here is the project itself.
                result = store().place_project(*id, coin() ? any(projects) : std::nullopt, any(projects));
            }
            break;
        case 15:
            result = as_void(store().create_subproject(name(), coin() ? any(projects) : std::nullopt));
            break;
        case 16:
            if (auto id = any(projects)) {
                result = store().rename_project(*id, name());
            }
            break;
        case 17:
        case 18:
            result = store().delete_many(some(tasks));
            break;
        case 19:
            if (auto id = any(projects)) {
                result = store().delete_project(*id);
            }
            break;
        case 20: {
            // Restoring and purging each draw a selection of their own, and it depends on the
            // trashing that earlier edits happened to do.
            auto [t, p] = trash_selection();
            result = store().restore_trash(t, p);
            break;
        }
        case 21: {
            auto [t, p] = trash_selection();
            result = store().purge_trash(t, p);
            break;
        }
        case 22:
            result =
                store().ping_many(some(tasks), coin() ? std::optional<std::int64_t>(now + 60) : std::nullopt);
            break;
        case 23:
            if (coin()) {
                result = store().clear_pings_many(some(tasks));
            } else if (auto id = any(tasks)) {
                result = store().acknowledge_ping(*id);
            }
            break;
        case 24:
            // 120 seconds ahead lies past the now + 60 that case 22 sets, so pings scheduled there
            // are due by this time.
            result = store().reconcile_pings(now + 120);
            break;
        }
        // The whole chain has to equal one of the texts, so rewording a refusal in the store fails
        // here until the list follows. EXPECT lets the history run on after an unknown message,
        // and the seed is then reported as failed at its end.
        if (!result) {
            auto message = result.error().chain();
            // What the operations refuse before writing; anything else is a fault.
            static const std::vector<std::string> refusals {
                "Task no longer exists",
                "Project no longer exists",
                "Nothing selected",
                "Trashed item no longer exists",
                "Inbox tasks have no project",
                "A project cannot be its own parent",
                "Project hierarchy changed: subprojects cannot be nested",
                "A project with subprojects must stay top-level",
                "Destination must be an active root project",
            };
            EXPECT_TRUE(std::ranges::find(refusals, message) != refusals.end()) << message;
        }
    }
};

// A task typed after another takes a step that renumbers its neighbours too. Purging the
// anchor keeps that step for the new task, and the steps after it still undo and redo.
TEST_F(History, PurgeTakesOnlyThePurgedRecordsOutOfASharedStep) {
    auto anchor = create("anchor");
    create("below");
    auto typed = store().create_after("typed after", "", std::nullopt, ListChoice::Now, anchor, false);
    ASSERT_TRUE(typed) << typed.error().chain();
    // The three are the anchor, "below" and the new task. This makes sure the step really is
    // shared; with one task in it, the purge would have nothing to separate.
    ASSERT_EQ(store().undo_stack().back().tasks.size(), 3u);
    EXPECT_OK(store().toggle_flagged_many({ *typed }));
    // The anchor has to be in the Trash before it can be purged.
    EXPECT_OK(store().delete_many({ anchor }));
    EXPECT_OK(store().purge_trash({ anchor }, {}));
    for (auto* stack : { &store().undo_stack(), &store().redo_stack() }) {
        for (auto& change : *stack) {
            EXPECT_TRUE(
                std::ranges::none_of(change.tasks, [&](auto& delta) { return delta.id() == anchor; }));
        }
    }
    // Taken after the purge, so the redo has to arrive at a store without the anchor.
    auto before = snapshot();
    ASSERT_NO_FATAL_FAILURE(unwind(false));
    EXPECT_EQ(snapshot(), Snapshot {});
    ASSERT_NO_FATAL_FAILURE(unwind(true));
    EXPECT_EQ(snapshot(), before);
    // The flag was set after the shared step, so it can only come back if that step was redone for
    // the new task first.
    EXPECT_TRUE(task(*typed).flagged);
}

// A purged project is gone for good: no undo or redo links a task or a subproject to it again.
TEST_F(History, NoStepLinksBackToAPurgedProject) {
    auto parent = create_project("Parent");
    auto child = create_project("Child", parent);
    auto moved = create("moved in");
    EXPECT_OK(store().move_to_project_many({ moved }, parent));
    auto taken = create("taken along", parent);
    // Trashing and restoring the project leaves steps in the history that involve its contents.
    // They are the ones that could bring a link back after the purge.
    EXPECT_OK(store().delete_project(parent));
    EXPECT_OK(store().restore_trash({}, { parent }));
    EXPECT_OK(store().move_to_project_many({ taken }, std::nullopt));
    // Trashed on their own, so the purge leaves them in the Trash without the project.
    EXPECT_OK(store().delete_many({ moved }));
    EXPECT_OK(store().delete_project(child));
    EXPECT_OK(store().delete_project(parent));
    EXPECT_OK(store().purge_trash({}, { parent }));
    // The child was trashed by an edit of its own before the parent was, so the purge must not
    // take it along.
    ASSERT_NE(store().project(child), nullptr);
    auto before = snapshot();
    // Covers the three ways a row can point at the project: a task's project, the project a task
    // was trashed with, and a subproject's parent. An empty optional never equals the id, so
    // unlinked rows do not match.
    auto links_to_parent = [&] {
        return std::ranges::any_of(store().tasks(),
                                   [&](const Task& t) {
                                       return t.project_id == parent || t.deleted_with_project == parent;
                                   }) ||
               std::ranges::any_of(store().projects(),
                                   [&](const Project& p) { return p.parent_id == parent; });
    };
    // Written out instead of calling unwind(), because the links are checked after every step. A
    // link made by one step and removed by the next would not show at the end.
    while (!store().undo_stack().empty()) {
        EXPECT_OK(store().undo());
        ASSERT_FALSE(links_to_parent()) << describe(snapshot());
    }
    EXPECT_EQ(snapshot(), Snapshot {});
    while (!store().redo_stack().empty()) {
        EXPECT_OK(store().redo());
        ASSERT_FALSE(links_to_parent()) << describe(snapshot());
    }
    EXPECT_EQ(snapshot(), before);
}

// Everything is undone back to an empty store (a purge takes the purged records' steps, and
// nothing else), and redoing it all gives back exactly the store as it was.
TEST_F(History, RedoAfterUndoingEverythingRestoresEveryEdit) {
    for (unsigned seed = 1; seed <= seeds(); ++seed) {
        SCOPED_TRACE(fmt::format("seed {}", seed));
        // Each seed gets a file of its own and so starts from an empty store, which is what
        // undoing everything has to lead back to.
        fresh_store(fmt::format("seed-{}.sqlite3", seed));
        m_random.seed(seed);
        m_log.clear();
        for (int i = 0; i < 60; ++i) {
            random_edit();
        }
        auto before = snapshot();
        ASSERT_NO_FATAL_FAILURE(unwind(false));
        auto undone = snapshot();
        // Trashed rows count too: the store's lists hold them, so a leftover in the Trash fails
        // this as well.
        EXPECT_TRUE(undone.tasks.empty() && undone.projects.empty())
            << "left after undoing everything:\n"
            << describe(undone) << fmt::format("{}", fmt::join(m_log, ", "));
        ASSERT_NO_FATAL_FAILURE(unwind(true));
        auto redone = snapshot();
        EXPECT_EQ(redone, before) << "before:\n"
                                  << describe(before) << "after redo:\n"
                                  << describe(redone) << fmt::format("{}", fmt::join(m_log, ", "));
        // HasFailure() also sees the EXPECT failures inside random_edit(). Stopping here keeps the
        // output to the first seed that fails.
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace
} // namespace quenza::store::testing
