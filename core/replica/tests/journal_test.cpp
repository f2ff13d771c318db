/*
 * Checks how the sync journal is read back as a list of changes. The tests produce rows by editing
 * tables or by inserting into the journal directly, then call sync::changes and look at order,
 * parsed images, errors and text that is not valid UTF-8.
 */
#include "core/replica/journal.h"

#include "core/replica/tests/replica_fixture.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;

using JournalTest = ReplicaTest;

TEST_F(JournalTest, ReadsEveryRowInSequenceWithParsedImages) {
    EXPECT_TRUE(sync::changes(*main)->empty());
    int64_t id = add_task("one");
    exec("UPDATE tasks SET title='two' WHERE id=" + std::to_string(id));
    exec("DELETE FROM tasks WHERE id=" + std::to_string(id));
    // The insert, update and delete took sequences 1 to 3, and the project takes 4. Removing 2
    // leaves a gap that the reader must pass over, giving 1, 3 and 4.
    exec("DELETE FROM sync_journal WHERE sequence=2");
    add_project("p");
    // The value 2 shows that the flag reads as true for more than just 1.
    exec("UPDATE sync_journal SET cascade_subprojects=2 WHERE kind='project'");
    auto list = sync::changes(*main);
    ASSERT_TRUE(list) << list.error().chain();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].sequence, 1);
    EXPECT_EQ((*list)[1].sequence, 3);
    EXPECT_EQ((*list)[2].sequence, 4);
    EXPECT_FALSE((*list)[0].before_json);
    EXPECT_EQ((*list)[0].after_json->at("title"), "one");
    EXPECT_EQ((*list)[1].before_json->at("title"), "two");
    EXPECT_FALSE((*list)[1].after_json);
    EXPECT_TRUE((*list)[2].cascade_subprojects);
    EXPECT_EQ((*list)[0].sync_id, sync_id("task", id));
    EXPECT_EQ((*list)[0].scope, "account:42");
}

TEST_F(JournalTest, BadImageFailsTheWholeRead) {
    add_task("one");
    // The JSON stops after the key. The sound row before it is not returned either, as the result
    // is an error and not a partial list.
    exec("INSERT INTO sync_journal(operation_id,scope,kind,sync_id,before_json) "
         "VALUES('x','s','task','t','{\"title\"')");
    auto list = sync::changes(*main);
    ASSERT_FALSE(list);
    EXPECT_TRUE(list.error().message().starts_with("EOF while parsing"));
    exec("UPDATE sync_journal SET before_json=NULL WHERE operation_id='x'");
    auto both_null = sync::changes(*main);
    ASSERT_TRUE(both_null);
    EXPECT_FALSE(both_null->back().before_json);
    EXPECT_FALSE(both_null->back().after_json);
}

TEST_F(JournalTest, TextThatIsNotUtf8IsReadWithReplacementCharacters) {
    exec("INSERT INTO tasks(title) VALUES(CAST(X'41FF42' AS TEXT))");
    auto list = sync::changes(*main);
    ASSERT_TRUE(list) << list.error().chain();
    // The literal is split because a hex escape takes as many hex digits as follow, so a B
    // directly after \xBD would become part of the escape.
    EXPECT_EQ(list->back().after_json->at("title"), "A\xEF\xBF\xBD"
                                                    "B");
}

} // namespace
