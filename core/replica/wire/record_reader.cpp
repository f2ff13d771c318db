/*
 * Turns JSON text into sync records, or into an error that says what was found, what was expected
 * and where. Each entry point parses the whole text first, so a syntax fault is reported before a
 * fault in a member. members_of then matches the node against a table of declared members and
 * calls back with an index, and the record's switch reads that slot with a typed helper. A table's
 * order, the case numbers of its switch and the record's array form must agree. The first failure
 * ends the read, and no partial record is returned.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/replica/wire/json_reader.h"
#include "core/replica/wire/json_writer.h"
#include "core/replica/wire/records.h"

namespace quenza::sync {

namespace {

using json::Node;

// One row of a record's table. A member is required unless marked optional, and its row number is
// the index that members_of passes to the callback.
struct Member {
    std::string_view name;
    bool optional { false };
};

// Reordering these rows changes both the switch in operation_from and the accepted array form. The
// names also appear in the "expected one of" message, in this order.
constexpr Member operation_members[] = { { "op_id" },
                                         { "entity_type" },
                                         { "id" },
                                         { "action" },
                                         { "base_revision" },
                                         { "fields", true },
                                         { "depends_on", true },
                                         { "cascade_subprojects", true } };
constexpr Member receipt_members[] = { { "op_id" },   { "status" },    { "revision" },
                                       { "applied" }, { "conflicts" }, { "field_bases" } };
constexpr Member push_result_members[] = { { "version" }, { "results" }, { "cursor" } };
constexpr Member snapshot_members[] = { { "sequence" }, { "entity_type" }, { "id" },
                                        { "revision" }, { "purged" },      { "fields" } };
constexpr Member pull_members[] = {
    { "version" }, { "changes" }, { "next_cursor" }, { "until" }, { "has_more" }
};

// Returns the bare error so that readers of different result types can return it directly. The
// position is the end of the offending value: a 5 where text belongs gives "invalid type: integer
// `5`, expected a string" followed by the line and column just past the 5.
std::unexpected<base::Error> invalid_type(const Node& node, std::string_view expected) {
    return base::fail("invalid type: {}, expected {}{}", json::describe(node), expected, json::at(node.end));
}

// Reads one declared member (by index) into the record being built.
using ReadMember = std::function<base::Result<void>(size_t, const Node&)>;

// Reads the declared members of a record with `read`, each as it is met, so that a member of the
// wrong type fails before anything that follows it; absent and null optional members are not
// read. `strict` records refuse unknown members; the others skip them.
base::Result<void> members_of(const Node& node, std::string_view record, std::span<const Member> declared,
                              bool strict, const ReadMember& read) {
    // A null optional member counts as absent, so the record keeps its default. A null in a
    // required slot still goes to the typed reader, which refuses it as a wrong type.
    auto read_slot = [&](size_t index, const Node& value) -> base::Result<void> {
        if (declared[index].optional && value.kind == Node::Kind::Null) {
            return {};
        }
        return read(index, value);
    };
    if (node.kind == Node::Kind::Array) {
        // The common slots are read before the lengths are compared, so a wrong type in an early
        // element is reported ahead of a wrong count. The smaller size keeps both indexes in
        // range.
        for (size_t i = 0; i < std::min(node.items.size(), declared.size()); ++i) {
            TRY(read_slot(i, node.items[i]));
        }
        // Optional members do not shorten the array form: an Operation needs all 8 elements, with
        // null in the places it leaves out. With 5 elements the first five are read, then the
        // length is refused.
        if (node.items.size() < declared.size()) {
            return base::fail("invalid length {}, expected struct {} with {} elements{}", node.items.size(),
                              record, declared.size(), json::at(node.end));
        }
        if (node.items.size() > declared.size()) {
            return base::fail("invalid length {}, expected fewer elements in array{}", node.items.size(),
                              json::at(node.end));
        }
    } else if (node.kind == Node::Kind::Object) {
        // Marks the declared members met so far, by table index. It serves both the duplicate
        // check in the loop and the search for missing members after it.
        std::vector<bool> seen(declared.size(), false);
        for (size_t m = 0; m < node.members.size(); ++m) {
            const auto& [name, value] = node.members[m];
            // The table size, one past the last row, stands for "not found".
            size_t index = declared.size();
            for (size_t i = 0; i < declared.size(); ++i) {
                if (declared[i].name == name) {
                    index = i;
                    break;
                }
            }
            if (index == declared.size()) {
                if (!strict) {
                    // An unknown member is passed over before the duplicate check, so a record
                    // that is not strict accepts it even when repeated.
                    continue;
                }
                std::string expected;
                for (const auto& member : declared) {
                    expected += expected.empty() ? "one of " : ", ";
                    expected += fmt::format("`{}`", member.name);
                }
                // key_ends runs parallel to members, so the same m gives the position of the
                // offending name and not of its value.
                return base::fail("unknown field `{}`, expected {}{}", name, expected,
                                  json::at(node.key_ends[m]));
            }
            if (seen[index]) {
                return base::fail("duplicate field `{}`{}", name, json::at(node.key_ends[m]));
            }
            // Set before the value is read and even when that value is null, so `"fields":null`
            // followed by a second `fields` is still a duplicate.
            seen[index] = true;
            TRY(read_slot(index, value));
        }
        // Runs only once every member present has been read, so a bad value is reported before a
        // missing one. If several are missing, the first in table order is named, at the end of
        // the object.
        for (size_t i = 0; i < declared.size(); ++i) {
            if (!seen[i] && !declared[i].optional) {
                return base::fail("missing field `{}`{}", declared[i].name, json::at(node.end));
            }
        }
    } else {
        return invalid_type(node, fmt::format("struct {}", record));
    }
    return {};
}

base::Result<std::string> read_text(const Node& node) {
    if (node.kind != Node::Kind::String) {
        return invalid_type(node, "a string");
    }
    return node.text;
}

base::Result<bool> read_bool(const Node& node) {
    if (node.kind != Node::Kind::Bool) {
        return invalid_type(node, "a boolean");
    }
    return node.boolean;
}

// A whole number in [min, max]; `expected` names the type in messages.
base::Result<int64_t> read_whole(const Node& node, int64_t min, int64_t max, std::string_view expected) {
    // Fractions and exponents are refused by their spelling, so 5.0 and 5e0 fail although their
    // value is whole.
    if (!node.is_whole_number()) {
        return invalid_type(node, expected);
    }
    // strtoll and strtoull set errno on overflow but never clear it on success, so an old ERANGE
    // would make a good number fail.
    errno = 0;
    if (node.text.starts_with('-')) {
        long long value = std::strtoll(node.text.c_str(), nullptr, 10);
        // Too large for 64 bits is a wrong type, while a number that fits 64 bits but not the
        // range is an invalid value. For i64, 9223372036854775808 still fits strtoull and is an
        // invalid value; 18446744073709551616 overflows and is an invalid type.
        if (errno == ERANGE) {
            return invalid_type(node, expected);
        }
        if (value < min || value > max) {
            return base::fail("invalid value: integer `{}`, expected {}{}", node.text, expected,
                              json::at(node.end));
        }
        return value;
    }
    unsigned long long value = std::strtoull(node.text.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        return invalid_type(node, expected);
    }
    // Compared as unsigned so that values above the signed maximum do not wrap to negative. min is
    // not tested on this path, which is enough only while callers pass a min of zero or below, as
    // both do.
    if (value > static_cast<unsigned long long>(max)) {
        return base::fail("invalid value: integer `{}`, expected {}{}", node.text, expected,
                          json::at(node.end));
    }
    return static_cast<int64_t>(value);
}

base::Result<int64_t> read_i64(const Node& node) {
    return read_whole(node, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), "i64");
}

// The range check makes the narrowing cast lossless: 4294967295 passes, while 4294967296 and -1
// are refused. The number is not compared with protocol_version here.
base::Result<uint32_t> read_version(const Node& node) {
    return static_cast<uint32_t>(TRY(read_whole(node, 0, std::numeric_limits<uint32_t>::max(), "u32")));
}

// An empty array gives an empty list. The first element that is not a string fails the whole list,
// with the position of that element.
base::Result<std::vector<std::string>> read_texts(const Node& node) {
    if (node.kind != Node::Kind::Array) {
        return invalid_type(node, "a sequence");
    }
    std::vector<std::string> texts;
    for (const auto& item : node.items) {
        texts.push_back(TRY(read_text(item)));
    }
    return texts;
}

// Keeps the map as text, rebuilt from the parsed node and not copied from the source, so
// whitespace is gone and a repeated name keeps its last value: `{"a": 1, "a": 2}` becomes
// `{"a":2}`.
base::Result<std::string> read_field_map(const Node& node) {
    if (node.kind != Node::Kind::Object) {
        return invalid_type(node, "a map");
    }
    return json::compact(json::to_json(node));
}

// Names here are data, not declared members, so any name is accepted and a repeated one
// overwrites: `{"x":3,"x":7}` gives 7. Every value must still be a valid i64, including one that
// is overwritten later.
base::Result<std::map<std::string, int64_t>> read_field_bases(const Node& node) {
    if (node.kind != Node::Kind::Object) {
        return invalid_type(node, "a map");
    }
    std::map<std::string, int64_t> bases;
    for (const auto& [name, value] : node.members) {
        bases[name] = TRY(read_i64(value));
    }
    return bases;
}

// Strict, so an unknown member fails the read. The three optional members keep their defaults when
// absent or null: no fields, no depends_on and cascade_subprojects false.
base::Result<Operation> operation_from(const Node& node) {
    Operation operation;
    TRY(members_of(node, "Operation", operation_members, true,
                   [&](size_t index, const Node& value) -> base::Result<void> {
                       switch (index) {
                       case 0:
                           operation.op_id = TRY(read_text(value));
                           break;
                       case 1:
                           operation.entity_type = TRY(read_text(value));
                           break;
                       case 2:
                           operation.id = TRY(read_text(value));
                           break;
                       case 3:
                           operation.action = TRY(read_text(value));
                           break;
                       case 4:
                           operation.base_revision = TRY(read_i64(value));
                           break;
                       case 5:
                           operation.fields = TRY(read_field_map(value));
                           break;
                       case 6:
                           operation.depends_on = TRY(read_text(value));
                           break;
                       // Reached only for index 7, the last row of the table. A row added there
                       // without its own case would land here and be read as a boolean; the other
                       // switches end the same way.
                       default:
                           operation.cascade_subprojects = TRY(read_bool(value));
                           break;
                       }
                       return {};
                   }));
    return operation;
}

// Not strict, so members added to a receipt are ignored, but all six declared ones must be
// present, even when their lists or map are empty.
base::Result<Receipt> receipt_from(const Node& node) {
    Receipt receipt;
    TRY(members_of(node, "Receipt", receipt_members, false,
                   [&](size_t index, const Node& value) -> base::Result<void> {
                       switch (index) {
                       case 0:
                           receipt.op_id = TRY(read_text(value));
                           break;
                       case 1:
                           receipt.status = TRY(read_text(value));
                           break;
                       case 2:
                           receipt.revision = TRY(read_i64(value));
                           break;
                       case 3:
                           receipt.applied = TRY(read_texts(value));
                           break;
                       case 4:
                           receipt.conflicts = TRY(read_texts(value));
                           break;
                       default:
                           receipt.field_bases = TRY(read_field_bases(value));
                           break;
                       }
                       return {};
                   }));
    return receipt;
}

// Strict and without optional members, unlike a receipt: an unknown name, a missing member or a
// null is an error. The default text of fields is therefore always replaced on success.
base::Result<Snapshot> snapshot_from(const Node& node) {
    Snapshot snapshot;
    TRY(members_of(node, "Snapshot", snapshot_members, true,
                   [&](size_t index, const Node& value) -> base::Result<void> {
                       switch (index) {
                       case 0:
                           snapshot.sequence = TRY(read_i64(value));
                           break;
                       case 1:
                           snapshot.entity_type = TRY(read_text(value));
                           break;
                       case 2:
                           snapshot.id = TRY(read_text(value));
                           break;
                       case 3:
                           snapshot.revision = TRY(read_i64(value));
                           break;
                       case 4:
                           snapshot.purged = TRY(read_bool(value));
                           break;
                       default:
                           snapshot.fields = TRY(read_field_map(value));
                           break;
                       }
                       return {};
                   }));
    return snapshot;
}

// Used by the parse filters on the same tables that members_of reads, so a filter cannot drop a
// declared member.
bool is_declared(std::span<const Member> declared, std::string_view name) {
    return std::ranges::any_of(declared, [&](const Member& member) { return member.name == name; });
}

// element maps one node to a result of T. Order is kept, and one bad element fails the whole list,
// so a page or an answer is never taken in part.
template<typename T, typename Fn> base::Result<std::vector<T>> read_list(const Node& node, Fn&& element) {
    if (node.kind != Node::Kind::Array) {
        return invalid_type(node, "a sequence");
    }
    std::vector<T> list;
    list.reserve(node.items.size());
    for (const auto& item : node.items) {
        list.push_back(TRY(element(item)));
    }
    return list;
}

} // namespace

// Parses without a filter, because a strict record must see its unknown members to refuse them.
base::Result<Operation> read_operation(std::string_view text) {
    return operation_from(TRY(json::parse(text)));
}

// The answers' records skip members they do not know; those are left out while parsing, so
// a large unknown member costs no memory.
base::Result<PushResult> read_push_result(std::string_view text) {
    auto node = TRY(json::parse(text, [](int depth, std::string_view name) {
        // The outer object is depth 1, the results array 2 and each receipt object 3. Names inside
        // field_bases lie at depth 4, out of the filter's reach; they are free-form and must be
        // kept.
        return (depth == 1 && !is_declared(push_result_members, name)) ||
               (depth == 3 && !is_declared(receipt_members, name));
    }));
    PushResult result;
    TRY(members_of(node, "PushResult", push_result_members, false,
                   [&](size_t index, const Node& value) -> base::Result<void> {
                       switch (index) {
                       case 0:
                           result.version = TRY(read_version(value));
                           break;
                       case 1:
                           result.results = TRY(read_list<Receipt>(value, receipt_from));
                           break;
                       default:
                           result.cursor = TRY(read_i64(value));
                           break;
                       }
                       return {};
                   }));
    return result;
}

base::Result<Pull> read_pull(std::string_view text) {
    auto node = TRY(json::parse(text, [](int depth, std::string_view name) {
        // Only the outer object is filtered. Snapshots are strict, so dropping their unknown
        // members during the parse would let them through members_of unnoticed.
        return depth == 1 && !is_declared(pull_members, name);
    }));
    Pull pull;
    TRY(members_of(node, "Pull", pull_members, false,
                   [&](size_t index, const Node& value) -> base::Result<void> {
                       switch (index) {
                       case 0:
                           pull.version = TRY(read_version(value));
                           break;
                       case 1:
                           pull.changes = TRY(read_list<Snapshot>(value, snapshot_from));
                           break;
                       case 2:
                           pull.next_cursor = TRY(read_i64(value));
                           break;
                       case 3:
                           pull.until = TRY(read_i64(value));
                           break;
                       default:
                           pull.has_more = TRY(read_bool(value));
                           break;
                       }
                       return {};
                   }));
    return pull;
}

} // namespace quenza::sync
