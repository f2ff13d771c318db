// Merging a guest database into an account: every local item is journalled anew as a creation.

#include "core/replica/replica.h"
#include "core/sync/backup.h"
#include "core/sync/schema.h"

namespace quenza::replica {

namespace {

// Describes how one kind of item is copied into the journal. Each name in `columns` serves both as
// the SQL column and as the JSON member. `order` is pasted straight in front of `t.id`, so it must
// be empty or end with a comma.
struct ImportedKind {
    std::string_view kind;
    std::string_view table;
    std::vector<std::string_view> columns;
    std::string_view order;
};

// Names are formatted into the SQL unquoted, so they must come from a fixed table like the one
// below; only the kind is bound, as ?1. For the inbox the pairs become `'notes', t.notes`.
std::string journal_sql(const ImportedKind& kind) {
    std::string pairs;
    for (auto column : kind.columns) {
        pairs += fmt::format("{}'{}', t.{}", pairs.empty() ? "" : ",", column, column);
    }
    // The join passes over a local row that has no `sync_ids` entry for its kind.
    return fmt::format("INSERT INTO sync_journal(operation_id,scope,kind,sync_id,after_json)\n"
                       "SELECT {},\n"
                       "(SELECT scope FROM sync_control), ?1, s.sync_id, json_object({})\n"
                       "FROM {} t JOIN sync_ids s ON s.kind = ?1 AND s.local_id = t.id ORDER BY {} t.id",
                       sync::random_id_sql, pairs, kind.table, kind.order);
}

} // namespace

base::Result<void> Replica::import_guest(const std::string& database_path, std::string_view account_id) {
    using namespace std::chrono_literals;
    using base::sqlite::OpenFlags;
    auto connection = TRY(base::sqlite::Connection::open(
        database_path, OpenFlags::ReadWrite | OpenFlags::Create | OpenFlags::Uri | OpenFlags::NoMutex));
    connection.set_busy_timeout(5s);
    std::string expected = fmt::format("account:{}", account_id);
    std::string scope;
    {
        auto statement = TRY(connection.prepare("SELECT scope FROM sync_control"));
        if (!TRY(statement.step())) {
            return base::fail("Query returned no rows");
        }
        scope = statement.column_text(0);
    }
    // A database already merged into this account is left as it is, so a repeated call neither
    // clears its journal nor adds rows twice.
    if (scope == expected) {
        return {};
    }
    if (!scope.starts_with("guest:")) {
        return base::fail(
            "This database belongs to another account. Open that account's separate local database.");
    }
    // Taken before the first write; if the backup fails, the guest data has not been touched.
    TRY(sync::backup(connection, database_path, sync::label_before_first_account_merge));

    // Projects come before the tasks that name them. Within projects, `parent_id IS NOT NULL` is 0
    // for top-level rows and 1 for the others, so parents without a parent of their own are
    // journalled first.
    static const ImportedKind kinds[] = {
        { "project",
          "projects",
          { "title", "notes", "position", "parent_id", "deleted", "deleted_at" },
          "t.parent_id IS NOT NULL," },
        { "task",
          "tasks",
          { "title", "notes", "project_id", "list", "inbox", "started", "flagged", "pinged", "ping_at",
            "all_rank", "project_rank", "completed", "completed_at", "deleted", "deleted_at",
            "deleted_with_project" },
          "" },
        { "inbox", "inbox_content", { "notes" }, "" },
    };
    auto transaction = TRY(connection.begin(base::sqlite::TransactionMode::Deferred));
    // The new scope has to be in place before the inserts, because `journal_sql` reads it back
    // from `sync_control` for each row.
    TRY(connection.run("UPDATE sync_control SET scope = ?1, capture = 0", expected));
    TRY(connection.execute("DELETE FROM sync_journal"));
    TRY(connection.execute("UPDATE sync_control SET capture = 1"));
    for (const auto& kind : kinds) {
        TRY(connection.run(journal_sql(kind), kind.kind));
    }
    return transaction.commit();
}

} // namespace quenza::replica
