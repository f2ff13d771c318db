#pragma once

// The one secret this program keeps: the signed-in session, in the desktop's Secret
// Service (service "com.ostrel.thequenza.cloud", account "session"). There is never a
// plain-text fallback: when the Secret Service fails, the caller sees the error. Tests use
// the in-memory store, whose failures can be switched on. Used on the cloud worker thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/cloud/records.h"

namespace quenza::cloud {

inline constexpr std::string_view secret_service = "com.ostrel.thequenza.cloud";
inline constexpr std::string_view secret_account = "session";

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or nothing when no item exists. An item that exists but cannot be read
    // (its keyring stays locked) is an error, never "nothing".
    virtual base::Result<std::optional<std::string>> read() = 0;
    // Adds the item or replaces its data; a failure leaves the data as it was.
    virtual base::Result<void> write(std::string_view data) = 0;
    // A missing item counts as success; an item left behind (a locked keyring) is an error.
    virtual base::Result<void> remove() = 0;
};

std::unique_ptr<SecretStore> make_system_secret_store();

class MemorySecretStore final : public SecretStore {
public:
    base::Result<std::optional<std::string>> read() override;
    base::Result<void> write(std::string_view data) override;
    base::Result<void> remove() override;

    std::optional<std::string> data;
    bool fail_reads { false };
    bool fail_writes { false };
    bool fail_removes { false };
};

// Serialises the session and stores it in the item.
base::Result<void> save_session(SecretStore& store, const Session& session);

} // namespace quenza::cloud
