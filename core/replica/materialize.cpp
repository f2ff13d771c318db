#include "core/replica/materialize.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "base/sqlite_statement_cache.h"
#include "core/replica/journal_cache.h"
#include "core/replica/parsed_fields.h"
#include "core/replica/wire/json_reader.h"
#include "core/replica/wire_fields.h"

namespace quenza::replica {

namespace {

enum class Column { Text, Integer };

// The only column names the write-back may use, per table; anything else is refused.
const std::map<std::string, Column>& columns_of(std::string_view kind) {
    static const std::map<std::string, Column> task = {
        { "title", Column::Text },           { "notes", Column::Text },
        { "project_id", Column::Integer },   { "list", Column::Integer },
        { "inbox", Column::Integer },        { "started", Column::Integer },
        { "flagged", Column::Integer },      { "pinged", Column::Integer },
        { "ping_at", Column::Integer },      { "all_rank", Column::Integer },
        { "project_rank", Column::Integer }, { "completed", Column::Integer },
        { "completed_at", Column::Integer }, { "deleted", Column::Integer },
        { "deleted_at", Column::Integer },   { "deleted_with_project", Column::Integer },
    };
    static const std::map<std::string, Column> project = {
        { "title", Column::Text },        { "notes", Column::Text },      { "position", Column::Integer },
        { "parent_id", Column::Integer }, { "deleted", Column::Integer }, { "deleted_at", Column::Integer },
    };
    static const std::map<std::string, Column> inbox = { { "notes", Column::Text } };
    return kind == "task" ? task : kind == "project" ? project : inbox;
}

struct Entry {
    enum class State { Fields, Purged, Deleted };
    // Purged: gone on the service or tombstoned; stays gone. Deleted: a pending local delete,
    // which a later local re-insert (redo of an undone creation) brings back.
    State state { State::Fields };
    Json fields;
};

using Key = std::pair<std::string, std::string>;

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

// The local ids of one kind, by sync id.
struct KindIds {
    std::unordered_map<std::string, int64_t, TextHash, std::equal_to<>> by_sync_id;
    std::unordered_set<int64_t> taken;
    int64_t highest { 0 };
};

// A stored cell: NULL, an integer or a text; anything else never matches.
struct Cell {
    enum class Type { Null, Integer, Text, Other };
    Type type { Type::Null };
    int64_t integer { 0 };
    std::string text;
};

struct TableRows {
    std::map<std::string, int, std::less<>> columns;
    std::unordered_map<int64_t, std::vector<Cell>> rows;
};

// The storage class comes with each value, so integers are compared without text.
base::Result<TableRows> load_table(base::sqlite::Connection& db, std::string_view table) {
    TableRows loaded;
    std::string select = "SELECT id";
    {
        auto all = TRY(db.prepare(fmt::format("SELECT * FROM {}", table)));
        bool has_id = false;
        for (int i = 0; i < all.column_count(); ++i) {
            auto name = all.column_name(i);
            has_id = has_id || name == "id";
            if (name != "id") {
                select += fmt::format(",typeof(\"{0}\"),\"{0}\"", name);
                loaded.columns[name] = static_cast<int>(loaded.columns.size());
            }
        }
        if (!has_id) {
            return loaded;
        }
    }
    auto statement = TRY(db.prepare(fmt::format("{} FROM {}", select, table)));
    while (TRY(statement.step())) {
        std::vector<Cell> cells(loaded.columns.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            int index = static_cast<int>(2 * i + 1);
            auto& cell = cells[i];
            auto type = statement.column_text(index);
            if (type == "integer") {
                cell.type = Cell::Type::Integer;
                cell.integer = statement.column_int64(index + 1);
            } else if (type == "text") {
                cell.type = Cell::Type::Text;
                cell.text = statement.column_text(index + 1);
            } else if (type != "null") {
                cell.type = Cell::Type::Other;
            }
        }
        loaded.rows[statement.column_int64(0)] = std::move(cells);
    }
    return loaded;
}

base::Result<int64_t> data_version(base::sqlite::Connection& db) {
    auto statement = TRY(db.prepare("PRAGMA data_version"));
    if (!TRY(statement.step())) {
        return base::fail("No data version");
    }
    return statement.column_int64(0);
}

} // namespace

struct LocalRows {
    int64_t data_version { 0 };
    std::map<std::string, TableRows, std::less<>> tables;
    struct Mapping {
        std::string kind;
        int64_t local_id;
        std::string sync_id;
    };
    std::vector<Mapping> mappings;
};

namespace {

bool differs(const Json& before, const Json& after, const char* name) {
    bool in_before = before.contains(name);
    bool in_after = after.contains(name);
    return in_before != in_after || (in_before && before[name] != after[name]);
}

class Materializer {
public:
    Materializer(base::sqlite::Connection& connection, JournalCache& journal, ParsedFields& parsed)
        : m_db(connection), m_journal(journal), m_parsed(parsed) {}

