/*
 * Decides which operations the fake service accepts and what each one does to an account.
 * check_operation judges shape and types only; apply trusts that verdict, runs an Applier once per
 * op id and keeps the receipt for replays. Each change to an item takes the next number of the
 * account's sequence, and page turns those numbers into the change feed. An item keeps only its
 * latest number, so it appears once, in its current state. Nothing here locks, so the caller must
 * keep other threads away from the account.
 */
#include "tests/support/service_rules.h"

#include <algorithm>
#include <set>

namespace quenza::test_support::rules {

namespace {

enum class Type { Text, Ref, List, Bool, Int, OptInt, Time };

// The tables are static, so the returned reference stays valid. An unknown kind gets the empty
// table, which check_operation takes as "unknown entity". A create must match a table's full size,
// so adding a field here makes creates without it fail.
const std::vector<std::pair<std::string, Type>>& fields_of(const std::string& kind) {
    static const std::vector<std::pair<std::string, Type>> task = {
        { "title", Type::Text },       { "notes", Type::Text },        { "project_id", Type::Ref },
        { "list", Type::List },        { "started", Type::Bool },      { "flagged", Type::Bool },
        { "pinged", Type::Bool },      { "ping_at", Type::Time },      { "all_rank", Type::Int },
        { "project_rank", Type::Int }, { "completed", Type::OptInt },  { "completed_at", Type::OptInt },
        { "deleted", Type::OptInt },   { "deleted_at", Type::OptInt }, { "deleted_with_project", Type::Ref },
    };
    static const std::vector<std::pair<std::string, Type>> project = {
        { "title", Type::Text },    { "notes", Type::Text },     { "position", Type::Int },
        { "parent_id", Type::Ref }, { "deleted", Type::OptInt }, { "deleted_at", Type::OptInt },
    };
    static const std::vector<std::pair<std::string, Type>> inbox = { { "notes", Type::Text } };
    static const std::vector<std::pair<std::string, Type>> none;
    return kind == "task" ? task : kind == "project" ? project : kind == "inbox" ? inbox : none;
}

// Checks the layout only: 36 characters, hyphens at 8, 13, 18 and 23, and hex digits of either
// case elsewhere. Version and variant digits are not looked at.
bool is_uuid(const Json& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < 36; ++i) {
        bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // The first test catches both a missing hyphen and a misplaced one. The cast is needed
        // because isxdigit is undefined for negative char values.
        if (hyphen != (text[i] == '-') || (!hyphen && !std::isxdigit(static_cast<unsigned char>(text[i])))) {
            return false;
        }
    }
    return true;
}

bool type_fits(Type type, const Json& value) {
    switch (type) {
    case Type::Text:
        return value.is_string();
    case Type::Ref:
        return value.is_null() || is_uuid(value);
    case Type::List:
        return value == "inbox" || value == "next" || value == "now";
    case Type::Bool:
        return value.is_boolean();
    case Type::Int:
        // The JSON number must be written as an integer: 3 passes, 3.0 does not.
        return value.is_number_integer();
    case Type::OptInt:
        return value.is_null() || value.is_number_integer();
    case Type::Time:
        return value.is_null() || (value.is_number_integer() && value.get<int64_t>() >= 0);
    }
    return false;
}

// Returns the first problem found, or nullopt. `whole` asks for the complete set of fields;
// without it a part is enough, but not an empty one.
std::optional<std::string> check_fields(const std::string& kind, const Json& fields, bool whole) {
    if (!fields.is_object()) {
        return "fields must be an object";
    }
    const auto& declared = fields_of(kind);
    for (const auto& [name, value] : fields.items()) {
        auto it =
            std::find_if(declared.begin(), declared.end(), [&](const auto& d) { return d.first == name; });
        if (it == declared.end()) {
            return "unknown field " + name;
        }
        if (!type_fits(it->second, value)) {
            return "wrong type for " + name;
        }
    }
    // Comparing counts is enough: every name was found in the table above and an object holds each
    // name once.
    if (whole && fields.size() != declared.size()) {
        return "a create needs every field of its entity";
    }
    if (!whole && fields.empty()) {
        return "a patch needs fields";
    }
    // A fired ping and a waiting one at once: the service refuses the whole push.
    if (kind == "task" && fields.value("pinged", Json(false)) == true && fields.contains("ping_at") &&
        !fields["ping_at"].is_null()) {
        // Only the fields as sent are compared. A patch with just `pinged` true passes even if the
        // stored task has a `ping_at`; change() then clears that.
        return "incoherent ping state";
    }
    return std::nullopt;
}

// `field_bases` lists the revision of every field after the operation, not just the ones it
// touched. Without an item the revision is 0 and the bases are empty.
Json receipt(const Json& operation, const std::string& status, const ServiceItem* item,
             const std::vector<std::string>& applied, const std::vector<std::string>& conflicts) {
    Json bases = Json::object();
    if (item) {
        for (const auto& [name, revision] : item->field_revisions) {
            bases[name] = revision;
        }
    }
    return Json { { "op_id", operation["op_id"] },
                  { "status", status },
                  { "revision", item ? item->revision : 0 },
                  { "applied", applied },
                  { "conflicts", conflicts },
                  { "field_bases", bases } };
}

// Runs a single operation that has passed check_operation; run() reads members without testing
// them. It holds references to the account and the operation, so it must not outlive either. Items
// are altered through change() or purge(), which take a sequence number and set `m_changed`;
// done() then counts the operation and builds the receipt.
class Applier {
public:
    Applier(ServiceAccount& account, const Json& operation, int64_t now)
        : m_account(account), m_operation(operation), m_now(now), m_op_id(operation["op_id"]) {}

