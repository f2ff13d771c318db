/*
 * Keeps journal rows in memory under their sequence, together with their converted images. Reading
 * ahead fills the map past its highest sequence; inside the transaction the table is asked which
 * sequences exist now, and rows are fetched only from the first one the map lacks. Images are
 * converted on first use and kept in the row.
 */
#include "core/replica/journal_cache.h"

#include <limits>

namespace quenza::replica {

namespace {

// The outer optional of `slot` says whether conversion is done, the inner one whether there is an
// image. The returned pointer refers into the row and is good for as long as the row is.
base::Result<const std::optional<Json>*> convert(ProjectIdentities& identities,
                                                 const sync::LocalChange& change,
                                                 const std::optional<Json>& image,
                                                 std::optional<std::optional<Json>>& slot) {
    if (!slot) {
        std::optional<Json> wire;
        if (image) {
            // An error returns before the slot is filled, so a later call converts again and
            // reports it.
            wire = TRY(wire_fields(identities, change.kind, image));
        }
        slot = std::move(wire);
    }
    return &*slot;
}

} // namespace

base::Result<void> JournalCache::read_ahead() {
    TRY(read_from(m_rows.empty() ? std::numeric_limits<int64_t>::min() : m_rows.rbegin()->first + 1));
    for (auto& [sequence, row] : m_rows) {
        (void)before(row);
        (void)after(row);
    }
    return {};
}

base::Result<void> JournalCache::read_from(int64_t sequence) {
    for (auto& change : TRY(sync::changes(m_db, sequence))) {
        int64_t key = change.sequence;
        // A row already held keeps its converted images, since try_emplace leaves an existing key
        // alone.
        m_rows.try_emplace(key, JournalRow { std::move(change), std::nullopt, std::nullopt });
    }
    return {};
}

base::Result<std::vector<JournalRow*>> JournalCache::rows() {
    auto statement = TRY(m_db.prepare("SELECT sequence FROM sync_journal ORDER BY sequence"));
    // With 1, 2 and 5 held and 1, 2, 3, 5 and 6 in the table, the first pass stops at nothing but
    // notes 3, rows from 3 on are read, and the second pass finds all five. Held rows that have
    // left the table are not listed.
    while (true) {
        std::vector<JournalRow*> list;
        std::optional<int64_t> first_unseen;
        while (TRY(statement.step())) {
            int64_t sequence = statement.column_int64(0);
            auto found = m_rows.find(sequence);
            if (found == m_rows.end()) {
                first_unseen = first_unseen.value_or(sequence);
            } else {
                list.push_back(&found->second);
            }
        }
        if (!first_unseen) {
            return list;
        }
        // Rows committed since the last read; outside a transaction more may follow, so the
        // sequence list is read again.
        TRY(read_from(*first_unseen));
    }
}

base::Result<const std::optional<Json>*> JournalCache::before(JournalRow& row) {
    return convert(m_identities, row.change, row.change.before_json, row.wire_before);
}

base::Result<const std::optional<Json>*> JournalCache::after(JournalRow& row) {
    return convert(m_identities, row.change, row.change.after_json, row.wire_after);
}

} // namespace quenza::replica
