#include "core/replica/replica.h"

#include <charconv>

#include <sqlite3.h>

#include "core/sync/identity.h"

namespace quenza::replica {

using namespace std::chrono_literals;

namespace {

base::Result<std::string> journal_mode(base::sqlite::Connection& connection) {
    auto statement = TRY(connection.prepare("PRAGMA journal_mode"));
    if (!TRY(statement.step())) {
        return std::string();
    }
    return statement.column_text(0);
}

base::Result<int> wal_autocheckpoint(base::sqlite::Connection& connection) {
    auto statement = TRY(connection.prepare("PRAGMA wal_autocheckpoint"));
    if (!TRY(statement.step())) {
        return 0;
    }
    return static_cast<int>(statement.column_int64(0));
}

} // namespace

base::Result<Replica> Replica::open(const std::string& database_path, std::string_view account_id) {
    using base::sqlite::OpenFlags;
    auto connection = TRY(base::sqlite::Connection::open(
        database_path, OpenFlags::ReadWrite | OpenFlags::Create | OpenFlags::Uri | OpenFlags::NoMutex));
    connection.set_busy_timeout(5s);
    // Room for the whole working set of a cycle: what is read before the write lock is still
    // cached under it, instead of coming back page by page while the store waits.
    TRY(connection.execute("PRAGMA cache_size=-65536"));
    // With a write-ahead log this never risks the file: a power cut may only undo the last
    // cycles, which then pull and send again (operations are idempotent by their ids). It
    // spares syncing the log to disk at every commit, made while the store waits on the lock.
    bool wal = TRY(journal_mode(connection)) == "wal";
    if (wal) {
        TRY(connection.execute("PRAGMA synchronous=NORMAL"));
    }
    std::string scope = fmt::format("account:{}", account_id);
    TRY(sync::require_scope(connection, scope));
    Replica replica(std::move(connection), std::move(scope));
    if (wal) {
        // The automatic checkpoint runs inside COMMIT, though after the write lock is released;
        // the hook only notes the log's size, and the worker checkpoints once it has timed the
        // transaction. Other connections keep their own automatic checkpoints.
        replica.m_wal->threshold = TRY(wal_autocheckpoint(replica.m_connection));
        sqlite3_wal_hook(
            replica.m_connection.handle(),
            [](void* state, sqlite3*, const char*, int pages) {
                static_cast<WalState*>(state)->pages = pages;
                return SQLITE_OK;
            },
            replica.m_wal.get());
    }
    return replica;
}

void Replica::checkpoint_if_due() {
    if (m_wal->threshold > 0 && m_wal->pages >= m_wal->threshold) {
        m_wal->pages = 0;
        // Passive, as the automatic one: it never waits for the store, and a busy log is
        // checkpointed at a later commit.
        (void)sqlite3_wal_checkpoint_v2(m_connection.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                        nullptr);
    }
}

base::Result<std::optional<std::string>> meta(base::sqlite::Connection& connection, std::string_view key) {
    auto statement = TRY(connection.prepare("SELECT value FROM sync_meta WHERE key=?1"));
    TRY(statement.bind(1, key));
    if (!TRY(statement.step())) {
        return std::nullopt;
    }
    return statement.column_text(0);
}

base::Result<int64_t> Replica::cursor() {
    return position("cursor");
}

base::Result<int64_t> Replica::position(std::string_view key) {
    auto text = TRY(meta(m_connection, key));
    if (!text) {
        return 0;
    }
    std::string_view digits = *text;
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || (digits.front() == '-' && text->starts_with('+'))) {
        return base::fail("invalid digit found in string");
    }
    if (error == std::errc::result_out_of_range) {
        return base::fail("number too large to fit in target type");
    }
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return base::fail("invalid digit found in string");
    }
    return value;
}

base::Result<int64_t> Replica::revision(std::string_view kind, std::string_view sync_id) {
    auto statement =
        TRY(m_connection.prepare("SELECT revision FROM sync_baseline WHERE kind=?1 AND sync_id=?2"));
    TRY(statement.bind_all(kind, sync_id));
    if (!TRY(statement.step())) {
        return 0;
    }
    return statement.column_int64(0);
}

} // namespace quenza::replica
