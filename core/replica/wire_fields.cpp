#include "core/replica/wire_fields.h"

#include <limits>

#include "core/sync/identity.h"

namespace quenza::replica {

namespace {

base::Result<void> reference_to_sync_id(base::sqlite::Connection& connection, Json& image,
                                        const char* member) {
    if (!image.contains(member)) {
        return {};
    }
    if (auto local_id = as_int64(image[member])) {
        image[member] = TRY(sync::identity(connection, "project", *local_id));
    }
    return {};
}

bool is_one(const Json& value) {
    return value == true || as_int64(value) == 1;
}

} // namespace

std::optional<int64_t> as_int64(const Json& value) {
    if (value.is_number_unsigned()) {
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

base::Result<Json> wire_fields(base::sqlite::Connection& connection, std::string_view kind,
                               const std::optional<Json>& image) {
    if (!image || !image->is_object()) {
        return base::fail("Invalid local content");
    }
    Json wire = *image;
    if (kind == "project") {
        TRY(reference_to_sync_id(connection, wire, "parent_id"));
    } else if (kind == "task") {
        TRY(reference_to_sync_id(connection, wire, "project_id"));
        TRY(reference_to_sync_id(connection, wire, "deleted_with_project"));
        std::optional<Json> inbox;
        if (wire.contains("inbox")) {
            inbox = wire["inbox"];
            wire.erase("inbox");
        }
        auto inbox_value = inbox ? as_int64(*inbox) : std::nullopt;
        if (inbox_value && *inbox_value != 0) {
            wire["list"] = "inbox";
        } else {
            wire["list"] = wire.contains("list") && as_int64(wire["list"]) == 1 ? "next" : "now";
        }
        wire["started"] = wire.contains("started") && is_one(wire["started"]);
        wire["flagged"] = wire.contains("flagged") && is_one(wire["flagged"]);
        if (wire.contains("pinged")) {
            wire["pinged"] = is_one(wire["pinged"]);
        }
    }
    return wire;
}

} // namespace quenza::replica