    Json run() {
        const std::string kind = m_operation["entity_type"];
        const std::string id = m_operation["id"];
        const std::string action = m_operation["action"];
        auto it = m_account.items.find({ kind, id });
        ServiceItem* item = it == m_account.items.end() ? nullptr : &it->second;
        if (action == "create") {
            // A purged item counts as existing, so its id cannot be used again.
            if (item) {
                return receipt(m_operation, "exists", item, {}, {});
            }
            ServiceItem fresh { .kind = kind, .id = id };
            m_account.items[{ kind, id }] = fresh;
            item = &m_account.items[{ kind, id }];
            std::vector<std::string> applied;
            for (const auto& [name, value] : m_operation["fields"].items()) {
                applied.push_back(name);
            }
            change(*item, m_operation["fields"]);
            return done(*item, applied, {});
        }
        // Merges instead of overwriting, and ignores `base_revision`, so it never conflicts:
        // stored notes "a" and incoming "b" become "a", a blank line, "b".
        if (action == "import_inbox") {
            if (!item) {
                m_account.items[{ kind, id }] = ServiceItem { .kind = kind, .id = id };
                item = &m_account.items[{ kind, id }];
                change(*item, m_operation["fields"]);
                return done(*item, { "notes" }, {});
            }
            std::string guest = m_operation["fields"]["notes"];
            std::string notes = item->fields.value("notes", "");
            // Nothing to add, so no sequence number is spent and the item does not reappear in the
            // feed.
            if (guest.empty()) {
                return receipt(m_operation, "applied", item, {}, {});
            }
            change(*item, Json { { "notes", notes.empty() ? guest : notes + "\n\n" + guest } });
            return done(*item, { "notes" }, {});
        }
        if (!item) {
            return receipt(m_operation, "missing", nullptr, {}, {});
        }
        if (item->purged) {
            return receipt(m_operation, "purged", item, {}, {});
        }
        bool cascade = m_operation.value("cascade_subprojects", false);
        if (action == "patch") {
            return patch(*item);
        }
        if (action == "trash") {
            // An item already in the Trash keeps its order and time, and the receipt still says
            // "applied".
            if (item->fields["deleted"].is_null()) {
                // One number marks everything trashed by this operation. If a subproject went
                // alone as 3 and its parent follows as 4, restoring the parent brings back only
                // subprojects marked 4.
                int64_t order = ++m_account.trash_order;
                trash(*item, order, Json(nullptr));
                if (kind == "project") {
                    trash_contents(id, order, cascade);
                }
            }
            return done(*item, {}, {});
        }
        if (action == "restore") {
            // Copied before restore() sets the field to null, because restore_contents needs the
            // old number to find the subprojects.
            Json order = item->fields["deleted"];
            if (!order.is_null()) {
                restore(*item);
                if (kind == "project") {
                    restore_contents(id, order, cascade);
                }
            }
            return done(*item, {}, {});
        }
        if (action == "purge") {
            // The Trash the client purged from is not the one here: someone restored the item
            // (or trashed it anew) since the client read it. The purge is dropped.
            if (changed_since("deleted")) {
                return receipt(m_operation, "conflict", item, {}, {});
            }
            // Copied before purge() empties the fields. It is null when the item was not in the
            // Trash.
            Json order = item->fields["deleted"];
            purge(*item);
            if (kind == "project") {
                purge_contents(id, order, cascade);
            }
            return done(*item, {}, {});
        }
        return receipt(m_operation, "missing", item, {}, {});
    }

private:
    // Ops this one follows on the same device: their changes are no conflict for it.
    std::set<std::string> ancestors() const {
        std::set<std::string> chain;
        std::optional<std::string> next;
        if (m_operation.contains("depends_on") && m_operation["depends_on"].is_string()) {
            next = m_operation["depends_on"].get<std::string>();
        }
        // Follows `depends_on` from op to op until one has no stored predecessor. insert() fails
        // on an id already in the chain, which ends the walk if the links form a loop.
        while (next && chain.insert(*next).second) {
            auto it = m_account.depends_on.find(*next);
            next = it == m_account.depends_on.end() ? std::nullopt : it->second;
        }
        return chain;
    }