    base::Result<void> run(LocalRows* ahead) {
        // Rows read ahead hold only when no other connection has committed since: the data
        // version of this connection changes exactly then. Otherwise everything is read here.
        if (ahead && TRY(data_version(m_db)) == ahead->data_version) {
            m_rows = std::move(ahead->tables);
            m_ahead_mappings = &ahead->mappings;
        }
        TRY(read_tombstones());
        TRY(read_baseline());
        TRY(lay_over_journal());
        for (const auto& key : m_tombstones) {
            m_map[key] = Entry { Entry::State::Purged, Json() };
        }
        TRY(exec("UPDATE sync_control SET capture=0"));
        TRY(assign_local_ids());
        for (auto& [key, entry] : m_map) {
            TRY(write_row(key, entry));
        }
        return exec("UPDATE sync_control SET capture=1");
    }

    // The item map and table copies: tens of thousands of small allocations to free.
    std::shared_ptr<void> leftovers() {
        using Parts = std::pair<std::map<Key, Entry>, std::map<std::string, TableRows, std::less<>>>;
        return std::make_shared<Parts>(std::move(m_map), std::move(m_rows));
    }

private:
    base::Result<base::sqlite::Statement*> cached(std::string_view sql) { return m_statements.get(sql); }

    template<typename... Args> base::Result<void> exec(std::string_view sql, const Args&... args) {
        auto* statement = TRY(cached(sql));
        TRY(statement->bind_all(args...));
        return statement->run();
    }

    base::Result<void> read_baseline() {
        auto statement =
            TRY(m_db.prepare("SELECT kind,sync_id,purged,fields FROM sync_baseline ORDER BY kind DESC"));
        while (TRY(statement.step())) {
            Key key { statement.column_text(0), statement.column_text(1) };
            if (statement.column_int64(2) != 0) {
                m_map[key] = Entry { Entry::State::Purged, Json() };
                continue;
            }
            auto fields = TRY(m_parsed.take(statement.column_text(3)));
            if (!fields.is_object()) {
                return base::fail("Unexpected cloud field type");
            }
            m_map[key] = Entry { Entry::State::Fields, std::move(fields) };
        }
        return {};
    }

    base::Result<void> lay_over_journal() {
        for (auto* entry : TRY(m_journal.rows())) {
            const sync::LocalChange& row = entry->change;
            Key key { row.kind, row.sync_id };
            if (m_tombstones.contains(key)) {
                m_map[key] = Entry { Entry::State::Purged, Json() };
                continue;
            }
            auto found = m_map.find(key);
            if (!row.after_json) {
                if (found == m_map.end() || found->second.state != Entry::State::Purged) {
                    m_map[key] = Entry { Entry::State::Deleted, Json() };
                }
                continue;
            }
            const Json& after = **TRY(m_journal.after(*entry));
            const std::optional<Json>& before = *TRY(m_journal.before(*entry));
            if (found == m_map.end() || found->second.state == Entry::State::Deleted) {
                m_map[key] = Entry { Entry::State::Fields, after };
                continue;
            }
            if (found->second.state == Entry::State::Purged) {
                continue;
            }
            lay_over(row.kind, before, after, found->second.fields);
        }
        return {};
    }

