/*
 * Builds the JSON text of operations, pushes and receipts by appending members in a fixed order,
 * without a DOM in between. Strings and names go through json::write_string, while numbers and
 * ready-made field maps are appended directly. The names and their order match the tables the
 * record reader uses, so a change on one side needs the same change on the other.
 */
#include <fmt/format.h>

#include "core/replica/wire/json_writer.h"
#include "core/replica/wire/records.h"

namespace quenza::sync {

namespace {

void write_name(std::string& out, std::string_view name) {
    json::write_string(out, name);
    out += ':';
}

void write_texts(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        json::write_string(out, texts[i]);
    }
    out += ']';
}

} // namespace

// The five required members always come first, so each optional one can add its own leading comma
// without checking what was written before.
std::string write_operation(const Operation& operation) {
    std::string out = "{";
    write_name(out, "op_id");
    json::write_string(out, operation.op_id);
    out += ',';
    write_name(out, "entity_type");
    json::write_string(out, operation.entity_type);
    out += ',';
    write_name(out, "id");
    json::write_string(out, operation.id);
    out += ',';
    write_name(out, "action");
    json::write_string(out, operation.action);
    out += ',';
    write_name(out, "base_revision");
    out += std::to_string(operation.base_revision);
    if (operation.fields) {
        out += ',';
        write_name(out, "fields");
        // Inserted verbatim, without parsing or escaping. The text must already be a complete
        // compact JSON object; an empty string would leave the name without a value and break the
        // whole operation.
        out += *operation.fields;
    }
    if (operation.depends_on) {
        out += ',';
        write_name(out, "depends_on");
        json::write_string(out, *operation.depends_on);
    }
    // False is left out, and reading an operation without this member gives false again, so
    // nothing is lost. depends_on differs: an empty string that is present is still written.
    if (operation.cascade_subprojects) {
        out += ',';
        write_name(out, "cascade_subprojects");
        out += "true";
    }
    out += '}';
    return out;
}

std::string write_push(const Push& push) {
    std::string out = "{";
    write_name(out, "version");
    out += std::to_string(push.version);
    out += ',';
    write_name(out, "device_id");
    json::write_string(out, push.device_id);
    out += ',';
    write_name(out, "operations");
    out += '[';
    for (size_t i = 0; i < push.operations.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // Each operation has the same bytes here as when written alone, so its length can be
        // measured separately; the list adds one comma between neighbours.
        out += write_operation(push.operations[i]);
    }
    out += "]}";
    return out;
}

// Every member is written even when empty, as `[]` or `{}`, because receipt_from refuses a receipt
// that lacks one.
std::string write_receipt(const Receipt& receipt) {
    std::string out = "{";
    write_name(out, "op_id");
    json::write_string(out, receipt.op_id);
    out += ',';
    write_name(out, "status");
    json::write_string(out, receipt.status);
    out += ',';
    write_name(out, "revision");
    out += std::to_string(receipt.revision);
    out += ',';
    write_name(out, "applied");
    write_texts(out, receipt.applied);
    out += ',';
    write_name(out, "conflicts");
    write_texts(out, receipt.conflicts);
    out += ',';
    write_name(out, "field_bases");
    out += '{';
    bool first = true;
    // The map iterates in name order, so equal receipts give identical text.
    for (const auto& [name, base] : receipt.field_bases) {
        if (!first) {
            out += ',';
        }
        first = false;
        write_name(out, name);
        out += std::to_string(base);
    }
    // Closes field_bases and then the receipt itself.
    out += "}}";
    return out;
}

} // namespace quenza::sync