    // Whether another device changed the field after the revision this operation was based on.
    bool changed_since(const ServiceItem& item, const std::string& name,
                       const std::set<std::string>& chain) const {
        // With base 5, a title last changed at 8 by op X is a conflict, unless X is in the chain.
        // A change at 5 or earlier was already known to the client.
        int64_t base = m_operation["base_revision"];
        auto revision = item.field_revisions.find(name);
        auto op = item.field_ops.find(name);
        return revision != item.field_revisions.end() && revision->second > base &&
               !(op != item.field_ops.end() && chain.contains(op->second));
    }

    bool changed_since(const std::string& name) const {
        auto it = m_account.items.find({ m_operation["entity_type"], m_operation["id"] });
        return it != m_account.items.end() && changed_since(it->second, name, ancestors());
    }

    // Each field is decided on its own, so one patch can be applied in part: the receipt then says
    // "conflict" and lists both the applied and the refused fields.
    Json patch(ServiceItem& item) {
        auto chain = ancestors();
        Json changes = Json::object();
        std::vector<std::string> applied;
        std::vector<std::string> conflicts;
        for (const auto& [name, value] : m_operation["fields"].items()) {
            // A value that is already there counts as applied, even if another device wrote it
            // since, and gets no new revision.
            if (item.fields.contains(name) && item.fields[name] == value) {
                applied.push_back(name);
                continue;
            }
            if (changed_since(item, name, chain)) {
                conflicts.push_back(name);
            } else {
                changes[name] = value;
                applied.push_back(name);
            }
        }
        // If every field was equal or refused, the sequence stays put. Otherwise the accepted
        // fields go in together under one number.
        if (!changes.empty()) {
            change(item, changes);
        }
        return done(item, applied, conflicts);
    }

    // Gives the item the next feed position and records which fields this op changed.
    void change(ServiceItem& item, const Json& fields) {
        // The item leaves its old place in the feed and takes the newest. With the sequence at 7,
        // an item last changed at 3 moves to 8, and so do the fields written here; the others keep
        // their revisions.
        item.revision = ++m_account.sequence;
        for (const auto& [name, value] : fields.items()) {
            item.fields[name] = value;
            item.field_revisions[name] = item.revision;
            item.field_ops[name] = m_op_id;
        }
        // A fired ping has no waiting time; keep the pair coherent for every reader.
        if (item.kind == "task" && item.fields.value("pinged", false) && !item.fields["ping_at"].is_null()) {
            item.fields["ping_at"] = nullptr;
        }
        m_changed = true;
    }

    // `with_project` is the project that took the task along, or null when the task was trashed by
    // itself. restore_contents and purge_contents find their tasks by it. Projects have no such
    // field.
    void trash(ServiceItem& item, int64_t order, const Json& with_project) {
        Json fields { { "deleted", order }, { "deleted_at", m_now } };
        if (item.kind == "task") {
            fields["deleted_with_project"] = with_project;
        }
        change(item, fields);
    }

