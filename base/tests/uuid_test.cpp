/*
 * Checks the text returned by the three UUID functions: random ids position by position, a
 * name-based id against one fixed vector, and the canonical form against near misses.
 */
#include "base/uuid.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(Uuid, V4IsLowerCaseHyphenatedAndRandom) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto id = base::uuid_v4();
        // A fatal check, because the indexing below needs a full-length string.
        ASSERT_EQ(id.size(), 36u);
        // In the 8-4-4-4-12 layout index 14 holds the version digit; index 19 starts with the
        // variant bits 10, which leaves 8, 9, a or b.
        EXPECT_EQ(id[14], '4');
        EXPECT_TRUE(id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
        EXPECT_EQ(base::canonical_uuid(id), id);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, V5MatchesTheKnownVector) {
    // RFC 4122's DNS namespace with "python.org", the value every implementation agrees on.
    EXPECT_EQ(base::uuid_v5("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org"),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST(Uuid, CanonicalFormRejectsNonUuids) {
    EXPECT_EQ(base::canonical_uuid("886313E1-3B8A-5372-9B90-0C9AEE199E5D"),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    // After the empty and the plainly wrong text come three near misses: one digit short, a slash
    // for the first hyphen, one digit too many.
    for (const char* bad : { "", "not-a-uuid", "886313e1-3b8a-5372-9b90-0c9aee199e5", "886313e1/3b8a-5372-9b90-0c9aee199e5d",
                             "886313e1-3b8a-5372-9b90-0c9aee199e5d0" }) {
        EXPECT_EQ(base::canonical_uuid(bad), std::nullopt) << bad;
    }
}

} // namespace