    // The local change wins for the fields it touched; the service's values stay elsewhere.
    static void lay_over(const std::string& kind, const std::optional<Json>& before, const Json& after,
                         Json& target) {
        static constexpr const char* project_group[] = { "parent_id", "position" };
        static constexpr const char* ping_group[] = { "pinged", "ping_at" };
        std::span<const char* const> group;
        if (kind == "project" && after.contains("parent_id")) {
            group = project_group;
        } else if (kind == "task" && after.contains("pinged")) {
            group = ping_group;
        }
        bool group_changed = false;
        for (const char* name : group) {
            group_changed = group_changed || (before ? differs(*before, after, name) : after.contains(name));
        }
        for (const auto& [name, value] : after.items()) {
            bool in_group = false;
            for (const char* member : group) {
                in_group = in_group || name == member;
            }
            if ((in_group && group_changed) || !before || !before->contains(name) ||
                (*before)[name] != value) {
                target[name] = value;
            }
        }
    }

    // Read once up front: the journal lay-over asked SQLite per row under the write lock.
    base::Result<void> read_tombstones() {
        auto statement = TRY(m_db.prepare("SELECT kind,sync_id FROM sync_tombstones"));
        while (TRY(statement.step())) {
            m_tombstones.insert(Key { statement.column_text(0), statement.column_text(1) });
        }
        return {};
    }

    // The mappings live in memory for the rest of the call: every item needs its own and its
    // references' local ids, and asking SQLite each time dominated the lock hold.
    base::Result<void> read_mappings() {
        if (m_ahead_mappings) {
            for (const auto& mapping : *m_ahead_mappings) {
                add_mapping(mapping.kind, mapping.local_id, mapping.sync_id);
            }
            return {};
        }
        auto statement = TRY(m_db.prepare("SELECT kind, local_id, sync_id FROM sync_ids"));
        while (TRY(statement.step())) {
            add_mapping(statement.column_text(0), statement.column_int64(1), statement.column_text(2));
        }
        return {};
    }

    KindIds& kind_ids(const std::string& kind) {
        auto found = m_kinds.find(kind);
        return found != m_kinds.end() ? found->second : m_kinds[kind];
    }

    void add_mapping(const std::string& kind, int64_t local_id, const std::string& sync_id) {
        auto& ids = kind_ids(kind);
        ids.by_sync_id[sync_id] = local_id;
        ids.taken.insert(local_id);
        ids.highest = std::max(ids.highest, local_id);
        m_mapped_sync_ids.insert(sync_id);
    }

    std::optional<int64_t> local_id(std::string_view kind, std::string_view sync_id) const {
        auto ids = m_kinds.find(kind);
        if (ids == m_kinds.end()) {
            return std::nullopt;
        }
        auto it = ids->second.by_sync_id.find(sync_id);
        return it == ids->second.by_sync_id.end() ? std::nullopt : std::optional<int64_t>(it->second);
    }

    // New items take the next id of their kind in map order; an existing mapping is kept, as
    // "INSERT OR IGNORE" on the unique sync id would.
    base::Result<void> assign_local_ids() {
        TRY(read_mappings());
        for (const auto& [key, entry] : m_map) {
            if (entry.state != Entry::State::Fields) {
                continue;
            }
            auto& ids = kind_ids(key.first);
            int64_t next = key.first == "inbox" ? 1 : ids.highest + 1;
            if (m_mapped_sync_ids.contains(key.second) || ids.taken.contains(next)) {
                continue;
            }
            TRY(exec("INSERT OR IGNORE INTO sync_ids VALUES(?1,?2,?3)", key.first, next, key.second));
            add_mapping(key.first, next, key.second);
        }
        return {};
    }

    base::Result<void> resolve_reference(Json& fields, const char* name) {
        if (!fields.contains(name) || fields[name].is_null()) {
            return {};
        }
        if (!fields[name].is_string()) {
            // A whole number here would pass as a local id; other values meet the checks below.
            if (as_int64(fields[name])) {
                return base::fail("Unexpected cloud field type");
            }
            return {};
        }
        auto found = local_id("project", fields[name].get_ref<const std::string&>());
        fields[name] = found ? Json(*found) : Json(nullptr);
        return {};
    }

