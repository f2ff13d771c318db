/*
 * These tests pin down how replica::wire_fields turns a locally stored row image into the map sent
 * to the sync service. The first runs a table of task images, where flags and list numbers become
 * booleans and names. The second covers projects, the inbox and the two errors. Projects are added
 * through the fixture first, so a local project id has a sync id to be replaced by.
 */
#include "core/replica/wire_fields.h"

#include "core/replica/tests/replica_fixture.h"

namespace {

using namespace quenza;
using replica::Json;
using replica::testing::ReplicaTest;

using WireFieldsTest = ReplicaTest;

TEST_F(WireFieldsTest, TaskImagesBecomeWireMaps) {
    int64_t project = add_project("p");
    struct Case {
        Json image;
        Json expected;
    };
    // A set inbox flag wins over the list number, so inbox 1 with list 1 gives "inbox". List 1
    // gives "next", while 0, 2 and 1.5 give "now". Only 1 or true counts as set, so started 2 is
    // false. A missing flagged is filled in as false, but pinged appears only when the image has
    // it.
    const Case cases[] = {
        { { { "inbox", 1 }, { "list", 1 }, { "started", 1 } },
          { { "list", "inbox" }, { "started", true }, { "flagged", false } } },
        { { { "list", 1 }, { "inbox", 0 }, { "started", 2 } },
          { { "list", "next" }, { "started", false }, { "flagged", false } } },
        { { { "list", 0 }, { "started", true }, { "flagged", 1 }, { "pinged", 0 } },
          { { "list", "now" }, { "started", true }, { "flagged", true }, { "pinged", false } } },
        { { { "list", 2 }, { "started", 0 } },
          { { "list", "now" }, { "started", false }, { "flagged", false } } },
        { { { "project_id", project },
            { "deleted_with_project", nullptr },
            { "list", 1.5 },
            { "started", 0 } },
          { { "project_id", sync_id("project", project) },
            { "deleted_with_project", nullptr },
            { "list", "now" },
            { "started", false },
            { "flagged", false } } },
    };
    for (const auto& c : cases) {
        auto wire = replica::wire_fields(*main, "task", c.image);
        ASSERT_TRUE(wire) << wire.error().chain();
        EXPECT_EQ(*wire, c.expected) << c.image.dump();
    }
}

TEST_F(WireFieldsTest, ProjectsInboxAndFailures) {
    int64_t parent = add_project("p");
    auto project = replica::wire_fields(*main, "project", Json { { "title", "s" }, { "parent_id", parent } });
    ASSERT_TRUE(project);
    EXPECT_EQ(project->dump(),
              Json({ { "title", "s" }, { "parent_id", sync_id("project", parent) } }).dump());
    // A null parent passes through as null and needs no identity lookup.
    Json unchanged { { "title", "s" }, { "parent_id", nullptr } };
    EXPECT_EQ(*replica::wire_fields(*main, "project", unchanged), unchanged);
    EXPECT_EQ(*replica::wire_fields(*main, "inbox", Json { { "notes", "n" } }), Json({ { "notes", "n" } }));
    // No project 999 was added, so its id can't be translated and the whole conversion fails.
    auto missing = replica::wire_fields(*main, "task", Json { { "project_id", 999 } });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Missing content identity");
    auto none = replica::wire_fields(*main, "task", std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "Invalid local content");
}

} // namespace
