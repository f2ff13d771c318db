#pragma once

// The store's cached tasks in read order. Each task lives in its own allocation and the list
// orders pointers to them, so moving a row to its new place (a completion sends it past every
// open task) shifts pointers rather than whole tasks, and lookups by id go through an index.
// Reads like a vector of tasks: random-access iterators, indexing, comparison and a copy out.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/store/records.h"

namespace quenza::store {

class TaskList {
    using Slots = std::vector<std::unique_ptr<Task>>;

public:
    template<bool Const> class Iterator {
        using Slot = std::conditional_t<Const, Slots::const_iterator, Slots::iterator>;

    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Task;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const Task*, Task*>;
        using reference = std::conditional_t<Const, const Task&, Task&>;

        Iterator() = default;
        explicit Iterator(Slot slot) : m_slot(slot) {}
        // A mutable iterator reads as a const one.
        operator Iterator<true>() const requires(!Const) { return Iterator<true>(m_slot); }

        reference operator*() const { return **m_slot; }
        pointer operator->() const { return m_slot->get(); }
        reference operator[](difference_type n) const { return *m_slot[n]; }
        Iterator& operator++() {
            ++m_slot;
            return *this;
        }
        Iterator operator++(int) { return Iterator(m_slot++); }
        Iterator& operator--() {
            --m_slot;
            return *this;
        }
        Iterator operator--(int) { return Iterator(m_slot--); }
        Iterator& operator+=(difference_type n) {
            m_slot += n;
            return *this;
        }
        Iterator& operator-=(difference_type n) {
            m_slot -= n;
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.m_slot - b.m_slot; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_slot == b.m_slot; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_slot <=> b.m_slot; }

        Slot slot() const { return m_slot; }

    private:
        Slot m_slot {};
    };

    using value_type = Task;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Task&;
    using const_reference = const Task&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    TaskList() = default;
    TaskList(std::vector<Task> tasks);
    TaskList(const TaskList& other);
    TaskList& operator=(const TaskList& other);
    TaskList(TaskList&&) noexcept = default;
    TaskList& operator=(TaskList&&) noexcept = default;

    // A plain copy, for snapshots.
    operator std::vector<Task>() const;

    iterator begin() { return iterator(m_slots.begin()); }
    iterator end() { return iterator(m_slots.end()); }
    const_iterator begin() const { return const_iterator(m_slots.begin()); }
    const_iterator end() const { return const_iterator(m_slots.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    std::size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    Task& operator[](std::size_t index) { return *m_slots[index]; }
    const Task& operator[](std::size_t index) const { return *m_slots[index]; }
    Task& at(std::size_t index) { return *m_slots.at(index); }
    const Task& at(std::size_t index) const { return *m_slots.at(index); }
    Task& front() { return *m_slots.front(); }
    const Task& front() const { return *m_slots.front(); }
    Task& back() { return *m_slots.back(); }
    const Task& back() const { return *m_slots.back(); }

    bool operator==(const TaskList& other) const;
    friend bool operator==(const TaskList& list, const std::vector<Task>& tasks);

    // The task with this id, through the index; a task whose id was edited in place is still
    // found, by a scan.
    Task* find(std::int64_t id);
    const Task* find(std::int64_t id) const;
    // The task with this id through the index alone: for a list changed only through whole rows
    // and the moves below, as the store's cache is, where a missing id must not cost a scan.
    Task* find_indexed(std::int64_t id);
    const Task* find_indexed(std::int64_t id) const;

    // A row of a whole re-read: a task of this list that read back unchanged, or a fresh one.
    struct ReadRow {
        const Task* kept { nullptr };
        std::unique_ptr<Task> fresh;
    };
    // Becomes the re-read list, in its order; the tasks no row kept are dropped. Unchanged rows
    // keep their allocation, so a re-read after a small sync costs no copy of every task.
    void assign_rows(std::vector<ReadRow> rows);
    // Where `task` (an element of this list) stands.
    const_iterator position(const Task& task) const;

    iterator insert(const_iterator at, Task task);
    void erase(const_iterator at);
    // Moves the row at `from` to stand just before `to`, the rows between shifting by one.
    void move(const_iterator from, const_iterator to);
    // Drops the tasks with these ids.
    template<typename Predicate> void erase_if(Predicate&& drop) {
        std::erase_if(m_slots, [&](const std::unique_ptr<Task>& slot) {
            if (!drop(*slot)) {
                return false;
            }
            m_index.erase(slot->id);
            return true;
        });
    }
    // Appends `tasks` (in read order) and merges them into the list with `before`.
    template<typename Before> void merge(std::vector<Task> tasks, Before&& before) {
        auto middle = static_cast<std::ptrdiff_t>(m_slots.size());
        for (auto& task : tasks) {
            auto slot = std::make_unique<Task>(std::move(task));
            m_index[slot->id] = slot.get();
            m_slots.push_back(std::move(slot));
        }
        std::inplace_merge(
            m_slots.begin(), m_slots.begin() + middle, m_slots.end(),
            [&](const std::unique_ptr<Task>& a, const std::unique_ptr<Task>& b) { return before(*a, *b); });
    }

private:
    Slots::iterator slot(const_iterator at);
    void rebuild_index();

    Slots m_slots;
    std::unordered_map<std::int64_t, Task*> m_index;
};

} // namespace quenza::store
