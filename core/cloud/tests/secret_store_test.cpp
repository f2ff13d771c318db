/*
 * Checks that the in-memory store holds a single item: a second save replaces the first, a read
 * gives back the latest session, and removal can be repeated without failing.
 */
#include "core/cloud/secret_store.h"

#include <gtest/gtest.h>

namespace quenza::cloud {
namespace {

TEST(SecretStore, MemoryStoreKeepsOneItem) {
    MemorySecretStore store;
    Session first { "a", "e", "c", "t1", "r1", 1 };
    Session second = first;
    second.access_token = "t2";
    ASSERT_TRUE(save_session(store, first));
    ASSERT_TRUE(save_session(store, second));
    EXPECT_EQ(parse_session(**store.read()), second);
    ASSERT_TRUE(store.remove());
    ASSERT_TRUE(store.remove()) << "deleting a missing item succeeds";
    EXPECT_FALSE(*store.read());
}

} // namespace
} // namespace quenza::cloud
