/*
 * Holds the session text in memory, with a flag per operation that makes it fail before the text
 * is touched, so a refused write or delete leaves the old text in place. save_session() serialises
 * a session for whichever store it is given.
 */
#include "core/cloud/secret_store.h"

namespace quenza::cloud {

base::Result<std::optional<std::string>> MemorySecretStore::read() {
    if (fail_reads) {
        return base::fail("Secret store is locked");
    }
    return data;
}

base::Result<void> MemorySecretStore::write(std::string_view text) {
    if (fail_writes) {
        return base::fail("Secret store refused the write");
    }
    data = std::string(text);
    return {};
}

base::Result<void> MemorySecretStore::remove() {
    if (fail_removes) {
        return base::fail("Secret store refused the delete");
    }
    data.reset();
    return {};
}

base::Result<void> save_session(SecretStore& store, const Session& session) {
    return store.write(write_session(session));
}

} // namespace quenza::cloud
