// Field-by-field and group-by-group merging of a step into the current row.

#include "core/store/merge.h"

#include <array>

namespace quenza::store {

namespace {

// Builds the row to write from three versions of a record: the current row and the source and
// target sides of a step. Tables list each mergeable field with its group, a comparison and a copy
// function, and one template walks them for tasks and projects alike. A new edit decides field by
// field, while history decides by group, so that related values such as a project and its ranks
// move together or not at all.
template<typename Record> struct Field {
    int group;
    bool (*equal)(const Record&, const Record&);
    void (*take)(Record&, const Record&);
};

// The lambdas capture nothing, so they convert to plain function pointers and the tables can be
// constexpr.
#define QUENZA_FIELD(Record, group, name)                                                                    \
    Field<Record> {                                                                                          \
        group, [](const Record& a, const Record& b) { return a.name == b.name; },                            \
            [](Record& into, const Record& from) { into.name = from.name; }                                  \
    }

// Task groups: title, notes, flag, ping, placement, completion, trash.
constexpr std::array task_fields {
    QUENZA_FIELD(Task, 0, title),
    QUENZA_FIELD(Task, 1, notes),
    QUENZA_FIELD(Task, 2, flagged),
    QUENZA_FIELD(Task, 3, pinged),
    QUENZA_FIELD(Task, 3, ping_at),
    QUENZA_FIELD(Task, 4, project_id),
    QUENZA_FIELD(Task, 4, list),
    QUENZA_FIELD(Task, 4, started),
    QUENZA_FIELD(Task, 4, all_rank),
    QUENZA_FIELD(Task, 4, project_rank),
    QUENZA_FIELD(Task, 5, completed),
    QUENZA_FIELD(Task, 5, completed_at),
    QUENZA_FIELD(Task, 6, deleted),
    QUENZA_FIELD(Task, 6, deleted_at),
    QUENZA_FIELD(Task, 6, deleted_with_project),
};
// Must be the highest group number plus one; history would never write a field in a group beyond
// it.
constexpr int task_groups = 7;

// Project groups: title, notes, placement, trash.
constexpr std::array project_fields {
    QUENZA_FIELD(Project, 0, title),    QUENZA_FIELD(Project, 1, notes),
    QUENZA_FIELD(Project, 2, position), QUENZA_FIELD(Project, 2, parent_id),
    QUENZA_FIELD(Project, 3, deleted),  QUENZA_FIELD(Project, 3, deleted_at),
};
constexpr int project_groups = 4;

#undef QUENZA_FIELD

template<typename Record, std::size_t N>
Record merge(const Record& current, const Record& source, const Record& target, bool from_history,
             const std::array<Field<Record>, N>& fields, int groups) {
    // Fields missing from the tables, such as sid, keep the current row's value.
    Record row = current;
    if (!from_history) {
        for (auto& field : fields) {
            if (!field.equal(source, target)) {
                field.take(row, target);
            }
        }
    } else {
        for (int group = 0; group < groups; ++group) {
            bool changes = false;
            bool untouched = true;
            for (auto& field : fields) {
                if (field.group == group) {
                    changes = changes || !field.equal(source, target);
                    untouched = untouched && field.equal(current, source);
                }
            }
            // Say a step changed all_rank from 3 to 5 and sync has since changed project_id. Group
            // 4 no longer matches the source, so the whole group is left alone and all_rank is not
            // set to 5.
            if (!changes || !untouched) {
                continue;
            }
            for (auto& field : fields) {
                if (field.group == group && !field.equal(source, target)) {
                    field.take(row, target);
                }
            }
        }
    }
    row.id = target.id;
    return row;
}

} // namespace

Task merge_task(const Task& current, const Task& source, const Task& target, bool from_history) {
    return merge(current, source, target, from_history, task_fields, task_groups);
}

Project merge_project(const Project& current, const Project& source, const Project& target,
                      bool from_history) {
    return merge(current, source, target, from_history, project_fields, project_groups);
}

} // namespace quenza::store
