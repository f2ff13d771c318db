#pragma once

// The records exchanged with the sync service at protocol version 2. Each is written in one
// exact compact form (member order, escaping) and read strictly: repeated or unknown members,
// wrong types and missing members are refused with the reader's message and position. A
// record may also arrive as an array of its member values in declared order.
//
// Field maps travel here as compact JSON object text, so this header stays light; the
// replica's own code parses them where it needs their values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quenza::sync {

inline constexpr uint32_t protocol_version = 2;

struct Operation {
    std::string op_id;
    std::string entity_type;
    std::string id;
    std::string action;
    int64_t base_revision { 0 };
    // Compact JSON object text.
    std::optional<std::string> fields;
    std::optional<std::string> depends_on;
    bool cascade_subprojects { false };

    bool operator==(const Operation&) const = default;
};

struct Push {
    uint32_t version { protocol_version };
    std::string device_id;
    std::vector<Operation> operations;
};

struct Receipt {
    std::string op_id;
    std::string status;
    int64_t revision { 0 };
    std::vector<std::string> applied;
    std::vector<std::string> conflicts;
    // Ordered by name, as written.
    std::map<std::string, int64_t> field_bases;

    bool operator==(const Receipt&) const = default;
};

struct PushResult {
    uint32_t version { 0 };
    std::vector<Receipt> results;
    int64_t cursor { 0 };
};

struct Snapshot {
    int64_t sequence { 0 };
    std::string entity_type;
    std::string id;
    int64_t revision { 0 };
    bool purged { false };
    // Compact JSON object text.
    std::string fields { "{}" };

    bool operator==(const Snapshot&) const = default;
};

struct Pull {
    uint32_t version { 0 };
    std::vector<Snapshot> changes;
    int64_t next_cursor { 0 };
    int64_t until { 0 };
    bool has_more { false };
};

std::string write_operation(const Operation& operation);
std::string write_push(const Push& push);
std::string write_receipt(const Receipt& receipt);

base::Result<Operation> read_operation(std::string_view text);
base::Result<PushResult> read_push_result(std::string_view text);
base::Result<Pull> read_pull(std::string_view text);

} // namespace quenza::sync

namespace quenza::replica {

// Checks one pulled snapshot on its own, before anything of its page is stored.
base::Result<void> validate_snapshot(const sync::Snapshot& snapshot);

// The canonical lower-case hyphenated form of a UUID written hyphenated, as 32 digits, in
// braces or as a URN; digits in either case.
std::optional<std::string> read_uuid(std::string_view text);

} // namespace quenza::replica
