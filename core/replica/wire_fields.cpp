/*
 * Turns a copy of a local row image into the field map sent over the wire, leaving the caller's
 * image untouched. References to projects are looked up through `ProjectIdentities`, which asks
 * the database once per project and answers from memory after that. Tasks also get their `inbox`
 * and `list` columns merged into one text and their flags made boolean; for a kind other than task
 * or project the copy is returned unchanged.
 */
#include "core/replica/wire_fields.h"

#include <limits>

namespace quenza::replica {

namespace {

// Rewrites the member in place. An absent member stays absent, and a value that is not an integer,
// such as the null of a task without a project, is left as it is.
base::Result<void> reference_to_sync_id(ProjectIdentities& identities, Json& image, const char* member) {
    auto found = image.find(member);
    if (found == image.end()) {
        return {};
    }
    if (auto local_id = as_int64(*found)) {
        *found = TRY(identities.sync_id(*local_id));
    }
    return {};
}

// Accepts both forms of a set flag, JSON true and the integer 1; 2, "1" or null count as unset.
bool is_one(const Json& value) {
    return value == true || as_int64(value) == 1;
}

} // namespace

std::optional<int64_t> as_int64(const Json& value) {
    if (value.is_number_unsigned()) {
        // Compared while still unsigned, because a value above the signed maximum would turn
        // negative in the cast.
        auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    return std::nullopt;
}

base::Result<std::string> ProjectIdentities::sync_id(int64_t local_id) {
    if (auto found = m_known.find(local_id); found != m_known.end()) {
        return found->second;
    }
    // Prepared at the first miss and kept for later ones, so a pass without project references
    // prepares nothing.
    if (!m_statement) {
        m_statement = TRY(m_db.prepare("SELECT sync_id FROM sync_ids WHERE kind = ?1 AND local_id = ?2"));
    }
    TRY(m_statement->bind_all(std::string_view("project"), local_id));
    if (!TRY(m_statement->step())) {
        // The miss is not stored in `m_known`, so a mapping added later is found by the next call.
        return base::fail("Missing content identity");
    }
    // Read before the reset, after which SQLite no longer guarantees the column's value.
    std::string sync_id = m_statement->column_text(0);
    m_statement->reset();
    m_known.emplace(local_id, sync_id);
    return sync_id;
}

base::Result<Json> wire_fields(base::sqlite::Connection& connection, std::string_view kind,
                               const std::optional<Json>& image) {
    // The cache and its statement last for this one call; a caller converting many rows does
    // better to share one `ProjectIdentities` through the other overload.
    ProjectIdentities identities(connection);
    return wire_fields(identities, kind, image);
}

base::Result<Json> wire_fields(ProjectIdentities& identities, std::string_view kind,
                               const std::optional<Json>& image) {
    if (!image || !image->is_object()) {
        return base::fail("Invalid local content");
    }
    Json wire = *image;
    if (kind == "project") {
        TRY(reference_to_sync_id(identities, wire, "parent_id"));
    } else if (kind == "task") {
        TRY(reference_to_sync_id(identities, wire, "project_id"));
        TRY(reference_to_sync_id(identities, wire, "deleted_with_project"));
        std::optional<Json> inbox;
        if (wire.contains("inbox")) {
            inbox = wire["inbox"];
            wire.erase("inbox");
        }
        // A non-zero `inbox` wins over `list`: inbox 1 with list 1 gives "inbox", inbox 0 with
        // list 1 gives "next", and any other or missing list gives "now". The `inbox` column
        // itself has been taken out above, as the wire has no such field.
        auto inbox_value = inbox ? as_int64(*inbox) : std::nullopt;
        if (inbox_value && *inbox_value != 0) {
            wire["list"] = "inbox";
        } else {
            wire["list"] = wire.contains("list") && as_int64(wire["list"]) == 1 ? "next" : "now";
        }
        wire["started"] = wire.contains("started") && is_one(wire["started"]);
        wire["flagged"] = wire.contains("flagged") && is_one(wire["flagged"]);
        // Left out when the image lacks it, whereas `started` and `flagged` are written as false
        // in that case.
        if (wire.contains("pinged")) {
            wire["pinged"] = is_one(wire["pinged"]);
        }
    }
    return wire;
}

} // namespace quenza::replica