    static base::Result<void> task_columns(Json& fields) {
        const Json list = fields.value("list", Json());
        if (list == "inbox" || list == "next" || list == "now") {
            fields["inbox"] = list == "inbox" ? 1 : 0;
            fields["list"] = list == "next" ? 1 : 0;
        } else {
            return base::fail("Invalid task list");
        }
        if (!fields.contains("started") || !fields["started"].is_boolean()) {
            return base::fail("Invalid Started state");
        }
        fields["started"] = fields["started"].get<bool>() ? 1 : 0;
        if (fields.contains("flagged") && !fields["flagged"].is_boolean()) {
            return base::fail("Invalid Flagged state");
        }
        fields["flagged"] = fields.value("flagged", false) ? 1 : 0;
        bool completed = fields.contains("completed") && !fields["completed"].is_null();
        bool pinged = fields.contains("pinged") && fields["pinged"] == true;
        Json ping_at = fields.value("ping_at", Json());
        fields["pinged"] = !completed && pinged ? 1 : 0;
        fields["ping_at"] = completed || pinged ? Json(nullptr) : ping_at;
        return {};
    }

    base::Result<void> write_row(const Key& key, Entry& entry) {
        const auto& [kind, sync_id] = key;
        auto row_id = local_id(kind, sync_id);
        if (!row_id) {
            return {};
        }
        const char* table = kind == "task"      ? "tasks"
                            : kind == "project" ? "projects"
                            : kind == "inbox"   ? "inbox_content"
                                                : nullptr;
        if (!table) {
            return base::fail("Unknown entity");
        }
        if (entry.state != Entry::State::Fields) {
            return exec(fmt::format("DELETE FROM {} WHERE id=?1", table), *row_id);
        }
        Json& fields = entry.fields;
        if (kind == "task") {
            TRY(resolve_reference(fields, "project_id"));
            TRY(resolve_reference(fields, "deleted_with_project"));
            TRY(task_columns(fields));
        } else if (kind == "project") {
            TRY(resolve_reference(fields, "parent_id"));
        }
        const auto& columns = columns_of(kind);
        // Checked values in map order.
        std::vector<std::pair<const std::string*, const Json*>> values;
        values.reserve(fields.size());
        for (const auto& [name, value] : fields.items()) {
            auto column = columns.find(name);
            if (column == columns.end()) {
                return base::fail("Unknown or missing cloud fields");
            }
            if (value.is_number()) {
                if (!as_int64(value)) {
                    return base::fail("Invalid integer");
                }
                if (column->second != Column::Integer) {
                    return base::fail("Unexpected cloud field type");
                }
            } else if (value.is_string()) {
                if (column->second != Column::Text) {
                    return base::fail("Unexpected cloud field type");
                }
            } else if (!value.is_null()) {
                return base::fail("Unexpected cloud field type");
            }
            values.emplace_back(&column->first, &value);
        }
        if (TRY(unchanged(table, *row_id, values))) {
            return {};
        }
        // Rows of one kind mostly share their field list, so the statement is found by it.
        std::string names = table;
        names += '(';
        for (const auto& [name, value] : values) {
            names += ',';
            names += *name;
        }
        auto upsert = m_upserts.find(names);
        if (upsert == m_upserts.end()) {
            std::string columns;
            std::string places = "?";
            std::string updates;
            for (const auto& [name, value] : values) {
                columns += (columns.empty() ? "" : ",") + *name;
                places += ",?";
                updates += fmt::format("{}{}=excluded.{}", updates.empty() ? "" : ",", *name, *name);
            }
            auto prepared = TRY(
                m_db.prepare(fmt::format("INSERT INTO {}(id,{}) VALUES({}) ON CONFLICT(id) DO UPDATE SET {}",
                                         table, columns, places, updates)));
            upsert = m_upserts.emplace(std::move(names), std::move(prepared)).first;
        }
        auto* statement = &upsert->second;
        statement->reset();
        statement->clear_bindings();
        TRY(statement->bind(1, *row_id));
        for (size_t i = 0; i < values.size(); ++i) {
            int index = static_cast<int>(i) + 2;
            const Json& value = *values[i].second;
            if (value.is_null()) {
                TRY(statement->bind(index, std::nullopt));
            } else if (value.is_number()) {
                TRY(statement->bind(index, *as_int64(value)));
            } else {
                TRY(statement->bind(index, std::string_view(value.get_ref<const std::string&>())));
            }
        }
        return statement->run();
    }