    void restore(ServiceItem& item) {
        Json fields { { "deleted", nullptr }, { "deleted_at", nullptr } };
        if (item.kind == "task") {
            fields["deleted_with_project"] = nullptr;
        }
        change(item, fields);
    }

    // The item stays in the map as a marker with a new revision, so that the feed can tell other
    // devices it is gone. Erasing it would hide the purge from them.
    void purge(ServiceItem& item) {
        item.purged = true;
        item.fields = Json::object();
        item.field_revisions.clear();
        item.field_ops.clear();
        item.revision = ++m_account.sequence;
        m_changed = true;
    }

    // The callbacks may change items during the loop, and even loop again inside it, because they
    // never insert or erase map entries; purge() only marks them.
    template<typename Fn> void each_live(const std::string& kind, Fn&& fn) {
        for (auto& [key, item] : m_account.items) {
            if (key.first == kind && !item.purged) {
                fn(item);
            }
        }
    }

    void trash_contents(const std::string& project, int64_t order, bool cascade) {
        each_live("task", [&](ServiceItem& task) {
            // Tasks trashed earlier are left alone. Their `deleted_with_project` stays as it was,
            // so restoring this project does not bring them back.
            if (task.fields["project_id"] == project && task.fields["deleted"].is_null()) {
                trash(task, order, project);
            }
        });
        if (!cascade) {
            return;
        }
        each_live("project", [&](ServiceItem& sub) {
            if (sub.fields["parent_id"] == project && sub.fields["deleted"].is_null()) {
                trash(sub, order, nullptr);
                // Passing false stops the cascade here: direct subprojects and their tasks are
                // included, deeper projects are not.
                trash_contents(sub.id, order, false);
            }
        });
    }

    void restore_contents(const std::string& project, const Json& order, bool cascade) {
        each_live("task", [&](ServiceItem& task) {
            if (task.fields["deleted_with_project"] == project) {
                restore(task);
            }
        });
        if (!cascade) {
            return;
        }
        each_live("project", [&](ServiceItem& sub) {
            // The order must match, so a subproject trashed in another operation stays in the
            // Trash.
            if (sub.fields["parent_id"] == project && sub.fields["deleted"] == order) {
                restore(sub);
                restore_contents(sub.id, order, false);
            }
        });
    }

    void purge_contents(const std::string& project, const Json& order, bool cascade) {
        each_live("task", [&](ServiceItem& task) {
            if (task.fields["deleted_with_project"] == project) {
                purge(task);
            }
        });
        if (!cascade) {
            return;
        }
        each_live("project", [&](ServiceItem& sub) {
            // The null test protects live subprojects: when the project was never trashed, `order`
            // is null and so is their `deleted`, and the comparison alone would purge them.
            if (sub.fields["parent_id"] == project && !order.is_null() && sub.fields["deleted"] == order) {
                purge(sub);
                purge_contents(sub.id, order, false);
            }
        });
    }

    Json done(ServiceItem& item, const std::vector<std::string>& applied,
              const std::vector<std::string>& conflicts) {
        // Counted once per operation, however many items a cascade touched, and not at all if
        // nothing changed.
        if (m_changed) {
            ++m_account.applications[m_op_id];
        }
        return receipt(m_operation, conflicts.empty() ? "applied" : "conflict", &item, applied, conflicts);
    }

    ServiceAccount& m_account;
    const Json& m_operation;
    int64_t m_now;
    std::string m_op_id;
    bool m_changed { false };
};

} // namespace

