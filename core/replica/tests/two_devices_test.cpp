// Two devices (two database files, one account) syncing through the fake service over HTTP,
// edited through the real task store; a third joins where a device that never held an item
// must end the same.

#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"
#include "core/store/store.h"
#include "tests/support/fake_sync_service.h"
#include "tests/support/temp_dir.h"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using namespace quenza;
using namespace std::chrono_literals;

struct Device {
    std::string path;
    std::optional<store::Store> store;

    store::Store& operator*() { return *store; }
    store::Store* operator->() { return &*store; }
};

class TwoDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.add_account("42", "t42");
        for (auto* device : { &a, &b, &c }) {
            device->path = dir.file(device == &a ? "a.sqlite3" : device == &b ? "b.sqlite3" : "c.sqlite3");
            auto opened = store::Store::open(device->path);
            ASSERT_TRUE(opened) << opened.error().chain();
            device->store.emplace(std::move(*opened));
            device->store->set_clock([] { return int64_t { 1'700'000'000 }; });
            auto merged = replica::Replica::import_guest(device->path, "42");
            ASSERT_TRUE(merged) << merged.error().chain();
        }
    }

    void sync(Device& device) {
        auto failure = try_sync(device);
        ASSERT_EQ(failure, "") << failure;
    }

    // "" when the cycle succeeded, else its message; the store picks up what was written.
    std::string try_sync(Device& device) {
        auto transport = sync::HttpTransport::create(service.origin(), "t42", 5s);
        EXPECT_TRUE(transport);
        auto handle = replica::Replica::open(device.path, "42");
        EXPECT_TRUE(handle) << handle.error().chain();
        if (!transport || !handle) {
            return "no replica";
        }
        auto cycle = handle->cycle(*transport);
        auto refreshed = device->refresh_from_sync();
        EXPECT_TRUE(refreshed) << refreshed.error().chain();
        expect_cache_equals_tables(device);
        return cycle ? "" : cycle.error().message();
    }

    // A cycle whose refresh has not run yet, as while the window waits with it: the tables
    // hold what was pulled, the store's lists what they held before.
    void sync_without_refresh(Device& device) {
        auto transport = sync::HttpTransport::create(service.origin(), "t42", 5s);
        ASSERT_TRUE(transport);
        auto handle = replica::Replica::open(device.path, "42");
        ASSERT_TRUE(handle) << handle.error().chain();
        auto cycle = handle->cycle(*transport);
        ASSERT_TRUE(cycle) << cycle.error().chain();
    }

    // The refresh re-reads only what the worker noted it wrote: after every cycle the store's
    // lists must still equal a fresh read, and sync_visible the baseline.
    void expect_cache_equals_tables(Device& device) {
        auto& db = device->connection();
        auto tasks = store::Store::read_tasks(db);
        auto projects = store::Store::read_projects(db);
        ASSERT_TRUE(tasks && projects);
        EXPECT_EQ(device->tasks(), *tasks);
        EXPECT_EQ(device->projects(), *projects);
        // In the table's own order too, sync id descending among equals, as a restart reads it.
        std::vector<std::int64_t> table_order;
        auto ordered =
            db.prepare("SELECT t.id FROM tasks t LEFT JOIN sync_ids s ON s.kind='task' AND "
                       "s.local_id=t.id ORDER BY t.deleted IS NOT NULL, t.deleted DESC, "
                       "t.completed IS NOT NULL, t.completed DESC, t.all_rank DESC, s.sync_id DESC")
                .value();
        while (ordered.step().value_or(false)) {
            table_order.push_back(ordered.column_int64(0));
        }
        std::vector<std::int64_t> cache_order;
        for (const auto& task : device->tasks()) {
            cache_order.push_back(task.id);
        }
        EXPECT_EQ(cache_order, table_order);
        auto behind = db.prepare("SELECT count(*) FROM sync_baseline b LEFT JOIN sync_visible v "
                                 "USING(kind,sync_id) WHERE v.revision IS NOT b.revision")
                          .value();
        ASSERT_TRUE(behind.step().value());
        EXPECT_EQ(behind.column_int64(0), 0);
    }

    void sync_both() {
        sync(a);
        sync(b);
        sync(a);
    }

    // Everything a user sees, keyed by sync id, so local row ids may differ.
    std::vector<std::string> content(Device& device) {
        std::vector<std::string> out;
        auto& db = device->connection();
        const char* queries[] = {
            "SELECT s.sync_id, t.title, t.notes, p.sync_id, t.list, t.inbox, t.started, t.flagged, t.pinged, "
            "t.ping_at, t.all_rank, t.project_rank, t.completed, t.completed_at, t.deleted, t.deleted_at, "
            "w.sync_id "
            "FROM tasks t JOIN sync_ids s ON s.kind='task' AND s.local_id=t.id "
            "LEFT JOIN sync_ids p ON p.kind='project' AND p.local_id=t.project_id "
            "LEFT JOIN sync_ids w ON w.kind='project' AND w.local_id=t.deleted_with_project ORDER BY 1",
            "SELECT s.sync_id, r.title, r.notes, r.position, p.sync_id, r.deleted, r.deleted_at FROM "
            "projects r "
            "JOIN sync_ids s ON s.kind='project' AND s.local_id=r.id "
            "LEFT JOIN sync_ids p ON p.kind='project' AND p.local_id=r.parent_id ORDER BY 1",
            "SELECT notes FROM inbox_content",
        };
        for (const char* sql : queries) {
            auto statement = db.prepare(sql).value();
            while (statement.step().value_or(false)) {
                std::string line;
                for (int i = 0; i < statement.column_count(); ++i) {
                    line += (statement.column_is_null(i) ? std::string("-") : statement.column_text(i)) + "|";
                }
                out.push_back(line);
            }
        }
        return out;
    }

    const store::Task* task_by_title(Device& device, std::string_view title) {
        for (const auto& task : device->tasks()) {
            if (task.title == title) {
                return &task;
            }
        }
        return nullptr;
    }

    int64_t local_project(Device& device, const std::string& sid) {
        for (const auto& project : device->projects()) {
            if (project.sid == sid) {
                return project.id;
            }
        }
        return 0;
    }

    test_support::FakeSyncService service;
    test_support::TempDir dir;
    Device a;
    Device b;
    Device c;
};

TEST_F(TwoDevicesTest, ConvergeThroughEveryKindOfEdit) {
    auto project = a->create_subproject("Garden", std::nullopt);
    ASSERT_TRUE(project) << project.error().chain();
    auto first = a->create_with_notes("Dig", "with a spade", *project, store::ListChoice::Now);
    auto second = a->create_with_notes("Water", "", std::nullopt, store::ListChoice::Next);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(a->toggle_flagged_many({ *first }));
    ASSERT_TRUE(a->ping_many({ *second }, 1'800'000'000));
    ASSERT_TRUE(a->save_inbox_notes("remember the seeds"));
    sync_both();
    EXPECT_EQ(content(a), content(b));
    ASSERT_NE(task_by_title(b, "Dig"), nullptr);
    EXPECT_TRUE(task_by_title(b, "Dig")->flagged);
    EXPECT_EQ(task_by_title(b, "Water")->ping_at, 1'800'000'000);

    auto dig = task_by_title(b, "Dig")->id;
    auto water = task_by_title(b, "Water")->id;
    auto garden_sid = a->project(*project)->sid;
    ASSERT_TRUE(b->autosave_task_title(dig, "Dig deeper"));
    ASSERT_TRUE(b->move_to_project_many({ water }, local_project(b, garden_sid)));
    ASSERT_TRUE(b->toggle_many({ dig }));
    sync(b);
    sync(a);
    EXPECT_EQ(content(a), content(b));
    EXPECT_TRUE(task_by_title(a, "Dig deeper")->completed.has_value());
    EXPECT_EQ(task_by_title(a, "Water")->project_id, *project);

    ASSERT_TRUE(a->delete_project(*project));
    sync(a);
    sync(b);
    EXPECT_EQ(content(a), content(b));
    EXPECT_TRUE(b->project(local_project(b, garden_sid))->deleted.has_value());
    EXPECT_EQ(task_by_title(b, "Water")->deleted_with_project, local_project(b, garden_sid));

    ASSERT_TRUE(b->restore_trash({}, { local_project(b, garden_sid) }));
    sync(b);
    sync(a);
    EXPECT_EQ(content(a), content(b));
    EXPECT_FALSE(a->project(*project)->deleted.has_value());
    EXPECT_FALSE(task_by_title(a, "Water")->deleted.has_value());

    ASSERT_TRUE(a->delete_project(*project));
    ASSERT_TRUE(a->purge_trash({}, { *project }));
    sync(a);
    sync(b);
    EXPECT_EQ(content(a), content(b));
    EXPECT_EQ(local_project(b, garden_sid), 0);
    EXPECT_EQ(task_by_title(b, "Water"), nullptr);
    auto purged = service.item("42", "project", garden_sid);
    ASSERT_TRUE(purged);
    EXPECT_TRUE(purged->purged);
}

TEST_F(TwoDevicesTest, ConcurrentTitleEditEndsInTheHistoryWithBothDevicesEqual) {
    auto id = a->create_with_notes("Plan", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(id);
    sync_both();
    ASSERT_TRUE(a->autosave_task_title(*id, "Plan from A"));
    ASSERT_TRUE(b->autosave_task_title(task_by_title(b, "Plan")->id, "Plan from B"));
    sync(a);
    sync(b);
    sync(a);
    EXPECT_EQ(content(a), content(b));
    EXPECT_NE(task_by_title(b, "Plan from A"), nullptr);
    auto statement =
        b->connection().prepare("SELECT value, reason FROM sync_history WHERE reason='conflict'").value();
    ASSERT_TRUE(statement.step().value_or(false));
    EXPECT_EQ(statement.column_text(0), "Plan from B");
}

TEST_F(TwoDevicesTest, UndoAndRedoOfACreationBetweenTwoSyncsKeepTheTask) {
    auto id = a->create_with_notes("Keep me", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(id);
    ASSERT_TRUE(a->undo());
    ASSERT_TRUE(a->redo());
    sync_both();
    EXPECT_NE(task_by_title(a, "Keep me"), nullptr);
    EXPECT_EQ(content(a), content(b));
}

// Trash numbers are max + 1, so they come back after a restore or purge; a subproject's own
// move in or out of the Trash must still be sent when its parent later reuses the number.
TEST_F(TwoDevicesTest, ASubprojectsOwnRestoreIsSentWhenItsParentReusesTheTrashNumber) {
    auto parent = a->create_subproject("House", std::nullopt);
    ASSERT_TRUE(parent);
    auto child = a->create_subproject("Kitchen", *parent);
    ASSERT_TRUE(child);
    ASSERT_TRUE(a->delete_project(*child));
    ASSERT_TRUE(a->delete_project(*parent));
    sync_both();

    ASSERT_TRUE(a->restore_trash({}, { *parent, *child }));
    ASSERT_TRUE(a->delete_project(*parent));
    ASSERT_EQ(a->project(*child)->deleted, a->project(*parent)->deleted) << "trashed together again";
    sync_both();
    EXPECT_EQ(content(a), content(b));
    auto child_sid = a->project(*child)->sid;
    auto parent_sid = a->project(*parent)->sid;
    auto on_service = service.item("42", "project", child_sid);
    ASSERT_TRUE(on_service);
    EXPECT_EQ(on_service->fields["deleted"], service.item("42", "project", parent_sid)->fields["deleted"])
        << "the subproject went to the Trash with its parent on the service too";

    ASSERT_TRUE(b->restore_trash({}, { local_project(b, parent_sid) }));
    sync(b);
    sync(a);
    EXPECT_EQ(content(a), content(b));
    EXPECT_FALSE(a->project(*child)->deleted.has_value()) << "restoring the parent brings it back";
}

TEST_F(TwoDevicesTest, ASubprojectsOwnPurgeIsSentWhenItsParentReusesTheTrashNumber) {
    auto parent = a->create_subproject("House", std::nullopt);
    ASSERT_TRUE(parent);
    auto child = a->create_subproject("Kitchen", *parent);
    ASSERT_TRUE(child);
    sync_both();
    auto child_sid = a->project(*child)->sid;

    ASSERT_TRUE(a->delete_project(*child));
    ASSERT_TRUE(a->purge_trash({}, { *child }));
    ASSERT_TRUE(a->delete_project(*parent));
    sync_both();
    EXPECT_EQ(content(a), content(b));
    auto on_service = service.item("42", "project", child_sid);
    ASSERT_TRUE(on_service);
    EXPECT_TRUE(on_service->purged);
    EXPECT_EQ(local_project(b, child_sid), 0);
}

// The service's cascade can cover fewer items than the local purge took along: here the
// task was trashed on its own on the other device first, so the service keeps it.
TEST_F(TwoDevicesTest, AnItemThePurgeOfItsProjectLeftOnTheServiceComesBack) {
    auto project = a->create_subproject("Garden", std::nullopt);
    ASSERT_TRUE(project);
    auto task = a->create_with_notes("Dig", "", *project, store::ListChoice::Now);
    ASSERT_TRUE(task);
    sync_both();
    auto task_sid = a->task(*task)->sid;

    ASSERT_TRUE(b->delete_many({ task_by_title(b, "Dig")->id }));
    sync(b);
    ASSERT_TRUE(a->delete_project(*project));
    ASSERT_TRUE(a->purge_trash({}, { *project }));
    sync(a);
    sync(b);
    sync(a);

    auto kept = service.item("42", "task", task_sid);
    ASSERT_TRUE(kept);
    ASSERT_FALSE(kept->purged);
    EXPECT_EQ(content(a), content(b));
    ASSERT_NE(task_by_title(a, "Dig"), nullptr) << "no longer hidden behind a tombstone";
    EXPECT_TRUE(task_by_title(a, "Dig")->deleted.has_value());
    auto unconfirmed =
        a->connection().prepare("SELECT count(*) FROM sync_tombstones WHERE confirmed=0").value();
    ASSERT_TRUE(unconfirmed.step().value_or(false));
    EXPECT_EQ(unconfirmed.column_int64(0), 0);
}

// Notes over the cloud limit stop every upload until they are shortened; once the task is
// purged with its project they must not hold anything back, whatever text it had.
TEST_F(TwoDevicesTest, OversizedNotesOfATaskPurgedSinceHoldNothingBack) {
    auto p = a->create_subproject("P", std::nullopt);
    ASSERT_TRUE(p);
    auto task = a->create_with_notes("Long", "", *p, store::ListChoice::Now);
    auto other = a->create_with_notes("Other", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(task && other);
    sync_both();
    auto task_sid = a->task(*task)->sid;

    ASSERT_TRUE(a->autosave_task_notes(*task, std::string(100'001, 'n')));
    EXPECT_TRUE(try_sync(a).ends_with("cloud limit is 100000. Your full text remains local. Shorten it or "
                                      "copy it elsewhere before syncing."));
    ASSERT_TRUE(a->autosave_task_notes(*task, "short"));
    ASSERT_TRUE(a->delete_project(*p));
    ASSERT_TRUE(a->purge_trash({}, { *p }));
    ASSERT_TRUE(a->autosave_task_title(*other, "Other, edited"));
    sync(a);
    sync(b);
    EXPECT_EQ(service.item("42", "task", a->task(*other)->sid)->fields["title"], "Other, edited");
    EXPECT_TRUE(service.item("42", "task", task_sid)->purged);
    EXPECT_EQ(content(a), content(b));
    EXPECT_EQ(task_by_title(b, "Long"), nullptr);
}

// Two devices each put a new task at the top: the same rank on both. Every refresh must leave
// them in the table's order, sync id descending, the order the next start reads.
TEST_F(TwoDevicesTest, TasksOfEqualRankFromTwoDevicesKeepTheTablesOrder) {
    ASSERT_TRUE(a->create_with_notes("base", "", std::nullopt, store::ListChoice::Now));
    sync_both();
    for (int round = 0; round < 4; ++round) {
        auto mine =
            a->create_with_notes(fmt::format("from A {}", round), "", std::nullopt, store::ListChoice::Now);
        auto theirs =
            b->create_with_notes(fmt::format("from B {}", round), "", std::nullopt, store::ListChoice::Now);
        ASSERT_TRUE(mine && theirs);
        ASSERT_EQ(a->task(*mine)->all_rank, b->task(*theirs)->all_rank);
        sync_both();
        sync(b);
        EXPECT_EQ(content(a), content(b));
    }
}

// A restores P after B took in its trashing; B, not synced since, purges P. The service
// refuses the purge, so B drops its deletion records and gets P and its tasks back.
TEST_F(TwoDevicesTest, APurgeTheServiceRefusedBringsTheProjectAndItsTasksBack) {
    auto p = a->create_subproject("P", std::nullopt);
    ASSERT_TRUE(p);
    for (const char* title : { "one", "two", "three" }) {
        ASSERT_TRUE(a->create_with_notes(title, "", *p, store::ListChoice::Now));
    }
    sync_both();
    auto p_sid = a->project(*p)->sid;
    ASSERT_TRUE(a->delete_project(*p));
    sync(a);
    sync(b);
    ASSERT_TRUE(b->project(local_project(b, p_sid))->deleted.has_value());
    ASSERT_TRUE(a->restore_trash({}, { *p }));
    sync(a);

    ASSERT_TRUE(b->purge_trash({}, { local_project(b, p_sid) }));
    sync(b);
    sync(a);
    ASSERT_FALSE(service.item("42", "project", p_sid)->purged) << "the service refused the purge";
    EXPECT_EQ(content(a), content(b));
    ASSERT_NE(local_project(b, p_sid), 0);
    EXPECT_FALSE(b->project(local_project(b, p_sid))->deleted.has_value());
    for (const char* title : { "one", "two", "three" }) {
        const auto* task = task_by_title(b, title);
        ASSERT_NE(task, nullptr) << title;
        EXPECT_FALSE(task->deleted.has_value()) << title;
    }
    auto tombstones = b->connection().prepare("SELECT count(*) FROM sync_tombstones").value();
    ASSERT_TRUE(tombstones.step().value_or(false));
    EXPECT_EQ(tombstones.column_int64(0), 0);
}

// One device nests a new subproject under P while the other moves P under R: the service
// holds S → P → R, which no device can show.
TEST_F(TwoDevicesTest, ProjectsNestedByTwoDevicesAreFlattenedTheSameWayEverywhere) {
    auto p = a->create_subproject("P", std::nullopt);
    auto r = a->create_subproject("R", std::nullopt);
    ASSERT_TRUE(p && r);
    auto errand = a->create_with_notes("Errand", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(errand);
    sync_both();
    auto p_sid = a->project(*p)->sid;
    auto r_sid = a->project(*r)->sid;

    auto s = a->create_subproject("S", *p);
    ASSERT_TRUE(s);
    ASSERT_TRUE(b->place_project(local_project(b, p_sid), local_project(b, r_sid), std::nullopt));
    sync(a);
    sync(b);
    sync(a);
    sync(b);
    sync(c);
    EXPECT_EQ(content(a), content(b));
    EXPECT_EQ(content(b), content(c)) << "a device that joins later mends the same way";
    for (auto* device : { &a, &b, &c }) {
        auto& projects = (*device)->projects();
        for (const auto& project : projects) {
            if (!project.parent_id) {
                continue;
            }
            auto parent = std::ranges::find(projects, *project.parent_id, &store::Project::id);
            ASSERT_NE(parent, projects.end());
            EXPECT_FALSE(parent->parent_id) << project.title << " is nested two levels";
        }
    }

    ASSERT_TRUE(a->toggle_many({ *errand }));
    ASSERT_TRUE(b->toggle_many({ task_by_title(b, "Errand")->id }));
    ASSERT_TRUE(a->rename_project(*s, "S2"));
    sync_both();
    EXPECT_EQ(content(a), content(b));
}

// B purges a project while A, not synced since, moves a task and a project into it. The
// service takes the moves; every device must then show them outside any project, including
// one that never held the purged project.
TEST_F(TwoDevicesTest, AMoveIntoAProjectPurgedElsewhereEndsWithoutAProjectOnEveryDevice) {
    auto p = a->create_subproject("P", std::nullopt);
    auto q = a->create_subproject("Q", std::nullopt);
    ASSERT_TRUE(p && q);
    auto task = a->create_with_notes("T", "", std::nullopt, store::ListChoice::Now);
    auto neighbour = a->create_with_notes("U", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(task && neighbour);
    sync_both();
    auto p_sid = a->project(*p)->sid;

    ASSERT_TRUE(b->delete_project(local_project(b, p_sid)));
    ASSERT_TRUE(b->purge_trash({}, { local_project(b, p_sid) }));
    sync(b);
    ASSERT_TRUE(a->move_to_project_many({ *task }, *p));
    ASSERT_TRUE(a->place_project(*q, *p, std::nullopt));
    sync(a);
    sync(b);
    sync(c);
    ASSERT_EQ(service.item("42", "task", a->task(*task)->sid)->fields["project_id"], p_sid)
        << "the service keeps the reference";

    for (auto* device : { &a, &b, &c }) {
        EXPECT_EQ(local_project(*device, p_sid), 0);
        const auto* moved = task_by_title(*device, "T");
        ASSERT_NE(moved, nullptr);
        EXPECT_FALSE(moved->project_id.has_value()) << "task points at a purged project";
        auto sub = std::ranges::find(device->store->projects(), std::string("Q"), &store::Project::title);
        ASSERT_NE(sub, device->store->projects().end());
        EXPECT_FALSE(sub->parent_id.has_value()) << "subproject points at a purged parent";
    }
    EXPECT_EQ(content(a), content(b));
    EXPECT_EQ(content(b), content(c));
    EXPECT_TRUE(a->place_tasks_after({ *neighbour }, *task, false)) << "placing next to the task works";

    // A database that already holds such a row is mended by its next cycle.
    int64_t old_p = 0;
    {
        auto statement = a->connection()
                             .prepare("SELECT local_id FROM sync_ids WHERE kind='project' AND sync_id=?1")
                             .value();
        ASSERT_TRUE(statement.bind_all(p_sid));
        ASSERT_TRUE(statement.step().value_or(false));
        old_p = statement.column_int64(0);
    }
    ASSERT_TRUE(a->connection().execute(fmt::format("UPDATE sync_control SET capture=0; UPDATE tasks SET "
                                                    "project_id={} WHERE title='T'; UPDATE sync_control SET "
                                                    "capture=1",
                                                    old_p)));
    sync(a);
    EXPECT_FALSE(task_by_title(a, "T")->project_id.has_value());
    sync(c);
    EXPECT_EQ(content(a), content(c));
}

// B's lists still show P in the Trash after a pull that brought A's restore. P is no longer
// in the Trash, so B's purge takes nothing, and P and its tasks stay on every device.
TEST_F(TwoDevicesTest, APurgeFromListsThatPredateARestoreElsewhereHidesNothing) {
    auto p = a->create_subproject("P", std::nullopt);
    ASSERT_TRUE(p);
    for (const char* title : { "one", "two", "three" }) {
        ASSERT_TRUE(a->create_with_notes(title, "", *p, store::ListChoice::Now));
    }
    sync_both();
    auto p_sid = a->project(*p)->sid;
    ASSERT_TRUE(a->delete_project(*p));
    sync(a);
    sync(b);
    ASSERT_TRUE(a->restore_trash({}, { *p }));
    sync(a);
    sync_without_refresh(b);
    ASSERT_TRUE(b->project(local_project(b, p_sid))->deleted.has_value()) << "the lists lag";

    auto purged = b->purge_trash({}, { local_project(b, p_sid) });
    ASSERT_FALSE(purged);
    EXPECT_EQ(purged.error().message(), "Trashed item no longer exists");
    sync(b);
    sync(a);
    EXPECT_EQ(content(a), content(b));
    ASSERT_NE(local_project(b, p_sid), 0);
    for (const char* title : { "one", "two", "three" }) {
        const auto* task = task_by_title(b, title);
        ASSERT_NE(task, nullptr) << title;
        EXPECT_FALSE(task->deleted.has_value()) << title;
    }
    auto tombstones = b->connection().prepare("SELECT count(*) FROM sync_tombstones").value();
    ASSERT_TRUE(tombstones.step().value_or(false));
    EXPECT_EQ(tombstones.column_int64(0), 0);
}

// A pings a task now; B, whose lists do not show that yet, asks for a ping in ten minutes.
// B's row must be one the service takes, or none of B's later edits would reach it.
TEST_F(TwoDevicesTest, APingSetOnListsThatPredateAPingElsewhereReachesTheService) {
    auto id = a->create_with_notes("Call", "", std::nullopt, store::ListChoice::Now);
    ASSERT_TRUE(id);
    sync_both();
    auto sid = a->task(*id)->sid;
    auto call = task_by_title(b, "Call")->id;
    ASSERT_TRUE(a->ping_many({ *id }, std::nullopt));
    sync(a);
    sync_without_refresh(b);
    ASSERT_FALSE(b->task(call)->pinged) << "the lists lag";

    ASSERT_TRUE(b->ping_many({ call }, 1'700'000'600));
    {
        auto incoherent = b->connection()
                              .prepare("SELECT count(*) FROM tasks WHERE pinged = 1 AND ping_at IS NOT NULL")
                              .value();
        ASSERT_TRUE(incoherent.step().value_or(false));
        EXPECT_EQ(incoherent.column_int64(0), 0);
    }
    ASSERT_TRUE(b->create_with_notes("Later", "", std::nullopt, store::ListChoice::Now));
    sync(b);
    sync(a);
    EXPECT_EQ(content(a), content(b));
    EXPECT_NE(task_by_title(a, "Later"), nullptr) << "B's later edits reach the service";
    auto on_service = service.item("42", "task", sid);
    ASSERT_TRUE(on_service);
    EXPECT_FALSE(on_service->fields["pinged"] == true && on_service->fields["ping_at"].is_number());
}

// A database an older program left as it was after such a purge: the project's row gone and
// its tombstone waiting for the service, the tasks' tombstones in no group and their rows
// untouched. The service refuses the purge; everything the purge hid comes back.
TEST_F(TwoDevicesTest, TombstonesOfAnOlderRefusedPurgeOutsideItsGroupBringTheirTasksBack) {
    auto p = a->create_subproject("P", std::nullopt);
    ASSERT_TRUE(p);
    for (const char* title : { "one", "two", "three" }) {
        ASSERT_TRUE(a->create_with_notes(title, "", *p, store::ListChoice::Now));
    }
    sync_both();
    auto p_sid = a->project(*p)->sid;
    ASSERT_TRUE(a->delete_project(*p));
    sync(a);
    sync(b);
    ASSERT_TRUE(a->restore_trash({}, { *p }));
    sync(a);
    sync_without_refresh(b);

    auto old_p = local_project(b, p_sid);
    ASSERT_TRUE(b->connection().execute(fmt::format(
        "INSERT INTO sync_tombstones(scope,kind,sync_id) SELECT scope, 'project', '{0}' FROM sync_control; "
        "INSERT INTO sync_tombstones(scope,kind,sync_id) SELECT c.scope, 'task', s.sync_id FROM "
        "sync_control c, tasks t JOIN sync_ids s ON s.kind='task' AND s.local_id=t.id WHERE "
        "t.project_id={1}; "
        "DELETE FROM projects WHERE id={1}",
        p_sid, old_p)));
    sync(b);
    sync(b);
    sync(a);
    ASSERT_FALSE(service.item("42", "project", p_sid)->purged) << "the service refused the purge";
    EXPECT_EQ(content(a), content(b));
    for (const char* title : { "one", "two", "three" }) {
        const auto* task = task_by_title(b, title);
        ASSERT_NE(task, nullptr) << title;
        EXPECT_FALSE(task->deleted.has_value()) << title;
    }
    auto tombstones = b->connection().prepare("SELECT count(*) FROM sync_tombstones").value();
    ASSERT_TRUE(tombstones.step().value_or(false));
    EXPECT_EQ(tombstones.column_int64(0), 0);
}

} // namespace
