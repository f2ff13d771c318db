// Turning the journal into outbox operations, and choosing the next upload batch.

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <set>
#include <unordered_set>
#include <variant>

#include "base/sqlite_statement_cache.h"
#include "base/uuid.h"
#include "core/replica/item_entry.h"
#include "core/replica/journal_cache.h"
#include "core/replica/read_mark.h"
#include "core/replica/replica.h"
#include "core/replica/wire/json_writer.h"
#include "core/replica/wire_fields.h"
#include "core/sync/identity.h"

namespace quenza::replica {

namespace {

using sync::LocalChange;

constexpr int64_t title_limit = 1'000;
constexpr int64_t notes_limit = 100'000;
constexpr size_t operation_limit = 998'999;
constexpr size_t batch_count = 100;
constexpr size_t request_budget = 1'000'000;
constexpr size_t request_overhead = 200;
// Outbox, heads and journal writes per transaction of a long preparation.
constexpr size_t writes_per_transaction = 1'000;

// Unicode scalar values in UTF-8 text.
int64_t characters(const std::string& text) {
    int64_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The first `limit` Unicode scalar values of UTF-8 text.
std::string first_characters(const std::string& text, int64_t limit) {
    int64_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

bool is_live(const std::optional<Json>& image) {
    return image && (!image->contains("deleted") || (*image)["deleted"].is_null());
}

bool non_null(const std::optional<Json>& image, const char* member) {
    return image && image->contains(member) && !(*image)[member].is_null();
}

struct Entry {
    std::string action;
    std::optional<Json> fields;
};

// The preparation's writes, recorded in order and run under the write lock.
struct DropRow {
    int64_t sequence;
};
struct OversizedText {
    int64_t sequence;
    std::string kind, sync_id, field, value;
};
struct Queue {
    int64_t sequence;
    std::string kind, sync_id, op_id, body;
};
using PendingWrite = std::variant<DropRow, OversizedText, Queue>;

// The journal row a write belongs to: a part of the plan never ends inside one.
int64_t row_of(const PendingWrite& pending) {
    return std::visit([](const auto& write) { return write.sequence; }, pending);
}

// Everything a preparation decided, up to its first failure.
struct Prepared {
    std::vector<PendingWrite> writes;
    std::optional<base::Error> error;
};

class Preparation {
public:
    Preparation(base::sqlite::Connection& connection, JournalCache& cache, std::vector<JournalRow*> journal)
        : m_db(connection), m_cache(cache), m_journal(std::move(journal)) {}

    // Reads only: the writes are recorded, and what later rows read of them (heads and queued
    // operations) is answered from the record.
    Prepared run() && {
        auto done = [&]() -> base::Result<void> {
            TRY(read_queued());
            for (m_position = 0; m_position < m_journal.size(); ++m_position) {
                TRY(process(*m_journal[m_position]));
            }
            return {};
        }();
        if (!done) {
            m_prepared.error = std::move(done).error();
        }
        return std::move(m_prepared);
    }

private:
    base::Result<base::sqlite::Statement*> cached(std::string_view sql) { return m_statements.get(sql); }

    // The first column of the first row, as text, or none.
    template<typename... Args>
    base::Result<std::optional<std::string>> first(std::string_view sql, const Args&... args) {
        auto* statement = TRY(cached(sql));
        TRY(statement->bind_all(args...));
        std::optional<std::string> found;
        if (TRY(statement->step())) {
            found = statement->column_text(0);
        }
        statement->reset();
        return found;
    }

    template<typename... Args> base::Result<bool> exists(std::string_view sql, const Args&... args) {
        return TRY(first(sql, args...)) == "1";
    }

    base::Result<void> drop_row(int64_t sequence) {
        m_prepared.writes.emplace_back(DropRow { sequence });
        return {};
    }

    base::Result<std::optional<std::string>> head(const LocalChange& row) {
        auto written = m_heads.find(Key { row.kind, row.sync_id });
        if (written != m_heads.end()) {
            return written->second;
        }
        return first("SELECT op_id FROM sync_heads WHERE kind = ?1 AND sync_id = ?2", row.kind, row.sync_id);
    }

    // Journal rows that already have outbox rows, with how many, read once: the outbox has no
    // index on journal_sequence, and asking per row would scan it for every row.
    base::Result<void> read_queued() {
        auto statement =
            TRY(m_db.prepare("SELECT journal_sequence, count(*) FROM sync_outbox GROUP BY journal_sequence"));
        while (TRY(statement.step())) {
            m_queued.emplace(statement.column_int64(0), statement.column_int64(1));
        }
        return {};
    }

    base::Result<void> process(JournalRow& entry) {
        const LocalChange& row = entry.change;
        if (auto queued = m_queued.find(row.sequence); queued != m_queued.end()) {
            return queued->second == 1 ? complete_partly_queued(entry) : base::Result<void> {};
        }
        const std::optional<Json>& before = *TRY(m_cache.before(entry));
        std::optional<Json> after = *TRY(m_cache.after(entry));
        if (TRY(detached_by_purged_project(row, before, after))) {
            return drop_row(row.sequence);
        }
        if (after) {
            TRY(replace_oversized(row, *after, "title", title_limit, true));
            TRY(replace_oversized(row, *after, "notes", notes_limit, true));
        }

        auto head = TRY(this->head(row));
        bool in_baseline =
            !head && TRY(exists("SELECT EXISTS(SELECT 1 FROM sync_baseline WHERE kind = ?1 AND "
                                "sync_id = ?2)",
                                row.kind, row.sync_id));
        bool tombstoned =
            TRY(exists("SELECT EXISTS(SELECT 1 FROM sync_tombstones WHERE kind = ?1 AND sync_id = ?2)",
                       row.kind, row.sync_id));
        bool cascaded = TRY(is_cascaded(row, before, after));

        std::vector<Entry> actions;
        if (row.kind == "inbox" && !before) {
            actions.push_back({ "import_inbox", after });
        } else if (after && !head && !in_baseline) {
            actions.push_back({ "create", after });
        } else {
            if (!cascaded) {
                if (tombstoned && !after) {
                    actions.push_back({ "purge", std::nullopt });
                } else if (is_live(before) && !is_live(after)) {
                    actions.push_back({ "trash", std::nullopt });
                } else if (!is_live(before) && is_live(after)) {
                    actions.push_back({ "restore", std::nullopt });
                }
            }
            if (after) {
                Json patch = patch_map(row.kind, before, *after);
                if (!patch.empty()) {
                    actions.push_back({ "patch", std::move(patch) });
                }
            }
        }
        if (actions.empty()) {
            return drop_row(row.sequence);
        }

        std::optional<std::string> depends_on;
        if (head) {
            bool queued = m_queued_ops.contains(*head) ||
                          TRY(exists("SELECT EXISTS(SELECT 1 FROM sync_outbox WHERE op_id=?1)", *head));
            auto stored = TRY(first("SELECT revision FROM sync_baseline WHERE kind=?1 AND sync_id=?2",
                                    row.kind, row.sync_id));
            int64_t baseline_revision = stored ? std::stoll(*stored) : 0;
            if (queued || row.base_revision < baseline_revision) {
                depends_on = head;
            }
        }

        for (size_t i = 0; i < actions.size(); ++i) {
            depends_on = TRY(queue(row, i, actions[i], depends_on));
        }
        return {};
    }

    // Builds the row's `index`th operation and records its outbox row; returns its op id.
    base::Result<std::string> queue(const LocalChange& row, size_t index, const Entry& entry,
                                    const std::optional<std::string>& depends_on) {
        sync::Operation operation;
        if (index == 0) {
            operation.op_id = row.operation_id;
        } else {
            auto namespace_id = read_uuid(row.operation_id);
            if (!namespace_id) {
                return base::fail("invalid UUID `{}`", row.operation_id);
            }
            operation.op_id = base::uuid_v5(*namespace_id, "patch");
        }
        operation.entity_type = row.kind;
        operation.id = row.sync_id;
        operation.action = entry.action;
        operation.base_revision = row.base_revision;
        bool trash_state =
            operation.action == "trash" || operation.action == "restore" || operation.action == "purge";
        if (!trash_state && entry.fields) {
            TRY(check_text_limits(row, *entry.fields));
            operation.fields = sync::json::compact(*entry.fields);
        }
        operation.depends_on = depends_on;
        operation.cascade_subprojects = row.cascade_subprojects && row.kind == "project" && trash_state;
        std::string body = sync::write_operation(operation);
        if (body.size() > operation_limit) {
            return base::fail("This content exceeds the cloud request limit. It remains local; reduce "
                              "text before syncing.");
        }
        m_heads[Key { row.kind, row.sync_id }] = operation.op_id;
        m_queued_ops.insert(operation.op_id);
        m_prepared.writes.emplace_back(
            Queue { row.sequence, row.kind, row.sync_id, operation.op_id, std::move(body) });
        return operation.op_id;
    }

    // A trash or restore row that an earlier preparation left with its first operation only
    // (its parts could end inside a row): the patch that should have followed is queued now.
    // Edits of the item queued since carry newer values of what they touched, which this
    // patch must not overwrite; an item deleted or purged since needs nothing more.
    base::Result<void> complete_partly_queued(JournalRow& entry) {
        const LocalChange& row = entry.change;
        // Rows without a before image are nearly all creations, which are single operations: a
        // long backlog of them is not looked up one by one.
        if (!row.before_json || !row.after_json || is_live(row.before_json) == is_live(row.after_json)) {
            return {};
        }
        auto first_action = TRY(
            first("SELECT json_extract(body,'$.action') FROM sync_outbox WHERE op_id=?1", row.operation_id));
        if (first_action != "trash" && first_action != "restore") {
            return {};
        }
        if (TRY(exists("SELECT EXISTS(SELECT 1 FROM sync_tombstones WHERE kind = ?1 AND sync_id = ?2)",
                       row.kind, row.sync_id))) {
            return {};
        }
        const std::optional<Json>& before = *TRY(m_cache.before(entry));
        std::optional<Json> after = *TRY(m_cache.after(entry));
        TRY(replace_oversized(row, *after, "title", title_limit, false));
        TRY(replace_oversized(row, *after, "notes", notes_limit, false));
        Json patch = patch_map(row.kind, before, *after);
        for (size_t i = m_position + 1; i < m_journal.size() && !patch.empty(); ++i) {
            JournalRow& later = *m_journal[i];
            if (later.change.kind != row.kind || later.change.sync_id != row.sync_id ||
                !m_queued.contains(later.change.sequence)) {
                continue;
            }
            if (!later.change.after_json) {
                return {};
            }
            const std::optional<Json>& later_after = *TRY(m_cache.after(later));
            Json newer = patch_map(row.kind, *TRY(m_cache.before(later)), *later_after);
            for (const auto& [name, value] : newer.items()) {
                patch.erase(name);
            }
        }
        if (patch.empty()) {
            return {};
        }
        TRY(queue(row, 1, Entry { "patch", std::move(patch) }, row.operation_id));
        return {};
    }

    // A task or subproject whose only change is losing a project that was purged.
    base::Result<bool> detached_by_purged_project(const LocalChange& row, const std::optional<Json>& before,
                                                  const std::optional<Json>& after) {
        const char* reference = row.kind == "task"      ? "project_id"
                                : row.kind == "project" ? "parent_id"
                                                        : nullptr;
        if (!reference || !before || !after || !before->contains(reference) ||
            !(*before)[reference].is_string() || !after->contains(reference) ||
            !(*after)[reference].is_null()) {
            return false;
        }
        for (const auto& [name, value] : before->items()) {
            if (name != reference && (!after->contains(name) || (*after)[name] != value)) {
                return false;
            }
        }
        return exists("SELECT EXISTS(SELECT 1 FROM sync_tombstones WHERE kind='project' AND sync_id=?1)",
                      (*before)[reference].get<std::string>());
    }

    // An over-long text that a newer edit of the same item has shortened goes out shortened;
    // the long text is kept in the history.
    base::Result<void> replace_oversized(const LocalChange& row, Json& after, const char* member,
                                         int64_t limit, bool keep_in_history) {
        if (!after.contains(member) || !after[member].is_string() ||
            characters(after[member].get_ref<const std::string&>()) <= limit) {
            return {};
        }
        for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
            const LocalChange& newest = (*it)->change;
            if (newest.kind != row.kind || newest.sync_id != row.sync_id) {
                continue;
            }
            auto text_in = [&](const std::optional<Json>& image) -> const std::string* {
                return image && image->contains(member) && (*image)[member].is_string()
                           ? &(*image)[member].get_ref<const std::string&>()
                           : nullptr;
            };
            std::optional<std::string> replacement;
            if (const auto* text = text_in(newest.after_json); text && characters(*text) <= limit) {
                replacement = *text;
            } else if (const auto* last = text_in(newest.before_json); !newest.after_json && last) {
                // The item has been deleted here since: its text is shown nowhere and must not
                // hold every other change back. The text it had last goes out, cut if too long.
                replacement = first_characters(*last, limit);
            }
            if (replacement) {
                if (keep_in_history) {
                    m_prepared.writes.emplace_back(
                        OversizedText { row.sequence, row.kind, row.sync_id, std::string(member),
                                        after[member].get_ref<const std::string&>() });
                }
                after[member] = std::move(*replacement);
            }
            break;
        }
        return {};
    }

    // A task follows its project through the Trash by "deleted_with_project". A subproject
    // follows its parent when the parent's row that is nearest to its own, with no other row of
    // either between them, moved the parent the same way under the same trash number: the store
    // writes the rows of one step together, and numbers new trash max + 1, so a number alone
    // is reused after a restore or purge and would take the project's own edit for a cascade.
    base::Result<bool> is_cascaded(const LocalChange& row, const std::optional<Json>& before,
                                   const std::optional<Json>& after) {
        if (row.kind == "task") {
            return non_null(before, "deleted_with_project") || non_null(after, "deleted_with_project");
        }
        if (row.kind != "project") {
            return false;
        }
        if (!after && TRY(exists("SELECT EXISTS(SELECT 1 FROM sync_tombstones WHERE kind='project' AND "
                                 "sync_id=?1 AND group_id IS NOT NULL)",
                                 row.sync_id))) {
            return true;
        }
        auto move = trash_move(before, after);
        const std::optional<Json>& image = move.kind == TrashMove::Kind::Trash ? after : before;
        if (move.kind == TrashMove::Kind::None || !image->contains("parent_id") ||
            !(*image)["parent_id"].is_string()) {
            return false;
        }
        const auto& parent = (*image)["parent_id"].get_ref<const std::string&>();
        auto same_move = [&](const LocalChange& other) {
            auto other_move = trash_move(other.before_json, other.after_json);
            return other_move.kind == move.kind && *other_move.number == *move.number;
        };
        // Outward from this row, each way up to the first row of the subproject or the parent.
        for (int step : { -1, 1 }) {
            for (auto i = static_cast<std::ptrdiff_t>(m_position) + step;
                 i >= 0 && i < static_cast<std::ptrdiff_t>(m_journal.size()); i += step) {
                const LocalChange& other = m_journal[static_cast<size_t>(i)]->change;
                if (other.kind != "project" || (other.sync_id != parent && other.sync_id != row.sync_id)) {
                    continue;
                }
                if (other.sync_id == parent && same_move(other)) {
                    return true;
                }
                break;
            }
        }
        return false;
    }

    struct TrashMove {
        enum class Kind { None, Trash, Restore, Purge };
        Kind kind { Kind::None };
        const Json* number { nullptr };
    };

    static TrashMove trash_move(const std::optional<Json>& before, const std::optional<Json>& after) {
        if (is_live(before) && non_null(after, "deleted")) {
            return { TrashMove::Kind::Trash, &(*after)["deleted"] };
        }
        if (non_null(before, "deleted") && (is_live(after) || !after)) {
            return { after ? TrashMove::Kind::Restore : TrashMove::Kind::Purge, &(*before)["deleted"] };
        }
        return {};
    }

    static Json patch_map(const std::string& kind, const std::optional<Json>& before, const Json& after) {
        Json patch = Json::object();
        for (const auto& [name, value] : after.items()) {
            if (name == "deleted" || name == "deleted_at" || name == "deleted_with_project") {
                continue;
            }
            if (!before || !before->contains(name) || (*before)[name] != value) {
                patch[name] = value;
            }
        }
        auto complete = [&](std::initializer_list<const char*> group, bool triggered) {
            if (!triggered) {
                return;
            }
            for (const char* name : group) {
                if (!patch.contains(name) && after.contains(name)) {
                    patch[name] = after[name];
                }
            }
        };
        auto any = [&](std::initializer_list<const char*> group) {
            for (const char* name : group) {
                if (patch.contains(name)) {
                    return true;
                }
            }
            return false;
        };
        if (kind == "task") {
            complete({ "project_id", "list", "started", "all_rank", "project_rank" },
                     any({ "project_id", "list", "started", "all_rank", "project_rank" }));
            complete({ "pinged", "ping_at" }, any({ "pinged", "ping_at" }));
        }
        if (kind == "project") {
            complete({ "parent_id", "position" },
                     after.contains("parent_id") && any({ "parent_id", "position" }));
        }
        if (kind == "task") {
            complete({ "completed", "completed_at" }, any({ "completed", "completed_at" }));
        }
        return patch;
    }

    static base::Result<void> check_text_limits(const LocalChange& row, const Json& fields) {
        for (const auto& [name, value] : fields.items()) {
            int64_t limit = name == "title" ? title_limit : name == "notes" ? notes_limit : 0;
            if (limit == 0 || !value.is_string()) {
                continue;
            }
            int64_t count = characters(value.get_ref<const std::string&>());
            if (count > limit) {
                return base::fail(
                    "{} {} has {} characters in {}; cloud limit is {}. Your full text remains local. "
                    "Shorten it or copy it elsewhere before syncing.",
                    row.kind, row.sync_id, count, name, limit);
            }
        }
        return {};
    }

    base::sqlite::Connection& m_db;
    JournalCache& m_cache;
    std::vector<JournalRow*> m_journal;
    // The journal row being processed.
    size_t m_position { 0 };
    // Journal sequence → how many outbox rows name it.
    std::map<int64_t, int64_t> m_queued;
    base::sqlite::StatementCache m_statements { m_db };
    Prepared m_prepared;
    // Heads and operations written by this preparation, (kind, sync id) → op id.
    std::map<Key, std::string> m_heads;
    std::unordered_set<std::string> m_queued_ops;
};

base::Result<void> write(base::sqlite::StatementCache& statements, const PendingWrite& pending) {
    auto run = [&](std::string_view sql, const auto&... args) -> base::Result<void> {
        auto* statement = TRY(statements.get(sql));
        TRY(statement->bind_all(args...));
        return statement->run();
    };
    if (const auto* drop = std::get_if<DropRow>(&pending)) {
        return run("DELETE FROM sync_journal WHERE sequence=?1", drop->sequence);
    }
    if (const auto* text = std::get_if<OversizedText>(&pending)) {
        return run(
            "INSERT INTO sync_history(kind,sync_id,field,value,reason) VALUES(?1,?2,?3,?4,'oversized-local')",
            text->kind, text->sync_id, text->field, text->value);
    }
    const auto& queue = std::get<Queue>(pending);
    TRY(run("INSERT INTO sync_outbox(journal_sequence,op_id,body) VALUES(?1,?2,?3)", queue.sequence,
            queue.op_id, queue.body));
    return run("INSERT INTO sync_heads VALUES(?1,?2,?3) ON CONFLICT(kind,sync_id) DO UPDATE SET "
               "op_id=excluded.op_id",
               queue.kind, queue.sync_id, queue.op_id);
}

} // namespace

base::Result<sync::Push> Replica::prepare() {
    JournalCache journal(m_connection);
    return prepare(journal);
}

base::Result<sync::Push> Replica::prepare(JournalCache& journal) {
    TRY(sync::require_scope(m_connection, m_scope));
    // Parsed and converted before the write lock; a failure here is met again, and reported,
    // inside the transaction.
    (void)journal.read_ahead();
    // Worked out in a read transaction and only written under the lock: the first preparation
    // of a large journal kept the store from saving for too long. A store commit that changes
    // what was read sends it round again; on the third try, or after any failure, it is
    // worked out under the lock.
    std::optional<base::sqlite::Transaction> transaction;
    std::chrono::steady_clock::time_point held_since;
    Prepared prepared;
    for (int attempt = 1; !transaction; ++attempt) {
        std::optional<Prepared> ahead;
        ReadMark mark;
        if (auto reading = m_connection.begin(base::sqlite::TransactionMode::Deferred)) {
            auto marked = read_mark(m_connection);
            auto rows = journal.rows();
            if (marked && rows) {
                mark = std::move(*marked);
                ahead = Preparation(m_connection, journal, std::move(*rows)).run();
            }
        }
        bool usable = ahead && !ahead->error;
        // Immediate for the same reason as the cycle's apply: the journal read comes before any write.
        transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
        held_since = std::chrono::steady_clock::now();
        if (usable && TRY(still_current(m_connection, mark))) {
            prepared = std::move(*ahead);
        } else if (usable && attempt < 3) {
            transaction.reset();
        } else {
            prepared = Preparation(m_connection, journal, TRY(journal.rows())).run();
        }
    }
    base::sqlite::StatementCache statements(m_connection);
    std::chrono::nanoseconds longest { 0 };
    size_t written = 0;
    // A long plan (the first upload of a large store queues every row) is committed in parts,
    // so the store's edits wait for one part at most. A plan that failed partway is written
    // whole and rolled back, as before. Between parts the store may write; then the rest is
    // worked out again under the lock, as a later preparation would.
    while (!prepared.error && prepared.writes.size() - written > writes_per_transaction) {
        // A journal row's operations are queued together: a row cut here would be skipped as
        // queued by the re-plan below, and its later operations never sent.
        size_t end = written + writes_per_transaction;
        while (end < prepared.writes.size() &&
               row_of(prepared.writes[end]) == row_of(prepared.writes[end - 1])) {
            ++end;
        }
        if (end == prepared.writes.size()) {
            break;
        }
        for (; written < end; ++written) {
            TRY(write(statements, prepared.writes[written]));
        }
        auto mark = TRY(read_mark(m_connection));
        TRY(transaction->commit());
        longest = std::max<std::chrono::nanoseconds>(longest, std::chrono::steady_clock::now() - held_since);
        transaction.reset();
        transaction = TRY(m_connection.begin(base::sqlite::TransactionMode::Immediate));
        held_since = std::chrono::steady_clock::now();
        if (!TRY(still_current(m_connection, mark))) {
            prepared = Preparation(m_connection, journal, TRY(journal.rows())).run();
            written = 0;
            break;
        }
    }
    for (; written < prepared.writes.size(); ++written) {
        TRY(write(statements, prepared.writes[written]));
    }
    if (prepared.error) {
        return std::unexpected(std::move(*prepared.error));
    }

    sync::Push push;
    auto statement = TRY(m_connection.prepare(
        "SELECT body FROM sync_outbox WHERE receipt IS NULL ORDER BY position LIMIT 100"));
    auto bodies =
        TRY(statement.map_rows([](const base::sqlite::Statement& row) { return row.column_text(0); }));
    size_t total = request_overhead;
    for (const auto& body : bodies) {
        total += body.size();
        if (total > request_budget || push.operations.size() >= batch_count) {
            break;
        }
        push.operations.push_back(TRY(sync::read_operation(body)));
        total += 1;
    }
    auto device = TRY(meta(m_connection, "device_id"));
    if (!device) {
        return base::fail("Missing device identity");
    }
    push.device_id = *device;
    TRY(transaction->commit());
    m_last_prepare_hold =
        std::max<std::chrono::nanoseconds>(longest, std::chrono::steady_clock::now() - held_since);
    checkpoint_if_due();
    return push;
}

} // namespace quenza::replica
