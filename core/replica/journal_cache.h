#pragma once

// Journal rows read ahead of the worker's write transactions, with their wire images. A
// journal row never changes after its insert and AUTOINCREMENT never hands out a sequence
// twice, so a row kept under its sequence is exactly what reading it again would give. Inside
// the transaction only the list of sequences is read, plus the rows not seen yet: parsing
// and converting the whole journal no longer keeps the store waiting on the write lock.
// Worker thread, one cycle.

#include <map>
#include <optional>
#include <vector>

#include "core/replica/journal.h"
#include "core/replica/wire_fields.h"

namespace quenza::replica {

struct JournalRow {
    sync::LocalChange change;
    // Wire images once converted; a missing image stays missing.
    std::optional<std::optional<Json>> wire_before;
    std::optional<std::optional<Json>> wire_after;
};

class JournalCache {
public:
    explicit JournalCache(base::sqlite::Connection& connection)
        : m_db(connection), m_identities(connection) {}

    // Outside any transaction: reads the rows not seen yet and converts what it can; a row
    // that fails to convert is left for `before`/`after` to report in its turn.
    base::Result<void> read_ahead();

    // The journal as it is now, oldest first. Call inside the transaction.
    base::Result<std::vector<JournalRow*>> rows();

    // The row's wire images, with the errors of `wire_fields`.
    base::Result<const std::optional<Json>*> before(JournalRow& row);
    base::Result<const std::optional<Json>*> after(JournalRow& row);

    ProjectIdentities& identities() { return m_identities; }

private:
    base::Result<void> read_from(int64_t sequence);

    base::sqlite::Connection& m_db;
    ProjectIdentities m_identities;
    // A node map: rows() hands out pointers that later reads must not move.
    std::map<int64_t, JournalRow> m_rows;
};

} // namespace quenza::replica
