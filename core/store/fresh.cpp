// Keeping edits level with the tables. The main view delays the refresh after sync while a
// menu is open or a Trash row is targeted, so the lists can predate what the sync worker
// wrote; an edit that decided from them what to write could leave a row the service refuses
// (a fired ping with a waiting time) or one no view shows (a task in a project trashed
// elsewhere). Each such edit is built on lists equal to the tables inside its transaction.

#include "base/scope_exit.h"
#include "base/sqlite.h"
#include "core/store/store.h"

namespace quenza::store {

namespace {

// The worker commits once a cycle, so a commit between the re-read and the write is rare and
// a second one right after it rarer still.
constexpr int fresh_build_attempts = 3;

} // namespace

Result<std::int64_t> Store::data_version() {
    auto statement = TRY(m_connection.prepare("PRAGMA data_version"));
    TRY(statement.step());
    return statement.column_int64(0);
}

Result<void> Store::catch_up() {
    if (m_read_version && *m_read_version == TRY(data_version())) {
        return {};
    }
    // One read transaction, so tasks and projects come from the same commit.
    auto transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Deferred));
    auto reread = TRY(this->reread(std::nullopt));
    TRY(transaction.commit());
    adopt(std::move(reread));
    return {};
}

Result<void> Store::fresh(const std::function<Result<void>()>& edit) {
    if (m_building) {
        return edit();
    }
    for (int attempt = 1;; ++attempt) {
        TRY(catch_up());
        m_building = true;
        m_built_stale = false;
        base::ScopeExit done([&] { m_building = false; });
        auto result = edit();
        // A stale build wrote nothing: its write stopped before the first statement.
        if (result || !m_built_stale || attempt == fresh_build_attempts) {
            return result;
        }
    }
}

Result<base::sqlite::Transaction> Store::begin_write() {
    // Immediate: while the worker holds the write lock this waits for it (the busy timeout);
    // a deferred transaction that has read first could only fail at its first write.
    auto transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
    if (m_building && m_read_version != TRY(data_version())) {
        m_built_stale = true;
        return base::fail("Tasks changed while saving; try again");
    }
    return transaction;
}

} // namespace quenza::store
