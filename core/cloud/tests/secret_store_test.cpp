#include "core/cloud/secret_store.h"

#include <cstdlib>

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

// Without a reachable Secret Service every call fails: nothing falls back to a file.
TEST(SecretStore, SystemStoreFailsWithoutASecretService) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quenza-test-bus", 1);
    auto store = make_system_secret_store();
    EXPECT_FALSE(store->write("{}"));
    EXPECT_FALSE(store->read());
    EXPECT_FALSE(store->remove());
}

} // namespace
} // namespace quenza::cloud
