/*
 * Keeps elements in raw bytes inside the object and constructs or destroys them individually as
 * the size changes. The first m_size slots hold live elements, the rest none. Adding an element
 * checks the capacity, but access and removal are unchecked: callers keep indices below the size
 * and never pop an empty vector.
 */
#pragma once

// A vector with a fixed capacity stored inline: the item and child arrays of tree nodes and the
// cursor's stack. It never allocates; pushing past the capacity is a programming error.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace sum_tree {

template <typename T, size_t Capacity> class ArrayVec {
public:
    ArrayVec() = default;
    ArrayVec(const ArrayVec& other) { copy_from(other); }
    // Elements are moved one by one into this object's own storage, so pointers into `other` do
    // not follow them; `other` ends up empty.
    ArrayVec(ArrayVec&& other) noexcept {
        for (auto& value : other) {
            emplace_back(std::move(value));
        }
        other.clear();
    }
    ArrayVec& operator=(const ArrayVec& other) {
        // Without this check, clearing would destroy the very elements about to be copied.
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }
    ArrayVec& operator=(ArrayVec&& other) noexcept {
        if (this != &other) {
            clear();
            for (auto& value : other) {
                emplace_back(std::move(value));
            }
            other.clear();
        }
        return *this;
    }
    ~ArrayVec() { clear(); }

    static constexpr size_t capacity() { return Capacity; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == Capacity; }

    T* data() { return std::launder(reinterpret_cast<T*>(m_storage)); }
    const T* data() const { return std::launder(reinterpret_cast<const T*>(m_storage)); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }
    T* begin() { return data(); }
    T* end() { return data() + m_size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }
    std::span<const T> span() const { return { data(), m_size }; }

    template <typename... Args> T& emplace_back(Args&&... args) {
        if (m_size == Capacity) {
            base::fatal("ArrayVec overflow");
        }
        // The size grows only after construction succeeds, so a throwing constructor leaves no
        // unbuilt slot for the destructor to destroy.
        T* slot = std::construct_at(data() + m_size, std::forward<Args>(args)...);
        ++m_size;
        return *slot;
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void pop_back() { std::destroy_at(data() + --m_size); }

    // Inserts before position `index`, shifting the rest right.
    void insert(size_t index, T value) {
        // Inserting X at 1 into A B C goes through A B C X and A B X C to A X B C; an index equal
        // to the size just appends.
        emplace_back(std::move(value));
        for (size_t i = m_size - 1; i > index; --i) {
            std::swap(data()[i], data()[i - 1]);
        }
    }

    // Removes the items from `index` on.
    void truncate(size_t index) {
        while (m_size > index) {
            pop_back();
        }
    }
    void clear() { truncate(0); }

private:
    void copy_from(const ArrayVec& other) {
        // Both branches expect this vector to be empty. Elements such as NodeRef need their copy
        // constructor run to count the new reference, so only trivially copyable types are copied
        // as bytes.
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void*>(m_storage), other.m_storage, other.m_size * sizeof(T));
            m_size = other.m_size;
        } else {
            for (const auto& value : other) {
                emplace_back(value);
            }
        }
    }

    // The size comes first: reading it brings in the first items' cache line too.
    uint32_t m_size { 0 };
    // Raw bytes construct no T, so T needs no default constructor.
    alignas(T) std::byte m_storage[sizeof(T) * Capacity];
};

} // namespace sum_tree
