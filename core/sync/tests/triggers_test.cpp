/*
 * Drives the journal triggers with plain SQL on the captured tables and checks the rows they leave
 * in `sync_journal`. The fixture first creates the tables and then the schema; each test then
 * changes rows, notes the last sequence where earlier rows would get in the way, and compares
 * everything newer as text. Images are compared character by character, so these tests also pin
 * the column order of the JSON. The last suite needs no database: it checks the generated SQL
 * itself.
 */
#include "core/sync/triggers.h"

#include <regex>

#include <gtest/gtest.h>

#include "core/sync/identity.h"
#include "core/sync/tests/sync_fixture.h"

namespace quenza::sync::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// `regex_match` must consume the whole string, so an id with anything before or after it fails.
// The third group must start with 4 and the fourth with a, which is narrower than the 8, 9, a or b
// that a version 4 UUID allows.
bool is_random_id(const std::string& text) {
    static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-a[0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(text, pattern);
}

// The image of an Inbox task with all_rank 5, as the triggers write it.
std::string task_image(std::string_view title, std::string_view flagged = "0") {
    // `flagged` goes in without quotes because the image holds it as a JSON number. The title is
    // inserted unescaped, so a title with a quote or backslash would not match what `json_object`
    // writes. The keys must stay in the order of `task_columns`.
    return fmt::format(
        R"({{"title":"{}","notes":"","project_id":null,"list":0,"inbox":1,"started":0,)"
        R"("flagged":{},"pinged":0,"ping_at":null,"all_rank":5,"project_rank":0,"completed":null,)"
        R"("completed_at":null,"deleted":null,"deleted_at":null,"deleted_with_project":null}})",
        title, flagged);
}

class TriggersTest : public SyncTest {
protected:
    // The order matters: SQLite refuses a trigger on a table that does not exist, and
    // `sync_control` can be read only once the schema is there.
    void SetUp() override {
        SyncTest::SetUp();
        create_base_tables();
        install_schema();
        m_scope = value("SELECT scope FROM sync_control");
    }

    // kind, sync_id, before_json, after_json, base_revision, cascade_subprojects of the rows
    // written since `after_sequence`.
    Rows journal(int after_sequence = 0) {
        // The bound is exclusive, so passing `last_sequence()` gives exactly the rows written
        // afterwards, oldest first. SQL nulls come back as the text "NULL".
        return rows(fmt::format("SELECT kind, sync_id, before_json, after_json, base_revision, "
                                "cascade_subprojects FROM sync_journal WHERE sequence > {} ORDER BY sequence",
                                after_sequence));
    }
    // `max` over an empty journal is null; the `coalesce` turns it into 0, so `stoi` always has a
    // number to parse.
    int last_sequence() { return std::stoi(value("SELECT coalesce(max(sequence), 0) FROM sync_journal")); }
    std::string sync_id(std::string_view kind, int64_t id) {
        // A failed lookup becomes a text that no stored id equals, so the comparison that uses it
        // fails with a readable value.
        return identity(*db, kind, id).value_or("(none)");
    }

    std::string m_scope;
};

TEST_F(TriggersTest, InsertAllocatesARandomSyncIdAndJournalsTheNewImage) {
    exec("INSERT INTO tasks(title, inbox, all_rank) VALUES('Buy milk', 1, 5)");

    const std::string task_id = sync_id("task", 1);
    EXPECT_TRUE(is_random_id(task_id)) << task_id;
    // The base revision is 0 because `sync_visible` has no row for this task, and the last 0 says
    // that a task change does not cascade.
    EXPECT_EQ(journal(), (Rows { { "task", task_id, "NULL", task_image("Buy milk"), "0", "0" } }));
    auto meta = rows("SELECT operation_id, scope FROM sync_journal");
    EXPECT_TRUE(is_random_id(meta[0][0])) << meta[0][0];
    // The trigger evaluates the random id expression twice, once for the mapping and once for the
    // operation, so the two must differ.
    EXPECT_NE(meta[0][0], task_id);
    EXPECT_EQ(meta[0][1], m_scope);

    // Every row carries the scope of its moment.
    exec("UPDATE sync_control SET scope = 'account:42'");
    exec("INSERT INTO tasks(title) VALUES('Second')");
    EXPECT_EQ(value("SELECT scope FROM sync_journal ORDER BY sequence DESC"), "account:42");
}

TEST_F(TriggersTest, UpdateJournalsOnlyRealChanges) {
    exec("INSERT INTO tasks(title, inbox, all_rank) VALUES('Buy milk', 1, 5)");
    int sequence = last_sequence();

    // SQLite fires an update trigger for each matched row even when the values stay the same. What
    // keeps the journal empty here is the trigger's comparison of the two images.
    exec("UPDATE tasks SET title = 'Buy milk', flagged = 0 WHERE id = 1");
    EXPECT_EQ(journal(sequence), Rows {});

    exec("UPDATE tasks SET flagged = 1 WHERE id = 1");
    EXPECT_EQ(journal(sequence), (Rows { { "task", sync_id("task", 1), task_image("Buy milk"),
                                           task_image("Buy milk", "1"), "0", "0" } }));
}

TEST_F(TriggersTest, DeleteJournalsTheOldImageAndKeepsTheSyncId) {
    exec("INSERT INTO tasks(title, inbox, all_rank) VALUES('Buy milk', 1, 5)");
    const std::string task_id = sync_id("task", 1);
    int sequence = last_sequence();

    exec("DELETE FROM tasks WHERE id = 1");
    EXPECT_EQ(journal(sequence), (Rows { { "task", task_id, task_image("Buy milk"), "NULL", "0", "0" } }));
    // The delete trigger only reads `sync_ids`, so the mapping is still found after the row has
    // gone.
    EXPECT_EQ(identity(*db, "task", 1), task_id);
}

TEST_F(TriggersTest, ProjectRowsAlwaysCascadeToSubprojects) {
    exec("INSERT INTO projects(title, position) VALUES('Home', 3)");
    exec("UPDATE projects SET parent_id = 7 WHERE id = 1");
    exec("DELETE FROM projects WHERE id = 1");

    // The project is already deleted here; the lookup works because its mapping remains.
    const std::string project_id = sync_id("project", 1);
    const std::string fresh =
        R"({"title":"Home","position":3,"parent_id":null,"notes":"","deleted":null,"deleted_at":null})";
    const std::string moved =
        R"({"title":"Home","position":3,"parent_id":7,"notes":"","deleted":null,"deleted_at":null})";
    // The images form a chain: the after image of one row is the before image of the next, with
    // null at both ends. All three rows carry cascade 1, even the insert, since the flag belongs
    // to the table and not to the kind of change.
    EXPECT_EQ(journal(), (Rows { { "project", project_id, "NULL", fresh, "0", "1" },
                                 { "project", project_id, fresh, moved, "0", "1" },
                                 { "project", project_id, moved, "NULL", "0", "1" } }));
}

TEST_F(TriggersTest, InboxNotesAreJournalledUnderTheInboxId) {
    exec("UPDATE inbox_content SET notes = 'first' WHERE id = 1");
    // The same text again makes equal images, so only the first update is journalled.
    exec("UPDATE inbox_content SET notes = 'first' WHERE id = 1");
    EXPECT_EQ(journal(),
              (Rows { { "inbox", "inbox", R"({"notes":""})", R"({"notes":"first"})", "0", "0" } }));

    // The Inbox row always has id 1, so a re-created row gets its mapping back.
    exec("DELETE FROM inbox_content; INSERT INTO inbox_content(id, notes) VALUES(1, 'again')");
    // The first update took sequence 1, so this skips it. The insert finds the mapping for id 1 in
    // place, and its ignored insert into `sync_ids` leaves "inbox" there instead of a random id.
    EXPECT_EQ(journal(1), (Rows { { "inbox", "inbox", R"({"notes":"first"})", "NULL", "0", "0" },
                                  { "inbox", "inbox", "NULL", R"({"notes":"again"})", "0", "0" } }));
}

TEST_F(TriggersTest, BaseRevisionIsWhatTheMainViewHasTakenIn) {
    exec("INSERT INTO tasks(title, inbox, all_rank) VALUES('Buy milk', 1, 5)");
    const std::string task_id = sync_id("task", 1);
    // The service already has revision 9, but the main view has only taken in 7.
    db->run("INSERT INTO sync_baseline VALUES('task', ?1, 9, 0, '{}')", task_id).value();
    db->run("INSERT INTO sync_visible VALUES('task', ?1, 7)", task_id).value();
    // The same sync id under another kind must not count.
    db->run("INSERT INTO sync_visible VALUES('project', ?1, 3)", task_id).value();
    int sequence = last_sequence();

    // Journalling does not touch `sync_visible`, so the delete sees the same 7 as the update
    // before it.
    exec("UPDATE tasks SET flagged = 1");
    exec("DELETE FROM tasks");
    // No order is asked for, since both expected rows are the same.
    auto written = rows(fmt::format("SELECT base_revision FROM sync_journal WHERE sequence > {}", sequence));
    EXPECT_EQ(written, (Rows { { "7" }, { "7" } }));
}

TEST_F(TriggersTest, CaptureSwitchedOffWritesNothing) {
    exec("INSERT INTO tasks(title) VALUES('Captured')");
    int sequence = last_sequence();
    const std::string ids_before = value("SELECT count(*) FROM sync_ids");

    exec("UPDATE sync_control SET capture = 0");
    exec("INSERT INTO tasks(title) VALUES('From the service')");
    exec("INSERT INTO projects(title, position) VALUES('From the service', 1)");
    exec("UPDATE tasks SET title = 'Renamed'");
    exec("UPDATE inbox_content SET notes = 'quiet'");
    exec("DELETE FROM tasks WHERE id = 1");
    EXPECT_EQ(journal(sequence), Rows {});
    // The mapping insert sits inside the trigger body, so with capture off new rows get no sync id
    // either.
    EXPECT_EQ(value("SELECT count(*) FROM sync_ids"), ids_before);
}

TEST_F(TriggersTest, AnUnmappedRowCannotBeChangedWhileCapturing) {
    // The insert must run while capture is off: that leaves a task without a mapping, which the
    // triggers then meet once capture is back on.
    exec("UPDATE sync_control SET capture = 0; INSERT INTO tasks(title) VALUES('Orphan'); "
         "UPDATE sync_control SET capture = 1;");
    // The trigger's lookup of the sync id yields null, which the journal column rejects. The error
    // undoes the whole statement, so the title keeps its old value and no change slips past the
    // journal.
    auto update = db->execute("UPDATE tasks SET title = 'Changed'");
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().message(), "NOT NULL constraint failed: sync_journal.sync_id");
    EXPECT_EQ(value("SELECT title FROM tasks"), "Orphan");
}

