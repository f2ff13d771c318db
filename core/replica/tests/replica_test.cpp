/*
 * Checks that a replica handle opens only when the database's scope matches its account, and how
 * it reads the cursor, item revisions and metadata. The tests change the sync tables through the
 * fixture's own connection, then look at the result through the handle.
 */
#include "core/replica/replica.h"

#include "core/replica/tests/replica_fixture.h"

namespace {

using namespace quenza;
using replica::testing::ReplicaTest;

using ReplicaHandleTest = ReplicaTest;

TEST_F(ReplicaHandleTest, OpensOnlyForItsAccount) {
    EXPECT_TRUE(replica::Replica::open(path(), "42"));
    auto other = replica::Replica::open(path(), "43");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message(), "Account scope does not match local content");
    exec("UPDATE sync_control SET scope='guest:abc'");
    EXPECT_FALSE(replica::Replica::open(path(), "42"));
}

TEST_F(ReplicaHandleTest, CursorAndRevisionReadings) {
    auto handle = replica();
    EXPECT_EQ(handle.cursor(), 0);
    struct Case {
        const char* text;
        std::optional<int64_t> expected;
    };
    const Case cases[] = { { "+12", 12 },
                           { "-3", -3 },
                           { "12a", std::nullopt },
                           { "", std::nullopt },
                           { "99999999999999999999", std::nullopt } };
    for (const auto& c : cases) {
        // The handle stays open while another connection replaces the value, so each cursor() call
        // has to read the database afresh.
        exec(std::string("INSERT OR REPLACE INTO sync_meta VALUES('cursor','") + c.text + "')");
        auto cursor = handle.cursor();
        // The whole text must be a number that fits int64_t: "12a" has a trailing letter, and the
        // twenty nines exceed 9223372036854775807.
        EXPECT_EQ(cursor.has_value(), c.expected.has_value()) << c.text;
        if (cursor && c.expected) {
            EXPECT_EQ(*cursor, *c.expected);
        }
    }
    // An item without a baseline row reads as revision 0, not as an error.
    EXPECT_EQ(handle.revision("task", "x"), 0);
    exec("INSERT INTO sync_baseline VALUES('task','x',7,0,'{}')");
    EXPECT_EQ(handle.revision("task", "x"), 7);
    // A missing key is a successful read holding nullopt; value() would not give this for a failed
    // one.
    EXPECT_EQ(replica::meta(handle.connection(), "nothing").value(), std::nullopt);
}

} // namespace