    base::Result<TableRows*> table_rows(const char* table) {
        auto found = m_rows.find(std::string_view(table));
        if (found != m_rows.end()) {
            return &found->second;
        }
        auto loaded = TRY(load_table(m_db, table));
        return &m_rows.emplace(table, std::move(loaded)).first->second;
    }

    static bool holds(const Cell& cell, const Json& value) {
        if (value.is_null()) {
            return cell.type == Cell::Type::Null;
        }
        if (value.is_string()) {
            return cell.type == Cell::Type::Text && cell.text == value.get_ref<const std::string&>();
        }
        return cell.type == Cell::Type::Integer && as_int64(value) == cell.integer;
    }

    // A row that already holds every value is not written again: the result is the same, and
    // rewriting every row each cycle kept the store waiting on the write lock.
    base::Result<bool> unchanged(const char* table, int64_t id,
                                 const std::vector<std::pair<const std::string*, const Json*>>& values) {
        auto* rows = TRY(table_rows(table));
        auto row = rows->rows.find(id);
        if (row == rows->rows.end()) {
            return false;
        }
        for (const auto& [name, value] : values) {
            auto column = rows->columns.find(*name);
            if (column == rows->columns.end() ||
                !holds(row->second[static_cast<size_t>(column->second)], *value)) {
                return false;
            }
        }
        return true;
    }

    base::sqlite::Connection& m_db;
    JournalCache& m_journal;
    ParsedFields& m_parsed;
    std::map<Key, Entry> m_map;
    std::set<Key> m_tombstones;
    base::sqlite::StatementCache m_statements { m_db };
    std::unordered_map<std::string, base::sqlite::Statement> m_upserts;
    std::map<std::string, KindIds, std::less<>> m_kinds;
    std::map<std::string, TableRows, std::less<>> m_rows;
    std::unordered_set<std::string, TextHash, std::equal_to<>> m_mapped_sync_ids;
    const std::vector<LocalRows::Mapping>* m_ahead_mappings { nullptr };
};

} // namespace

base::Result<std::shared_ptr<LocalRows>> read_local_rows(base::sqlite::Connection& connection) {
    auto ahead = std::make_shared<LocalRows>();
    // Taken first: a commit by another connection during the reads below changes it too.
    ahead->data_version = TRY(data_version(connection));
    for (const char* table : { "inbox_content", "projects", "tasks" }) {
        ahead->tables.emplace(table, TRY(load_table(connection, table)));
    }
    auto statement = TRY(connection.prepare("SELECT kind, local_id, sync_id FROM sync_ids"));
    while (TRY(statement.step())) {
        ahead->mappings.push_back(
            { statement.column_text(0), statement.column_int64(1), statement.column_text(2) });
    }
    return ahead;
}

base::Result<void> materialize(base::sqlite::Connection& connection) {
    JournalCache journal(connection);
    ParsedFields parsed;
    std::shared_ptr<void> leftovers;
    return materialize(connection, journal, parsed, nullptr, leftovers);
}

base::Result<void> materialize(base::sqlite::Connection& connection, JournalCache& journal,
                               ParsedFields& parsed, LocalRows* ahead, std::shared_ptr<void>& leftovers) {
    Materializer materializer(connection, journal, parsed);
    TRY(materializer.run(ahead));
    leftovers = materializer.leftovers();
    return {};
}

} // namespace quenza::replica
