#pragma once

// A value behind its own mutex. Selection state, selected flags and caches of a document sit
// in `Shared<T>` handles so that clones of a node see and change the same value, on the parse
// task and on the UI thread alike. Each access holds the lock only for itself.

#include <memory>
#include <mutex>
#include <utility>

namespace velloc {

template<typename T> class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : m_value(std::move(value)) {}

    T get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    template<typename Fn> auto with(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

template<typename T> using Shared = std::shared_ptr<Locked<T>>;

template<typename T> Shared<T> make_shared_locked(T value = {}) {
    return std::make_shared<Locked<T>>(std::move(value));
}

} // namespace velloc

namespace velloc {

// A cache slot holding a shared, immutable value. Copying the slot gives the copy a lock of its
// own that holds the same value (or nothing), so clones share what was already built.
template<typename T> class CacheCell {
public:
    CacheCell() = default;
    CacheCell(const CacheCell& other)
        : m_cell(std::make_unique<Locked<std::shared_ptr<const T>>>(other.get())) {}
    CacheCell& operator=(const CacheCell& other) {
        if (this != &other) {
            m_cell = std::make_unique<Locked<std::shared_ptr<const T>>>(other.get());
        }
        return *this;
    }
    CacheCell(CacheCell&&) = default;
    CacheCell& operator=(CacheCell&&) = default;

    std::shared_ptr<const T> get() const { return m_cell ? m_cell->get() : nullptr; }
    // Caches are filled from const readers; a moved-from cell keeps nothing.
    void set(std::shared_ptr<const T> value) const {
        if (m_cell) {
            m_cell->set(std::move(value));
        }
    }
    void reset() const { set(nullptr); }

private:
    std::unique_ptr<Locked<std::shared_ptr<const T>>> m_cell {
        std::make_unique<Locked<std::shared_ptr<const T>>>()
    };
};

} // namespace velloc
