#pragma once

// The journal triggers on the captured tables (tasks, projects, inbox_content): after each
// insert, update or delete, while capture is on, they write one row into sync_journal with
// the row's JSON images. Private to the sync module; `install` creates them.

#include <span>
#include <string>
#include <string_view>

namespace quenza::sync {

struct CapturedTable {
    std::string_view table;
    std::string_view kind;
    // The columns of the JSON image, in image order.
    std::span<const std::string_view> columns;
    // Project changes may move subprojects along, so their journal rows say so.
    bool cascade_subprojects { false };
};

enum class TriggerOperation {
    Insert,
    Update,
    Delete,
};

// tasks, projects and inbox_content, in the order `install` visits them.
std::span<const CapturedTable> captured_tables();

inline constexpr TriggerOperation trigger_operations[] = { TriggerOperation::Insert, TriggerOperation::Update,
                                                           TriggerOperation::Delete };

// "journal_{table}_{INSERT|UPDATE|DELETE}"
std::string trigger_name(const CapturedTable& table, TriggerOperation operation);
// The full "CREATE TRIGGER IF NOT EXISTS ..." statement.
std::string trigger_sql(const CapturedTable& table, TriggerOperation operation);

} // namespace quenza::sync
