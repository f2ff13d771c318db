/*
 * Binds the worker's AccountReplica interface to the real sync engine. The opener returns a
 * function that opens one account database and wraps it, and the sync cycle and the apps cache
 * then both work through that one wrapped replica.
 */
#include "core/cloud/sync_target.h"

#include "core/replica/replica.h"
#include "core/replica/transport/http_transport.h"

namespace quenza::cloud {

namespace {

class SyncEngineReplica final : public AccountReplica {
public:
    explicit SyncEngineReplica(replica::Replica replica) : m_replica(std::move(replica)) {}

    base::Result<void> cycle(std::string_view origin, std::string_view access_token) override {
        // A new transport is built for each cycle, so it carries the token just passed in and a
        // renewed one takes effect next time.
        auto transport = TRY(sync::HttpTransport::create(std::string(origin), std::string(access_token)));
        return m_replica.cycle(transport);
    }

    bool wrote_rows() const override { return m_replica.last_cycle_wrote_rows(); }

    base::Result<std::optional<std::string>> read_apps_cache() override {
        auto statement =
            TRY(m_replica.connection().prepare("SELECT value FROM sync_meta WHERE key='apps_cache'"));
        // A missing row is a normal answer, an empty optional; TRY has already returned any step
        // error.
        if (!TRY(statement.step())) {
            return std::optional<std::string>();
        }
        return statement.column_optional_text(0);
    }

    base::Result<void> write_apps_cache(std::string_view json) override {
        // The first write inserts the row and later ones overwrite its value, which needs key to
        // be unique in sync_meta.
        return m_replica.connection().run("INSERT INTO sync_meta VALUES('apps_cache',?1) ON CONFLICT(key) DO "
                                          "UPDATE SET value=excluded.value",
                                          json);
    }

private:
    replica::Replica m_replica;
};

} // namespace

OpenReplica default_replica_opener() {
    return [](const std::filesystem::path& database,
              std::string_view account_id) -> base::Result<std::unique_ptr<AccountReplica>> {
        auto opened = TRY(replica::Replica::open(database.string(), account_id));
        return std::make_unique<SyncEngineReplica>(std::move(opened));
    };
}

} // namespace quenza::cloud
