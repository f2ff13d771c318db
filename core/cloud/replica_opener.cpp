#include "core/cloud/sync_target.h"

namespace quenza::cloud {

OpenReplica default_replica_opener() {
    return
        [](const std::filesystem::path&, std::string_view) -> base::Result<std::unique_ptr<AccountReplica>> {
            return base::fail("Sync engine unavailable");
        };
}

} // namespace quenza::cloud