// Returns the first reason to refuse, or nullopt. It looks only at the operation, never at the
// account: an id that does not exist passes here and gets a "missing" receipt later.
std::optional<std::string> check_operation(const Json& operation) {
    static const std::set<std::string> members = { "op_id",      "entity_type",        "id",
                                                   "action",     "base_revision",      "fields",
                                                   "depends_on", "cascade_subprojects" };
    if (!operation.is_object()) {
        return "an operation must be an object";
    }
    for (const auto& [name, value] : operation.items()) {
        if (!members.contains(name)) {
            return "unknown operation member " + name;
        }
    }
    for (const char* name : { "op_id", "entity_type", "id", "action" }) {
        // contains() must come first, since reading a missing member of a const object is
        // undefined. The checks also let the code below convert these members to strings.
        if (!operation.contains(name) || !operation[name].is_string()) {
            return std::string("missing or wrong ") + name;
        }
    }
    if (!is_uuid(operation["op_id"])) {
        return "op_id must be a UUID";
    }
    if (!operation.contains("base_revision") || !operation["base_revision"].is_number_integer()) {
        return "missing or wrong base_revision";
    }
    if (operation.contains("depends_on") && !is_uuid(operation["depends_on"])) {
        return "depends_on must be a UUID";
    }
    if (operation.contains("cascade_subprojects") && operation["cascade_subprojects"] != true) {
        return "cascade_subprojects is sent only as true";
    }
    const std::string kind = operation["entity_type"];
    const std::string action = operation["action"];
    // The inbox has the fixed id "inbox"; tasks and projects need a UUID. An empty field table
    // means the kind is unknown.
    if (kind == "inbox" ? operation["id"] != "inbox"
                        : (fields_of(kind).empty() || !is_uuid(operation["id"]))) {
        return "unknown entity or identity";
    }
    bool has_fields = operation.contains("fields");
    if (action == "create" || action == "patch" || action == "import_inbox") {
        if (!has_fields) {
            return action + " needs fields";
        }
        if (action == "import_inbox" && kind != "inbox") {
            return "import_inbox is for the Inbox";
        }
        // A create and an import must send all fields, which is why the import can read `notes`
        // without testing for it.
        return check_fields(kind, operation["fields"], action != "patch");
    }
    if (action == "trash" || action == "restore" || action == "purge") {
        if (has_fields) {
            return action + " carries no fields";
        }
        if (kind == "inbox") {
            return "the Inbox cannot be trashed";
        }
        return std::nullopt;
    }
    return "unknown action " + action;
}

Json apply(ServiceAccount& account, const Json& operation, int64_t now) {
    const std::string op_id = operation["op_id"];
    // A known op id gets its first receipt again and touches nothing, whatever else the operation
    // now says. That holds for "conflict" and "missing" as well, so trying again for a new outcome
    // takes a new op id.
    if (auto stored = account.receipts.find(op_id); stored != account.receipts.end()) {
        return stored->second;
    }
    Json result = Applier(account, operation, now).run();
    account.receipts[op_id] = result;
    // Kept for operations without a predecessor too. ancestors() uses these links to follow a
    // chain through operations from earlier pushes.
    account.depends_on[op_id] =
        operation.contains("depends_on") ? std::optional<std::string>(operation["depends_on"]) : std::nullopt;
    return result;
}

// `limit` must be at least 1: with 0 and a change waiting, back() below would read an empty
// vector.
Json page(const ServiceAccount& account, int64_t after, std::optional<int64_t> until, int limit) {
    int64_t watermark = until.value_or(account.sequence);
    std::vector<const ServiceItem*> changed;
    for (const auto& [key, item] : account.items) {
        // An item changed again after the watermark drops out of this range. With `until` 40, one
        // that moves from 30 to 41 between two pages is missing from the second and comes with the
        // next pull after 40.
        if (item.revision > after && item.revision <= watermark) {
            changed.push_back(&item);
        }
    }
    // The map is ordered by kind and id, so the feed order must be made here. Each change takes
    // its own number, so no two items tie.
    std::sort(changed.begin(), changed.end(), [](auto* a, auto* b) { return a->revision < b->revision; });
    bool has_more = static_cast<int>(changed.size()) > limit;
    if (has_more) {
        changed.resize(static_cast<size_t>(limit));
    }
    Json changes = Json::array();
    for (const auto* item : changed) {
        changes.push_back(Json { { "sequence", item->revision },
                                 { "entity_type", item->kind },
                                 { "id", item->id },
                                 { "revision", item->revision },
                                 { "purged", item->purged },
                                 { "fields", item->purged ? Json::object() : item->fields } });
    }
    // A full page continues from its last change, the final one jumps to the watermark. With
    // revisions 3, 7 and 9, watermark 12 and limit 2, the first page ends at 7 and the second,
    // holding 9, at 12.
    int64_t next = has_more ? changed.back()->revision : watermark;
    return Json { { "version", 2 },
                  { "changes", changes },
                  { "next_cursor", next },
                  { "until", watermark },
                  { "has_more", has_more } };
}

} // namespace quenza::test_support::rules
