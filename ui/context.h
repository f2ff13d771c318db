#pragma once

// Context<T>: what an entity's update gets besides the state. It reaches the app (it converts
// to App&), names the entity being updated, and ties callbacks to the entity's life: every
// subscription, observer, listener and task made here holds a weak handle and does nothing once
// the entity is gone. It is part of the app's interface: app.h includes it, after App.

#include "ui/app.h"

namespace ui {

template<typename T> class Context {
public:
    Context(App& app, detail::EntityCell* cell) : m_app(app), m_cell(cell) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    operator App&() const { return m_app; }
    App& app() const { return m_app; }

    EntityId entity_id() const { return m_cell->id; }
    Entity<T> entity() const { return Entity<T>(m_cell); }
    WeakEntity<T> weak_entity() const { return WeakEntity<T>(m_cell); }

    // Tells observers (and the windows that show this entity) that it changed.
    void notify() { m_app.notify(m_cell->id); }
    template<typename E> void emit(E event) {
        m_app.push_effect(
            App::EmitEffect { m_cell->id, std::type_index(typeid(E)), std::any(std::move(event)) });
    }

    // `callback(T&, const Entity<U>&, const E&, Context<T>&)` for each event E that `emitter` emits.
    template<typename E, typename U, typename F>
    Subscription subscribe(const Entity<U>& emitter, F callback) {
        return m_app.template subscribe<E>(
            emitter, [weak = weak_entity(), callback = std::move(callback)](
                         const Entity<U>& source, const E& event, App& app) mutable {
                (void)weak.update(app, [&](T& self, Context<T>& cx) { callback(self, source, event, cx); });
            });
    }
    // `callback(T&, const Entity<U>&, Context<T>&)` after `entity` notifies.
    template<typename U, typename F> Subscription observe(const Entity<U>& entity, F callback) {
        return m_app.observe(entity, [weak = weak_entity(), callback = std::move(callback)](
                                         const Entity<U>& source, App& app) mutable {
            return weak.update(app, [&](T& self, Context<T>& cx) { callback(self, source, cx); }).has_value();
        });
    }
    template<typename G, typename F> Subscription observe_global(F callback) {
        return m_app.template observe_global<G>(
            [weak = weak_entity(), callback = std::move(callback)](App& app) mutable {
                (void)weak.update(app, [&](T& self, Context<T>& cx) { callback(self, cx); });
            });
    }
    template<typename F> Subscription observe_window_activation(Window& window, F callback) {
        return window.observe_window_activation(
            [weak = weak_entity(), callback = std::move(callback)](Window& w, App& app) mutable {
                (void)weak.update(app, [&](T& self, Context<T>& cx) { callback(self, w, cx); });
            });
    }
    // `callback(T&, Window&, Context<T>&)` whenever the global G changes, while the window lives.
    template<typename G, typename F> Subscription observe_global_in(Window& window, F callback) {
        return m_app.template observe_global<G>([weak = weak_entity(), handle = window.handle(),
                                                 callback = std::move(callback)](App& app) mutable {
            (void)handle.update(app, [&](Window& w, App& app) {
                (void)weak.update(app, [&](T& self, Context<T>& cx) { callback(self, w, cx); });
            });
        });
    }
    template<typename F> Subscription observe_window_bounds(Window& window, F callback) {
        return window.observe_window_bounds(bind_window_callback(std::move(callback)));
    }
    template<typename F> Subscription observe_window_appearance(Window& window, F callback) {
        return window.observe_window_appearance(bind_window_callback(std::move(callback)));
    }
    template<typename F> Subscription on_focus(const FocusHandle& handle, Window& window, F callback) {
        return window.on_focus(handle, bind_window_callback(std::move(callback)));
    }
    template<typename F> Subscription on_blur(const FocusHandle& handle, Window& window, F callback) {
        return window.on_blur(handle, bind_window_callback(std::move(callback)));
    }
    template<typename F> Subscription on_focus_out(const FocusHandle& handle, Window& window, F callback) {
        return window.on_focus_out(handle, bind_window_callback(std::move(callback)));
    }

    // Wraps `f(T&, const Event&, Window&, Context<T>&)` into an element callback taking
    // (const Event&, Window&, App&) that does nothing once the entity is gone.
    template<typename F> auto listener(F f) const {
        return [weak = weak_entity(), f = std::move(f)](const auto& event, Window& window, App& app) mutable {
            (void)weak.update(app, [&](T& self, Context<T>& cx) { f(self, event, window, cx); });
        };
    }

    // Runs `f(T&, Context<T>&)` after the current update's effects.
    template<typename F> void defer(F f) {
        m_app.defer(
            [weak = weak_entity(), f = std::move(f)](App& app) mutable { (void)weak.update(app, f); });
    }
    // Foreground work bound to this entity: skipped once the entity or the task is gone.
    template<typename F> Task<void> spawn(F f) {
        return m_app.spawn(
            [weak = weak_entity(), f = std::move(f)](App& app) mutable { (void)weak.update(app, f); });
    }
    template<typename F> Task<void> spawn_after(Duration delay, F f) {
        return m_app.spawn_after(
            delay, [weak = weak_entity(), f = std::move(f)](App& app) mutable { (void)weak.update(app, f); });
    }
    // As spawn_after, with the window: `f(T&, Window&, Context<T>&)`, skipped once the window is gone.
    template<typename F> Task<void> spawn_in(Window& window, Duration delay, F f) {
        return m_app.spawn_after(
            delay, [weak = weak_entity(), handle = window.handle(), f = std::move(f)](App& app) mutable {
                (void)handle.update(app, [&](Window& w, App& app) {
                    (void)weak.update(app, [&](T& self, Context<T>& cx) { f(self, w, cx); });
                });
            });
    }
    // A coroutine `f(WeakEntity<T>, App&) -> Task<R>` on the main loop; it reaches the entity
    // through the weak handle, which fails once the entity is gone.
    template<typename F> auto spawn_async(F f) {
        return m_app.spawn_async(
            [weak = weak_entity(), f = std::move(f)](App& app) mutable { return f(weak, app); });
    }
    // `work()` on a background thread, then `then(T&, Result, Context<T>&)` on the main thread.
    template<typename F, typename Then> Task<void> background_spawn(F work, Then then) {
        return m_app.background_spawn(
            std::move(work), [weak = weak_entity(), then = std::move(then)](auto result, App& app) mutable {
                (void)weak.update(app, [&](T& self, Context<T>& cx) { then(self, std::move(result), cx); });
            });
    }

    // Shorthands for the app.
    template<typename U, typename F> Entity<U> new_entity(F&& build) {
        return m_app.template new_entity<U>(std::forward<F>(build));
    }
    template<typename G> G& global() { return m_app.template global<G>(); }
    template<typename G> G* try_global() { return m_app.template try_global<G>(); }
    void propagate() { m_app.propagate(); }
    void stop_propagation() { m_app.stop_propagation(); }
    void refresh_windows() { m_app.refresh_windows(); }
    void open_url(std::string_view url) { m_app.open_url(url); }
    FocusHandle focus_handle() { return m_app.new_focus_handle(); }
    Instant now() const { return m_app.now(); }

private:
    template<typename F> std::function<void(Window&, App&)> bind_window_callback(F callback) {
        return [weak = weak_entity(), callback = std::move(callback)](Window& w, App& app) mutable {
            (void)weak.update(app, [&](T& self, Context<T>& cx) { callback(self, w, cx); });
        };
    }

    App& m_app;
    detail::EntityCell* m_cell;
};

} // namespace ui