TEST_F(TriggersTest, SyncIdsOutliveTheirRowsAndComeBackWithTheirId) {
    exec("INSERT INTO tasks(title) VALUES('First')");
    const std::string first = sync_id("task", 1);
    exec("DELETE FROM tasks WHERE id = 1");

    // AUTOINCREMENT never hands id 1 out again, so a new task cannot inherit the old identity.
    exec("INSERT INTO tasks(title) VALUES('Second')");
    EXPECT_EQ(value("SELECT max(id) FROM tasks"), "2");
    const std::string second = sync_id("task", 2);
    EXPECT_NE(second, first);
    EXPECT_TRUE(is_random_id(second));

    // Re-creating the deleted row under its own id (a redo) brings its identity back.
    exec("INSERT INTO tasks(id, title) VALUES(1, 'First')");
    // The insert trigger offers a new random id, but `INSERT OR IGNORE` keeps the mapping that id
    // 1 already had.
    EXPECT_EQ(sync_id("task", 1), first);
    EXPECT_EQ(value("SELECT sync_id FROM sync_journal ORDER BY sequence DESC"), first);

    auto missing = identity(*db, "task", 99);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Missing content identity");
    // Local ids are only unique within a kind: 1 is known as a task, yet not as a project.
    EXPECT_FALSE(identity(*db, "project", 1));
}

