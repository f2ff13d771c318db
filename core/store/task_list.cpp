// The cached task list: tasks behind pointers, ordered by the pointers, found by id.

#include "core/store/task_list.h"

#include <algorithm>

namespace quenza::store {

TaskList::TaskList(std::vector<Task> tasks) {
    m_slots.reserve(tasks.size());
    for (auto& task : tasks) {
        m_slots.push_back(std::make_unique<Task>(std::move(task)));
    }
    rebuild_index();
}

// The index can't be copied along with the tasks: its pointers would still lead into `other`. Each
// task is cloned and the index built afresh.
TaskList::TaskList(const TaskList& other) {
    m_slots.reserve(other.m_slots.size());
    for (auto& slot : other.m_slots) {
        m_slots.push_back(std::make_unique<Task>(*slot));
    }
    rebuild_index();
}

TaskList& TaskList::operator=(const TaskList& other) {
    // The copy is completed in a temporary and then moved in, so a copy that throws leaves this
    // list as it was.
    if (this != &other) {
        *this = TaskList(other);
    }
    return *this;
}

TaskList::operator std::vector<Task>() const {
    return std::vector<Task>(begin(), end());
}

bool TaskList::operator==(const TaskList& other) const {
    return std::ranges::equal(*this, other);
}

bool operator==(const TaskList& list, const std::vector<Task>& tasks) {
    return std::ranges::equal(list, tasks);
}

Task* TaskList::find(std::int64_t id) {
    // The id is compared again because an in-place edit leaves the entry under the old id.
    if (auto found = m_index.find(id); found != m_index.end() && found->second->id == id) {
        return found->second;
    }
    auto scanned = std::ranges::find(m_slots, id, [](const std::unique_ptr<Task>& slot) { return slot->id; });
    return scanned == m_slots.end() ? nullptr : scanned->get();
}

Task* TaskList::find_indexed(std::int64_t id) {
    auto found = m_index.find(id);
    return found != m_index.end() && found->second->id == id ? found->second : nullptr;
}

const Task* TaskList::find_indexed(std::int64_t id) const {
    // Casting const away is sound here, as the lookup modifies nothing.
    return const_cast<TaskList*>(this)->find_indexed(id);
}

const Task* TaskList::find(std::int64_t id) const {
    return const_cast<TaskList*>(this)->find(id);
}

TaskList::const_iterator TaskList::position(const Task& task) const {
    // Matches by address, not value: a copy of a task gives end().
    return const_iterator(
        std::ranges::find(m_slots, &task, [](const std::unique_ptr<Task>& slot) { return slot.get(); }));
}

TaskList::Slots::iterator TaskList::slot(const_iterator at) {
    return m_slots.begin() + (at.slot() - m_slots.cbegin());
}

TaskList::iterator TaskList::insert(const_iterator at, Task task) {
    auto owned = std::make_unique<Task>(std::move(task));
    // The pointer stays good when the vector reallocates, since only the owning pointers move.
    m_index[owned->id] = owned.get();
    return iterator(m_slots.insert(slot(at), std::move(owned)));
}

void TaskList::erase(const_iterator at) {
    auto doomed = slot(at);
    // With duplicate ids the entry may belong to another task, and then it stays.
    if (auto found = m_index.find((*doomed)->id); found != m_index.end() && found->second == doomed->get()) {
        m_index.erase(found);
    }
    m_slots.erase(doomed);
}

void TaskList::move(const_iterator from, const_iterator to) {
    auto source = slot(from);
    auto target = slot(to);
    // With rows A B C D, moving 0 to 3 gives B C A D, and moving 3 to 1 gives A D B C. The index
    // needs no update, as no task changes address.
    if (target > source) {
        std::rotate(source, source + 1, target);
    } else if (target < source) {
        std::rotate(target, source, source + 1);
    }
}

void TaskList::assign_rows(std::vector<ReadRow> rows) {
    // Ownership of the kept tasks moves from the old slots to the new ones; the rest go.
    std::unordered_map<const Task*, std::unique_ptr<Task>> old;
    old.reserve(m_slots.size());
    for (auto& slot : m_slots) {
        auto* task = slot.get();
        old.emplace(task, std::move(slot));
    }
    Slots slots;
    slots.reserve(rows.size());
    for (auto& row : rows) {
        // A fresh task wins over `kept`. A kept pointer that isn't in the old list, or was already
        // taken by an earlier row, adds nothing.
        if (row.fresh) {
            slots.push_back(std::move(row.fresh));
        } else if (auto found = old.find(row.kept); found != old.end() && found->second) {
            slots.push_back(std::move(found->second));
        }
    }
    m_slots = std::move(slots);
    // Must follow the swap of slots: until then the index may point at tasks about to be freed
    // with `old`.
    rebuild_index();
}

void TaskList::rebuild_index() {
    m_index.clear();
    m_index.reserve(m_slots.size());
    for (auto& slot : m_slots) {
        // For duplicate ids the last row wins.
        m_index[slot->id] = slot.get();
    }
}

} // namespace quenza::store
