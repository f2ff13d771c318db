#pragma once

// A secret store that forwards to an in-memory one the test keeps, so the test can read and
// fail the store while the worker owns its own handle on it.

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
    base::Result<void> remove() override { return m_target.remove(); }

private:
    MemorySecretStore& m_target;
};

} // namespace quenza::cloud
