#pragma once

// One app per database: a process that runs the app on a database holds an advisory lock
// (flock) on the file "{database}.lock" beside it for its whole life, taken before any store
// opens. The account databases derive from the configured one, so its lock covers them too.
// The kernel drops the lock when the process ends, however it ends; the file stays.

#include <filesystem>
#include <optional>

#include "base/error.h"

namespace quenza::bridge {

// The path that names the database for locking and for the instance socket: symbolic links
// and relative spellings resolved, so every spelling of one file gives the same lock.
std::filesystem::path instance_key(const std::filesystem::path& database);

// "{key}.lock".
std::filesystem::path instance_lock_path(const std::filesystem::path& key);

class InstanceLock {
public:
    // Takes the lock of the database whose key is `key`. None while another process holds it;
    // an error when the lock file cannot be opened.
    static base::Result<std::optional<InstanceLock>> try_take(const std::filesystem::path& key);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}

    int m_fd { -1 };
};

} // namespace quenza::bridge
