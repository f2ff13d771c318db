/*
 * Runs a real Worker on the test's own thread, without its loop, delays or held commands.
 * `worker()` builds it on first use and calls `start_up`; `send` then does for one command what
 * the handle and the loop do between them. The secret store, clock and replica log belong to the
 * fixture and are lent to the worker, so tests can inspect them, make them fail, and replace the
 * worker without losing their contents.
 */
#pragma once

// Shared set-up for the worker's tests: the fake account service on loopback, a manual
// clock, an in-memory secret store and a stand-in for the sync engine that records every
// cycle. `send` applies a command as the handle would and runs it on this thread.

#include <map>

#include <gtest/gtest.h>

#include "base/sqlite.h"
#include "core/cloud/account_files.h"
#include "core/cloud/tests/forwarding_secrets.h"
#include "core/cloud/tests/manual_clock.h"
#include "core/cloud/worker.h"
#include "tests/support/fake_cloud/fake_cloud.h"
#include "tests/support/temp_dir.h"

namespace quenza::cloud {

// The worker opens a new replica for each pass that gets that far, so the record is kept here,
// outside the replicas. Replicas lock `mutex` before they touch the other fields.
struct ReplicaLog {
    std::mutex mutex;
    // (database, account id, access token) of every cycle.
    std::vector<std::tuple<std::filesystem::path, std::string, std::string>> cycles;
    // Keyed by database, so a cached list is still there for a worker that is built later.
    std::map<std::filesystem::path, std::string> apps_cache;
    // While this is set, a cycle fails with this text and is not added to `cycles`.
    std::optional<std::string> fail_cycle;
};

// Holds a reference to the log, which therefore has to outlive it.
class StubReplica final : public AccountReplica {
public:
    StubReplica(ReplicaLog& log, std::filesystem::path database, std::string account)
        : m_log(log), m_database(std::move(database)), m_account(std::move(account)) {}

    base::Result<void> cycle(std::string_view, std::string_view access_token) override {
        std::lock_guard lock(m_log.mutex);
        if (m_log.fail_cycle) {
            return base::fail("{}", *m_log.fail_cycle);
        }
        m_log.cycles.emplace_back(m_database, m_account, std::string(access_token));
        return {};
    }
    // With false, `sync_pass` does not call `on_store_changed`.
    bool wrote_rows() const override { return false; }
    // A database without an entry gives an empty optional rather than a failure, and `start_up`
    // then leaves the app list empty.
    base::Result<std::optional<std::string>> read_apps_cache() override {
        std::lock_guard lock(m_log.mutex);
        auto it = m_log.apps_cache.find(m_database);
        return it == m_log.apps_cache.end() ? std::nullopt : std::optional(it->second);
    }
    base::Result<void> write_apps_cache(std::string_view json) override {
        std::lock_guard lock(m_log.mutex);
        m_log.apps_cache[m_database] = std::string(json);
        return {};
    }

private:
    ReplicaLog& m_log;
    std::filesystem::path m_database;
    std::string m_account;
};

class WorkerTest : public ::testing::Test {
protected:
    std::filesystem::path default_database() const { return m_dir.path() / "tasks.sqlite3"; }

    WorkerOptions options() {
        WorkerOptions options;
        options.origin = m_server.origin();
        // The worker owns just the wrapper. The stored item stays in `m_secrets`, where it
        // survives `m_worker.reset()`.
        options.secrets = std::make_unique<ForwardingSecrets>(m_secrets);
        options.clock = &m_clock;
        // Does not create the file: without a prior `hand_off`, or a file made by the test, a pass
        // with a session fails here.
        options.open_replica =
            [this](const std::filesystem::path& database,
                   std::string_view account) -> base::Result<std::unique_ptr<AccountReplica>> {
            if (!std::filesystem::exists(database)) {
                return base::fail("unable to open database file");
            }
            return std::make_unique<StubReplica>(m_replicas, database, std::string(account));
        };
        return options;
    }

