// The libsecret store against a real Secret Service (gnome-keyring on a private session bus,
// started by run_with_keyring.sh), one keyring state per process: libsecret keeps its
// connection for the life of the process. Secrets are compared, never printed.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/cloud/secret_store.h"
#include "core/cloud/tests/keyring_control.h"

namespace quenza::cloud {
namespace {

// Compares without letting the secret into the test's output.
::testing::AssertionResult holds(const base::Result<std::optional<std::string>>& read,
                                 const std::string& expected) {
    if (!read) {
        return ::testing::AssertionFailure() << "read failed: " << read.error().chain();
    }
    if (!*read) {
        return ::testing::AssertionFailure() << "no item";
    }
    if (**read != expected) {
        return ::testing::AssertionFailure()
               << "other data (" << (*read)->size() << " bytes, expected " << expected.size() << ")";
    }
    return ::testing::AssertionSuccess();
}

keyring::Matches matches() {
    auto found = keyring::matches();
    EXPECT_TRUE(found) << (found ? "" : found.error().chain());
    return found.value_or(keyring::Matches { 99, 99 });
}

class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyring::is_private()) {
            GTEST_FAIL() << "run through run_with_keyring.sh: these tests lock and change the keyring";
        }
        ASSERT_TRUE(m_store->remove());
    }

    std::unique_ptr<SecretStore> m_store { make_system_secret_store() };
};

using KeyringUnlocked = Keyring;

TEST_F(KeyringUnlocked, RoundTripsEveryValueByteForByte) {
    std::string large(64 * 1024, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>('a' + i % 26);
    }
    const std::string cases[] = {
        R"({"account_id":"acct-1","access_token":"t"})",
        "Grüße, 東京, emoji \xF0\x9F\x94\x91",
        "  leading and trailing whitespace\n\t ",
        large,
    };
    for (const auto& data : cases) {
        ASSERT_TRUE(m_store->write(data));
        EXPECT_TRUE(holds(m_store->read(), data)) << "case of " << data.size() << " bytes";
        // A second store object sees the same item: nothing is cached on our side.
        EXPECT_TRUE(holds(make_system_secret_store()->read(), data));
    }
    EXPECT_EQ(matches(), (keyring::Matches { 1, 0 })) << "every write replaced the one item";
}

TEST_F(KeyringUnlocked, RemoveDeletesTheItemAndAMissingItemIsNoFailure) {
    auto empty = m_store->read();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);
    ASSERT_TRUE(m_store->write("first"));
    ASSERT_TRUE(m_store->write("second"));
    EXPECT_TRUE(holds(m_store->read(), "second"));
    ASSERT_TRUE(m_store->remove());
    EXPECT_EQ(matches(), (keyring::Matches { 0, 0 }));
    ASSERT_TRUE(m_store->remove()) << "deleting a missing item succeeds";
    auto after = m_store->read();
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
}

// Another program's item with the same service and account is the same item: a write
// replaces its data instead of adding a second item, and a read finds it.
TEST_F(KeyringUnlocked, MatchesItemsByAttributesNotSchema) {
    ASSERT_TRUE(keyring::store_foreign("foreign"));
    EXPECT_TRUE(holds(m_store->read(), "foreign"));
    ASSERT_TRUE(m_store->write("ours"));
    EXPECT_EQ(matches(), (keyring::Matches { 1, 0 }));
    EXPECT_TRUE(holds(m_store->read(), "ours"));

    // Ours and a foreign one side by side: a read takes ours, a write leaves one.
    ASSERT_TRUE(m_store->remove());
    ASSERT_TRUE(m_store->write("ours"));
    ASSERT_TRUE(keyring::store_foreign("foreign"));
    EXPECT_EQ(matches(), (keyring::Matches { 2, 0 }));
    EXPECT_TRUE(holds(m_store->read(), "ours")) << "our own item wins over a foreign one";
    ASSERT_TRUE(m_store->write("ours again"));
    EXPECT_EQ(matches(), (keyring::Matches { 1, 0 }));
    EXPECT_TRUE(holds(m_store->read(), "ours again"));

    ASSERT_TRUE(keyring::store_foreign("foreign"));
    ASSERT_TRUE(m_store->remove());
    EXPECT_EQ(matches(), (keyring::Matches { 0, 0 })) << "a remove deletes every matching item";
}

class KeyringLocked : public Keyring {
protected:
    void TearDown() override { EXPECT_TRUE(keyring::unlock()); }
};

TEST_F(KeyringLocked, ALockedItemIsAnErrorAndStaysAsItWas) {
    ASSERT_TRUE(m_store->write("session"));
    ASSERT_TRUE(keyring::lock());
    ASSERT_EQ(matches(), (keyring::Matches { 0, 1 }));

    auto read = m_store->read();
    ASSERT_FALSE(read) << "a locked item is no missing item";
    EXPECT_EQ(read.error().message(), "The keyring is locked");

    auto removed = m_store->remove();
    ASSERT_FALSE(removed) << "the item is still there, so the delete must be retried";
    EXPECT_EQ(removed.error().message(), "The keyring is locked");

    auto written = m_store->write("replacement");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "The keyring is locked");

    ASSERT_TRUE(keyring::unlock());
    EXPECT_EQ(matches(), (keyring::Matches { 1, 0 }));
    EXPECT_TRUE(holds(m_store->read(), "session")) << "nothing changed while locked";
    ASSERT_TRUE(m_store->remove());
    EXPECT_EQ(matches(), (keyring::Matches { 0, 0 }));
}

TEST_F(KeyringLocked, AWriteToALockedCollectionAddsNothing) {
    ASSERT_TRUE(keyring::lock());
    auto written = m_store->write("session");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "The keyring is locked");
    auto read = m_store->read();
    ASSERT_TRUE(read) << "nothing matches, locked or not";
    EXPECT_FALSE(*read);
    ASSERT_TRUE(keyring::unlock());
    EXPECT_EQ(matches(), (keyring::Matches { 0, 0 }));
}

// A session bus without a Secret Service, and no session bus at all: every call fails at
// once with the cause, and nothing falls back to a file.
class Unreachable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!keyring::is_private()) {
            GTEST_FAIL() << "run through run_with_keyring.sh";
        }
    }
};
using NoSecretService = Unreachable;
using NoSessionBus = Unreachable;

TEST_F(NoSecretService, EveryCallFails) {
    auto store = make_system_secret_store();
    auto write = store->write("{}");
    ASSERT_FALSE(write);
    EXPECT_TRUE(write.error().message().starts_with("Secret Service: ")) << write.error().message();
    EXPECT_NE(write.error().message().find("org.freedesktop.secrets"), std::string::npos)
        << write.error().message();
    EXPECT_FALSE(store->read());
    EXPECT_FALSE(store->remove());
}

TEST_F(NoSessionBus, EveryCallFails) {
    auto store = make_system_secret_store();
    auto write = store->write("{}");
    ASSERT_FALSE(write);
    EXPECT_TRUE(write.error().message().starts_with("Secret Service: ")) << write.error().message();
    EXPECT_NE(write.error().message().find("Could not connect"), std::string::npos)
        << write.error().message();
    EXPECT_FALSE(store->read());
    EXPECT_FALSE(store->remove());
}

} // namespace
} // namespace quenza::cloud
