#pragma once

// What the worker needs of the sync engine for one account database: a sync cycle against
// the service and the 'apps_cache' row of sync_meta on the same connection. The worker
// opens one for every sync pass and drops it afterwards; tests may supply their own.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quenza::cloud {

class AccountReplica {
public:
    virtual ~AccountReplica() = default;
    // One complete sync with the service at `origin`, authorised by the access token.
    virtual base::Result<void> cycle(std::string_view origin, std::string_view access_token) = 0;
    // Whether the last cycle committed changes to the local task tables; a cycle can fail
    // after that (an outbox it could not prepare is reported after the pull is applied).
    virtual bool wrote_rows() const = 0;
    // The 'apps_cache' value, or nothing when the row is missing.
    virtual base::Result<std::optional<std::string>> read_apps_cache() = 0;
    virtual base::Result<void> write_apps_cache(std::string_view json) = 0;
};

// Opens the account database, requiring its sync scope to be this account's.
using OpenReplica = std::function<base::Result<std::unique_ptr<AccountReplica>>(
    const std::filesystem::path& database, std::string_view account_id)>;

OpenReplica default_replica_opener();

} // namespace quenza::cloud
