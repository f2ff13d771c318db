#pragma once

// Entities: state objects owned by the app and reached through handles. Entity<T> is a
// strong, counted handle; WeakEntity<T> does not keep the state alive and reports "entity
// released" once it is gone. The only way to change the state is `update`, which hands it out
// together with a Context<T>; updating (or reading) an entity inside its own update aborts.
// The update and read bodies live in app.h, which every user includes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "base/error.h"

namespace ui {

class App;
template <typename T> class Context;
template <typename T> class WeakEntity;

using EntityId = uint64_t;

namespace detail {

// One entity's bookkeeping, shared by its handles. Counts are main-thread only. The cell
// outlives the state until the last handle is gone, so a handle can always ask.
struct EntityCell {
    EntityId id { 0 };
    std::type_index type { typeid(void) };
    const char* type_name { "" };
    void* value { nullptr };
    void (*destroy)(void*) { nullptr };
    size_t strong { 0 };
    size_t weak { 0 };
    bool leased { false };
    // Null once the app is gone; the app holds the cell while this is set.
    App* app { nullptr };

    void retain() { ++strong; }
    void release();
    void retain_weak() { ++weak; }
    void release_weak();
    void free_if_unused();
    bool is_alive() const { return app && value && strong > 0; }
};

} // namespace detail

class AnyEntity;

template <typename T> class Entity {
public:
    Entity(const Entity& other) : m_cell(other.m_cell) { m_cell->retain(); }
    Entity(Entity&& other) noexcept : m_cell(std::exchange(other.m_cell, nullptr)) {}
    Entity& operator=(Entity other) noexcept {
        std::swap(m_cell, other.m_cell);
        return *this;
    }
    ~Entity() {
        if (m_cell) {
            m_cell->release();
        }
    }

    EntityId entity_id() const { return m_cell->id; }
    WeakEntity<T> downgrade() const { return WeakEntity<T>(m_cell); }
    // Where the app keeps the entity's bookkeeping, which every read and update reaches first:
    // for prefetching it ahead of use, never for reading.
    const void* cell_address() const { return m_cell; }

    // Runs `f(T&, Context<T>&)` and returns its result; effects are flushed after it returns.
    template <typename F> decltype(auto) update(App& app, F&& f) const;
    const T& read(const App& app) const;

    bool operator==(const Entity& other) const { return m_cell == other.m_cell; }

private:
    friend class App;
    friend class AnyEntity;
    template <typename U> friend class WeakEntity;
    template <typename U> friend class Context;

    // Takes a new strong count on `cell`.
    explicit Entity(detail::EntityCell* cell) : m_cell(cell) { m_cell->retain(); }

    detail::EntityCell* m_cell;
};

template <typename T> class WeakEntity {
public:
    WeakEntity() = default;
    WeakEntity(const WeakEntity& other) : m_cell(other.m_cell) {
        if (m_cell) {
            m_cell->retain_weak();
        }
    }
    WeakEntity(WeakEntity&& other) noexcept : m_cell(std::exchange(other.m_cell, nullptr)) {}
    WeakEntity& operator=(WeakEntity other) noexcept {
        std::swap(m_cell, other.m_cell);
        return *this;
    }
    ~WeakEntity() {
        if (m_cell) {
            m_cell->release_weak();
        }
    }

    std::optional<Entity<T>> upgrade() const {
        if (!m_cell || !m_cell->is_alive()) {
            return std::nullopt;
        }
        return Entity<T>(m_cell);
    }
    bool is_released() const { return !m_cell || !m_cell->is_alive(); }
    EntityId entity_id() const { return m_cell ? m_cell->id : 0; }

    // As Entity::update, or the error "entity released" once the state is gone.
    template <typename F> auto update(App& app, F&& f) const;
    bool operator==(const WeakEntity& other) const { return m_cell == other.m_cell; }

private:
    friend class App;
    template <typename U> friend class Entity;
    template <typename U> friend class Context;
    explicit WeakEntity(detail::EntityCell* cell) : m_cell(cell) {
        if (m_cell) {
            m_cell->retain_weak();
        }
    }

    detail::EntityCell* m_cell { nullptr };
};

// A strong handle of any entity type, for registries keyed by entity (window roots, views).
class AnyEntity {
public:
    template <typename T> AnyEntity(const Entity<T>& entity) : m_cell(entity.m_cell) { m_cell->retain(); }
    AnyEntity(const AnyEntity& other) : m_cell(other.m_cell) { m_cell->retain(); }
    AnyEntity& operator=(AnyEntity other) noexcept {
        std::swap(m_cell, other.m_cell);
        return *this;
    }
    ~AnyEntity() {
        if (m_cell) {
            m_cell->release();
        }
    }

    EntityId entity_id() const { return m_cell->id; }
    std::type_index type() const { return m_cell->type; }
    template <typename T> std::optional<Entity<T>> downcast() const {
        if (m_cell->type != std::type_index(typeid(T))) {
            return std::nullopt;
        }
        return Entity<T>(m_cell);
    }

private:
    detail::EntityCell* m_cell;
};

} // namespace ui
