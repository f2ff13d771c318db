#pragma once

// A start claims its database before it opens any store: it takes the database's lock, or
// hands over to the app that holds it (the URL it was started with, else a request to come to
// the front) and ends. A URL is first offered to whoever listens on the socket. Two starts at
// the same moment: one takes the lock, the other hands over once the first listens. The holder
// may not answer yet (still starting, or quitting): the start tries both again for a while,
// then refuses.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/bridge/instance_lock.h"
#include "base/error.h"

namespace quenza::bridge {

struct InstancePlace {
    // `instance_key` of the configured database.
    std::filesystem::path key;
    // Where the app on it listens; none when no socket can be had.
    std::optional<std::filesystem::path> socket;
};

inline constexpr std::chrono::milliseconds claim_patience { 5000 };

// The lock when this start is the app on the database; none when the running app took the
// hand-over (this start then ends with success); an error when neither happened in time
// ("The Quenza is already running with {database} and does not answer."), when the running
// app refused the URL, or when the lock file cannot be used.
base::Result<std::optional<InstanceLock>> claim_instance(const InstancePlace& place,
                                                         std::optional<std::string_view> url,
                                                         std::chrono::milliseconds patience = claim_patience);

} // namespace quenza::bridge
