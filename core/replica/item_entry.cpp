/*
 * Works out the state each item should have from what the service last sent and what changed
 * locally. `baseline_entry` turns a stored row into an entry, and `lay_over_journal` then puts the
 * local changes and the tombstones on top of a map of such entries. The last two functions repair
 * references between the entries in that same map. `drop_dead_references` belongs before
 * `flatten_projects`: a parent that is about to be cleared would otherwise still count as a level
 * and lift its children for nothing.
 */
#include "core/replica/item_entry.h"

#include <optional>
#include <vector>

#include "core/replica/journal_cache.h"

namespace quenza::replica {

namespace {

// An absent member and one that is null count as different.
bool differs(const Json& before, const Json& after, const char* name) {
    bool in_before = before.contains(name);
    bool in_after = after.contains(name);
    return in_before != in_after || (in_before && before[name] != after[name]);
}

// The local change wins for the fields it touched; the service's values stay elsewhere. A
// project's place and a task's ping go together: one changed member carries the group.
void lay_over(const std::string& kind, const std::optional<Json>& before, const Json& after, Json& target) {
    static constexpr const char* project_group[] = { "parent_id", "position" };
    static constexpr const char* ping_group[] = { "pinged", "ping_at" };
    std::span<const char* const> group;
    if (kind == "project" && after.contains("parent_id")) {
        group = project_group;
    } else if (kind == "task" && after.contains("pinged")) {
        group = ping_group;
    }
    // Without a before image, a group counts as changed as soon as `after` holds one of its
    // members.
    bool group_changed = false;
    for (const char* name : group) {
        group_changed = group_changed || (before ? differs(*before, after, name) : after.contains(name));
    }
    for (const auto& [name, value] : after.items()) {
        bool in_group = false;
        for (const char* member : group) {
            in_group = in_group || name == member;
        }
        // If a project moves from parent A to B and its position stays 3, the 3 is written too,
        // even over a 7 from the service. Outside a changed group, a member equal to its before
        // value leaves the target alone.
        if ((in_group && group_changed) || !before || !before->contains(name) || (*before)[name] != value) {
            target[name] = value;
        }
    }
}

} // namespace

// The fields of a purged row are dropped without a look at their type.
base::Result<Entry> baseline_entry(bool purged, Json fields) {
    if (purged) {
        return Entry { Entry::State::Purged, Json() };
    }
    if (!fields.is_object()) {
        return base::fail("Unexpected cloud field type");
    }
    return Entry { Entry::State::Fields, std::move(fields) };
}

// Rows are applied in the order given, each on top of the result of the one before, so they must
// come oldest first.
base::Result<void> lay_over_journal(JournalCache& journal, std::span<JournalRow* const> rows,
                                    const std::set<Key>& tombstones, std::map<Key, Entry>& entries) {
    for (auto* entry : rows) {
        const sync::LocalChange& row = entry->change;
        Key key { row.kind, row.sync_id };
        if (tombstones.contains(key)) {
            entries[key] = Entry { Entry::State::Purged, Json() };
            continue;
        }
        auto found = entries.find(key);
        // A row without an after image is a deletion. It does not turn a purged entry back into a
        // merely deleted one.
        if (!row.after_json) {
            if (found == entries.end() || found->second.state != Entry::State::Purged) {
                entries[key] = Entry { Entry::State::Deleted, Json() };
            }
            continue;
        }
        const Json& after = **TRY(journal.after(*entry));
        const std::optional<Json>& before = *TRY(journal.before(*entry));
        // With nothing to merge into, the after image is taken whole; this is also how an item
        // deleted by an earlier row comes back.
        if (found == entries.end() || found->second.state == Entry::State::Deleted) {
            entries[key] = Entry { Entry::State::Fields, after };
            continue;
        }
        // A purge outlasts local edits: later rows for the item are passed over.
        if (found->second.state == Entry::State::Purged) {
            continue;
        }
        lay_over(row.kind, before, after, found->second.fields);
    }
    // Covers tombstones whose item has no journal row, adding an entry where there was none.
    for (const auto& key : tombstones) {
        entries[key] = Entry { Entry::State::Purged, Json() };
    }
    return {};
}

void drop_dead_references(std::map<Key, Entry>& entries) {
    auto clear_if_dead = [&](Json& fields, const char* name) {
        auto found = fields.find(name);
        if (found == fields.end() || !found->is_string()) {
            return;
        }
        auto project = entries.find(Key { "project", found->get_ref<const std::string&>() });
        // Only a project known to be deleted or purged counts as dead. A reference to one that is
        // not in the map stays.
        if (project != entries.end() && project->second.state != Entry::State::Fields) {
            *found = nullptr;
        }
    };
    for (auto& [key, entry] : entries) {
        if (entry.state != Entry::State::Fields || !entry.fields.is_object()) {
            continue;
        }
        if (key.first == "task") {
            clear_if_dead(entry.fields, "project_id");
            clear_if_dead(entry.fields, "deleted_with_project");
        } else if (key.first == "project") {
            clear_if_dead(entry.fields, "parent_id");
        }
    }
}

// Keeps projects at most one level deep. With B under A and C under B, B stays because A has no
// parent, and C moves to the top. Two projects that name each other are both lifted.
void flatten_projects(std::map<Key, Entry>& entries) {
    auto parent_of = [](const Entry& entry) -> const std::string* {
        if (entry.state != Entry::State::Fields || !entry.fields.is_object()) {
            return nullptr;
        }
        auto found = entry.fields.find("parent_id");
        return found != entry.fields.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                                 : nullptr;
    };
    // Parents are cleared only after the walk. Clearing them on the way would let the key order
    // decide whether a project further down still sees its parent as nested.
    std::vector<Json*> lifted;
    // The map is sorted by kind first, so all projects lie in one run that starts here.
    for (auto it = entries.lower_bound(Key { "project", "" });
         it != entries.end() && it->first.first == "project"; ++it) {
        const std::string* parent = parent_of(it->second);
        if (!parent) {
            continue;
        }
        auto parent_entry = entries.find(Key { "project", *parent });
        if (*parent == it->first.second ||
            (parent_entry != entries.end() && parent_of(parent_entry->second))) {
            lifted.push_back(&it->second.fields["parent_id"]);
        }
    }
    for (auto* parent : lifted) {
        *parent = nullptr;
    }
}

} // namespace quenza::replica
