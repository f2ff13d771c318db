#include "app/bridge/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace quenza::bridge {

std::filesystem::path instance_key(const std::filesystem::path& database) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(database, error);
    if (error) {
        return std::filesystem::absolute(database, error).lexically_normal();
    }
    return key;
}

std::filesystem::path instance_lock_path(const std::filesystem::path& key) {
    std::filesystem::path path = key;
    path += ".lock";
    return path;
}

base::Result<std::optional<InstanceLock>> InstanceLock::try_take(const std::filesystem::path& key) {
    std::filesystem::path path = instance_lock_path(key);
    // Close-on-exec: a program the app starts (the browser) must not keep the lock after the
    // app has ended.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        return base::fail("Could not open {}: {}", path.native(), std::strerror(errno));
    }
    int taken = 0;
    while ((taken = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (taken != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) {
            return std::optional<InstanceLock>();
        }
        return base::fail("Could not lock {}: {}", path.native(), std::strerror(error));
    }
    // The file is never removed: a process that opened it before a removal would lock a file
    // nobody else can find.
    return std::optional<InstanceLock>(InstanceLock(fd));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

} // namespace quenza::bridge