    // Whatever `start_up` should find, such as a stored session or a selected account, has to be
    // set up before the first call or before the first one after a reset.
    Worker& worker() {
        if (!m_worker) {
            m_worker = std::make_unique<Worker>(default_database(), m_status, m_queue, options());
            m_worker->start_up();
        }
        return *m_worker;
    }

    // Applies the handle's immediate changes, then runs the command and reports a failure
    // as the worker loop would.
    CommandResult send(Command command) {
        {
            // The lock ends with this block because the worker locks the status itself while it
            // runs the command.
            std::lock_guard lock(m_status->mutex);
            apply_sent(m_status->status, command);
        }
        auto result = worker().run_command(std::move(command));
        if (!result) {
            worker().report(result.error());
        }
        return result;
    }

    // Returns a copy made under the lock. Two calls are two snapshots, so related checks should
    // share one.
    Status status() {
        std::lock_guard lock(m_status->mutex);
        return m_status->status;
    }

    // What the main thread's hand-off leaves behind: the account database with its marker,
    // selected.
    std::filesystem::path hand_off(const std::string& account_id) {
        auto path = account_database(default_database(), account_id);
        auto db = base::sqlite::Connection::open(path.string());
        EXPECT_TRUE(db);
        // The upsert allows repeated hand-offs for the same account: an existing marker is
        // overwritten instead of breaking the primary key.
        EXPECT_TRUE(db->execute("CREATE TABLE IF NOT EXISTS sync_meta(key TEXT PRIMARY KEY, value TEXT);"
                                "INSERT INTO sync_meta VALUES('handoff_source','guest:1') "
                                "ON CONFLICT(key) DO UPDATE SET value=excluded.value"));
        EXPECT_TRUE(select_account(default_database(), account_id));
        return path;
    }

    // The file and its `sync_meta` table have to exist already. `count(*)` gives one row even
    // without a match, so `step` succeeds and the count decides.
    bool has_marker(const std::filesystem::path& path) {
        auto db = base::sqlite::Connection::open(path.string());
        auto statement = db->prepare("SELECT count(*) FROM sync_meta WHERE key='handoff_source'");
        EXPECT_TRUE(statement->step());
        return statement->column_int64(0) > 0;
    }

    // Runs a browser sign-in up to the hand-off request; returns the attempt.
    Attempt sign_in_until_handoff() {
        // Loads the configuration just once, so a worker that is already signed in does not run an
        // extra cycle here.
        if (!worker().state().config) {
            EXPECT_TRUE(send(command::Sync {}));
        }
        auto attempt = Attempt::random();
        EXPECT_TRUE(send(command::StartSignIn { attempt }));
        // If no URL was published, this falls back to an empty string instead of dereferencing an
        // empty optional.
        auto url = status().authorization.value_or(std::pair(attempt, std::string())).second;
        auto callback = test_support::follow_authorization(url);
        auto result = send(command::SignInCallback { attempt, callback });
        EXPECT_TRUE(result) << (result ? "" : result.error().error.message());
        return attempt;
    }

    Attempt sign_in() {
        auto attempt = sign_in_until_handoff();
        // Takes the account id from the service, so that the path is the one the worker asks for.
        auto path = hand_off(m_server.cloud.account_id);
        auto result = send(command::HandoffDone { attempt, path });
        EXPECT_TRUE(result) << (result ? "" : result.error().error.message());
        return attempt;
    }

    test_support::TempDir m_dir;
    test_support::FakeCloudServer m_server;
    ManualClock m_clock;
    MemorySecretStore m_secrets;
    ReplicaLog m_replicas;
    std::shared_ptr<SharedStatus> m_status { std::make_shared<SharedStatus>() };
    // Uses `m_clock`, so the clock has to be declared before it.
    std::shared_ptr<CommandQueue> m_queue { std::make_shared<CommandQueue>(m_clock) };
    // Declared last and so destroyed first, while the clock, store and log it refers to still
    // exist.
    std::unique_ptr<Worker> m_worker;
};

} // namespace quenza::cloud
