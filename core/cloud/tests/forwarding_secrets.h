#pragma once

// A secret store that forwards to an in-memory one the test keeps, so the test can read and
// fail the store while the worker owns its own handle on it. It counts the removes that have
// returned, so that a test can wait for a sign-out to end before it reads the store.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "core/cloud/secret_store.h"

namespace quenza::cloud {

class ForwardingSecrets final : public SecretStore {
public:
    explicit ForwardingSecrets(MemorySecretStore& target) : m_target(target) {}
    base::Result<std::optional<std::string>> read() override { return m_target.read(); }
    base::Result<void> write(std::string_view data) override { return m_target.write(data); }
    base::Result<void> remove() override {
        auto removed = m_target.remove();
        ++m_removes;
        return removed;
    }

    // May be read from any thread.
    int removes() const { return m_removes.load(); }

private:
    MemorySecretStore& m_target;
    std::atomic<int> m_removes { 0 };
};

} // namespace quenza::cloud
