#include "core/replica/materialize.h"

#include <map>
#include <span>

#include "core/replica/journal.h"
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

bool differs(const Json& before, const Json& after, const char* name) {
    bool in_before = before.contains(name);
    bool in_after = after.contains(name);
    return in_before != in_after || (in_before && before[name] != after[name]);
}

class Materializer {
public:
    explicit Materializer(base::sqlite::Connection& connection) : m_db(connection) {}

    base::Result<void> run() {
        TRY(read_baseline());
        TRY(lay_over_journal());
        TRY(read_tombstones());
        TRY(exec("UPDATE sync_control SET capture=0"));
        TRY(assign_local_ids());
        for (auto& [key, entry] : m_map) {
            TRY(write_row(key, entry));
        }
        return exec("UPDATE sync_control SET capture=1");
    }

private:
    base::Result<base::sqlite::Statement*> cached(std::string_view sql) {
        auto it = m_statements.find(std::string(sql));
        if (it == m_statements.end()) {
            it = m_statements.emplace(std::string(sql), TRY(m_db.prepare(sql))).first;
        }
        it->second.reset();
        it->second.clear_bindings();
        return &it->second;
    }

    template <typename... Args> base::Result<void> exec(std::string_view sql, const Args&... args) {
        auto* statement = TRY(cached(sql));
        TRY(statement->bind_all(args...));
        return statement->run();
    }

    template <typename... Args>
    base::Result<std::optional<int64_t>> lookup(std::string_view sql, const Args&... args) {
        auto* statement = TRY(cached(sql));
        TRY(statement->bind_all(args...));
        if (!TRY(statement->step()) || statement->column_is_null(0)) {
            return std::nullopt;
        }
        return statement->column_int64(0);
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
            auto fields = sync::json::to_json(TRY(sync::json::parse(statement.column_text(3))));
            if (!fields.is_object()) {
                return base::fail("Unexpected cloud field type");
            }
            m_map[key] = Entry { Entry::State::Fields, std::move(fields) };
        }
        return {};
    }

    base::Result<void> lay_over_journal() {
        for (const auto& row : TRY(sync::changes(m_db))) {
            Key key { row.kind, row.sync_id };
            if (TRY(lookup("SELECT EXISTS(SELECT 1 FROM sync_tombstones WHERE kind=?1 AND sync_id=?2)",
                           row.kind, row.sync_id)) == 1) {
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
            Json after = TRY(wire_fields(m_db, row.kind, row.after_json));
            std::optional<Json> before;
            if (row.before_json) {
                before = TRY(wire_fields(m_db, row.kind, row.before_json));
            }
            if (found == m_map.end() || found->second.state == Entry::State::Deleted) {
                m_map[key] = Entry { Entry::State::Fields, std::move(after) };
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

    base::Result<void> read_tombstones() {
        auto statement = TRY(m_db.prepare("SELECT kind,sync_id FROM sync_tombstones"));
        while (TRY(statement.step())) {
            m_map[Key { statement.column_text(0), statement.column_text(1) }] =
                Entry { Entry::State::Purged, Json() };
        }
        return {};
    }

    base::Result<void> assign_local_ids() {
        for (const auto& [key, entry] : m_map) {
            if (entry.state != Entry::State::Fields) {
                continue;
            }
            int64_t local_id = 1;
            if (key.first != "inbox") {
                local_id =
                    TRY(lookup("SELECT COALESCE(max(local_id),0)+1 FROM sync_ids WHERE kind=?1", key.first))
                        .value_or(1);
            }
            TRY(exec("INSERT OR IGNORE INTO sync_ids VALUES(?1,?2,?3)", key.first, local_id, key.second));
        }
        return {};
    }

    base::Result<void> resolve_reference(Json& fields, const char* name) {
        if (!fields.contains(name) || fields[name].is_null()) {
            return {};
        }
        if (!fields[name].is_string()) {
            return base::fail("Unexpected cloud field type");
        }
        auto local_id = TRY(lookup("SELECT local_id FROM sync_ids WHERE kind='project' AND sync_id=?1",
                                   fields[name].get<std::string>()));
        fields[name] = local_id ? Json(*local_id) : Json(nullptr);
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
        auto local_id =
            TRY(lookup("SELECT local_id FROM sync_ids WHERE kind=?1 AND sync_id=?2", kind, sync_id));
        if (!local_id) {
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
            return exec(fmt::format("DELETE FROM {} WHERE id=?1", table), *local_id);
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
        std::string names;
        std::string places = "?";
        std::string updates;
        for (const auto& [name, value] : fields.items()) {
            if (!columns.contains(name)) {
                return base::fail("Unknown or missing cloud fields");
            }
            names += (names.empty() ? "" : ",") + name;
            places += ",?";
            updates += fmt::format("{}{}=excluded.{}", updates.empty() ? "" : ",", name, name);
        }
        auto* statement =
            TRY(cached(fmt::format("INSERT INTO {}(id,{}) VALUES({}) ON CONFLICT(id) DO UPDATE SET {}", table,
                                   names, places, updates)));
        TRY(statement->bind(1, *local_id));
        int index = 2;
        for (const auto& [name, value] : fields.items()) {
            Column column = columns.at(name);
            if (value.is_null()) {
                TRY(statement->bind(index, std::nullopt));
            } else if (value.is_number()) {
                auto number = as_int64(value);
                if (!number) {
                    return base::fail("Invalid integer");
                }
                if (column != Column::Integer) {
                    return base::fail("Unexpected cloud field type");
                }
                TRY(statement->bind(index, *number));
            } else if (value.is_string()) {
                if (column != Column::Text) {
                    return base::fail("Unexpected cloud field type");
                }
                TRY(statement->bind(index, std::string_view(value.get_ref<const std::string&>())));
            } else {
                return base::fail("Unexpected cloud field type");
            }
            ++index;
        }
        return statement->run();
    }

    base::sqlite::Connection& m_db;
    std::map<Key, Entry> m_map;
    std::map<std::string, base::sqlite::Statement> m_statements;
};

} // namespace

base::Result<void> materialize(base::sqlite::Connection& connection) {
    return Materializer(connection).run();
}

} // namespace quenza::replica