TEST(TriggerText, FollowsTheJournalLayout) {
    // The index relies on the order of the captured tables. This one has a single column, which
    // keeps the expected SQL short.
    const auto& inbox = captured_tables()[2];
    EXPECT_EQ(trigger_name(inbox, TriggerOperation::Delete), "journal_inbox_content_DELETE");
    const std::string sql = trigger_sql(inbox, TriggerOperation::Update);
    EXPECT_TRUE(sql.starts_with("CREATE TRIGGER IF NOT EXISTS journal_inbox_content_UPDATE\n"
                                "AFTER UPDATE ON inbox_content\n"
                                "WHEN (SELECT capture FROM sync_control WHERE singleton = 1) = 1\n"
                                "BEGIN\n"
                                "INSERT INTO sync_journal("))
        << sql;
    EXPECT_NE(sql.find("json_object('notes', OLD.notes), json_object('notes', NEW.notes), COALESCE("),
              std::string::npos)
        << sql;
    // The closing condition must use the same two images that are written, or a change could be
    // stored without being detected.
    EXPECT_TRUE(
        sql.ends_with("WHERE json_object('notes', OLD.notes) IS NOT json_object('notes', NEW.notes);\nEND;"))
        << sql;
}

} // namespace
} // namespace quenza::sync::testing
