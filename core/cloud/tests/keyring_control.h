#pragma once

// What the keyring tests do to the Secret Service besides the store's own calls: lock and
// unlock the default collection over D-Bus (as a screen lock or a login would, with no
// prompt), count the items that carry the session's attributes without reading them, and
// add such an item as another program would. Only for the private keyring that
// run_with_keyring.sh starts (it sets QUENZA_TEST_KEYRING, and the keyring's password in
// QUENZA_TEST_KEYRING_PASSWORD).

#include <cstddef>
#include <ostream>
#include <string_view>

#include "base/error.h"

namespace quenza::cloud::keyring {

struct Matches {
    size_t unlocked { 0 };
    size_t locked { 0 };
    bool operator==(const Matches&) const = default;
};

inline void PrintTo(const Matches& matches, std::ostream* out) {
    *out << matches.unlocked << " unlocked, " << matches.locked << " locked";
}

// True when the program runs inside run_with_keyring.sh, never against a user's keyring.
bool is_private();

base::Result<void> lock();
base::Result<void> unlock();
base::Result<Matches> matches();
// An item with the session's service and account under another schema and label.
base::Result<void> store_foreign(std::string_view data);

} // namespace quenza::cloud::keyring
