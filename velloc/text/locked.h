#pragma once

// A value behind its own mutex. Selection state, selected flags and caches of a document sit
// in `Shared<T>` handles so that clones of a node see and change the same value, on the parse
// task and on the UI thread alike. Each access holds the lock only for itself.

#include <atomic>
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
// own that holds the same value (or nothing), so clones share what was already built. The lock
// is made when a value is first stored: most slots of a document are never filled.
template<typename T> class CacheCell {
public:
    CacheCell() = default;
    CacheCell(const CacheCell& other) {
        if (auto value = other.get()) {
            set(std::move(value));
        }
    }
    CacheCell& operator=(const CacheCell& other) {
        if (this != &other) {
            reset_slot();
            if (auto value = other.get()) {
                set(std::move(value));
            }
        }
        return *this;
    }
    CacheCell(CacheCell&& other) noexcept : m_slot(other.m_slot.exchange(nullptr)) {}
    CacheCell& operator=(CacheCell&& other) noexcept {
        if (this != &other) {
            reset_slot();
            m_slot = other.m_slot.exchange(nullptr);
        }
        return *this;
    }
    ~CacheCell() { reset_slot(); }

    std::shared_ptr<const T> get() const {
        auto* slot = m_slot.load(std::memory_order_acquire);
        return slot ? slot->get() : nullptr;
    }
    // Caches are filled from const readers.
    void set(std::shared_ptr<const T> value) const {
        auto* slot = m_slot.load(std::memory_order_acquire);
        if (!slot) {
            auto* made = new Locked<std::shared_ptr<const T>>();
            if (m_slot.compare_exchange_strong(slot, made, std::memory_order_acq_rel)) {
                slot = made;
            } else {
                delete made;
            }
        }
        slot->set(std::move(value));
    }
    void reset() const {
        if (auto* slot = m_slot.load(std::memory_order_acquire)) {
            slot->set(nullptr);
        }
    }

private:
    void reset_slot() { delete m_slot.exchange(nullptr); }

    mutable std::atomic<Locked<std::shared_ptr<const T>>*> m_slot { nullptr };
};

} // namespace velloc
