#pragma once

// Context<T>: what an entity's update gets besides the state. It reaches the app (it converts
// to App&), names the entity being updated, and ties callbacks to the entity's life: every
// subscription, observer, listener and task made here holds a weak handle and does nothing once
// the entity is gone. This header also holds the template bodies of app.h and entity.h.

#include "base/scope_exit.h"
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

// --- Entity handles ---

template<typename T> template<typename F> decltype(auto) Entity<T>::update(App& app, F&& f) const {
    return app.update_entity(*this, std::forward<F>(f));
}

template<typename T> const T& Entity<T>::read(const App& app) const {
    return app.read_entity(*this);
}

template<typename T> template<typename F> auto WeakEntity<T>::update(App& app, F&& f) const {
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto entity = upgrade();
    if (!entity) {
        return base::Result<Out>(base::fail("entity released"));
    }
    if constexpr (std::is_void_v<R>) {
        entity->update(app, std::forward<F>(f));
        return base::Result<Out>(std::monostate {});
    } else {
        return base::Result<Out>(entity->update(app, std::forward<F>(f)));
    }
}

template<typename F> auto WindowHandle::update(App& app, F&& f) const {
    using R = std::invoke_result_t<F&, Window&, App&>;
    using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    if (app.is_quitting()) {
        return base::Result<Out>(base::fail("app is quitting"));
    }
    Window* window = app.window(*this);
    if (!window) {
        return base::Result<Out>(base::fail("window not found"));
    }
    return app.update([&]() -> base::Result<Out> {
        if constexpr (std::is_void_v<R>) {
            f(*window, app);
            return std::monostate {};
        } else {
            return f(*window, app);
        }
    });
}

// --- App templates ---

template<typename F> decltype(auto) App::update(F&& f) {
    begin_update();
    base::ScopeExit end([this] { end_update(); });
    return f();
}

template<typename T, typename F> Entity<T> App::new_entity(F&& build) {
    assert_main_thread();
    auto* cell = new detail::EntityCell;
    cell->id = m_next_entity_id++;
    cell->type = std::type_index(typeid(T));
    cell->type_name = typeid(T).name();
    cell->app = this;
    cell->destroy = [](void* value) { delete static_cast<T*>(value); };
    m_entities.emplace(cell->id, cell);
    Entity<T> entity(cell);
    update([&] {
        // The state does not exist yet while it is built: reading it now would abort.
        cell->leased = true;
        Context<T> cx(*this, cell);
        T* value;
        if constexpr (std::is_invocable_v<F&, Context<T>&>) {
            value = new T(build(cx));
        } else {
            value = new T(build());
        }
        cell->value = value;
        cell->leased = false;
    });
    return entity;
}

template<typename T, typename F> Entity<T> App::new_entity_in(Window& window, F&& build) {
    return new_entity<T>([&](Context<T>& cx) { return build(window, cx); });
}

template<typename F> void Window::defer(F f) {
    m_app.defer([handle = handle(), f = std::move(f)](App& app) mutable { (void)handle.update(app, f); });
}

template<typename T, typename F> decltype(auto) App::update_entity(const Entity<T>& entity, F&& f) {
    detail::EntityCell* cell = check_available(entity.m_cell);
    cell->leased = true;
    begin_update();
    base::ScopeExit release([this, cell] {
        cell->leased = false;
        end_update();
    });
    Context<T> cx(*this, cell);
    return f(*static_cast<T*>(cell->value), cx);
}

template<typename T> const T& App::read_entity(const Entity<T>& entity) const {
    return *static_cast<const T*>(check_available(entity.m_cell)->value);
}

template<typename E, typename T, typename F>
Subscription App::subscribe(const Entity<T>& emitter, F&& callback) {
    WeakEntity<T> weak = emitter.downgrade();
    return m_event_subscribers.insert(emitter.entity_id(),
                                      [weak, callback = std::forward<F>(callback)](
                                          std::type_index type, const std::any& event, App& app) mutable {
                                          if (type != std::type_index(typeid(E))) {
                                              return true;
                                          }
                                          auto source = weak.upgrade();
                                          if (!source) {
                                              return false;
                                          }
                                          callback(*source, std::any_cast<const E&>(event), app);
                                          return true;
                                      });
}

template<typename T, typename F> Subscription App::observe(const Entity<T>& entity, F&& callback) {
    WeakEntity<T> weak = entity.downgrade();
    return m_observers.insert(
        entity.entity_id(), [weak, callback = std::forward<F>(callback)](App& app) mutable {
            auto source = weak.upgrade();
            if (!source) {
                return false;
            }
            if constexpr (std::is_same_v<std::invoke_result_t<F&, const Entity<T>&, App&>, bool>) {
                return callback(*source, app);
            } else {
                callback(*source, app);
                return true;
            }
        });
}

template<typename T, typename F> Subscription App::observe_release(const Entity<T>& entity, F&& callback) {
    return m_release_observers.insert(entity.entity_id(),
                                      [callback = std::forward<F>(callback)](void* value, App& app) mutable {
                                          callback(*static_cast<T*>(value), app);
                                      });
}

template<typename G> void App::set_global(G value) {
    auto type = std::type_index(typeid(G));
    if (m_leased_globals.contains(type)) {
        base::fatal(fmt::format("cannot replace global {} while it is being updated", typeid(G).name()));
    }
    m_globals[type] = std::make_unique<TypedGlobal<G>>(std::move(value));
    update([&] { push_effect(GlobalChangedEffect { type }); });
}

template<typename G> bool App::has_global() const {
    return m_globals.contains(std::type_index(typeid(G)));
}

template<typename G> G* App::try_global() {
    auto it = m_globals.find(std::type_index(typeid(G)));
    if (it == m_globals.end()) {
        return nullptr;
    }
    return &static_cast<TypedGlobal<G>&>(*it->second).value;
}

template<typename G> G& App::global() {
    G* value = try_global<G>();
    if (!value) {
        base::fatal(fmt::format("no global of type {} is set", typeid(G).name()));
    }
    return *value;
}

template<typename G> G& App::default_global() {
    if (!has_global<G>()) {
        m_globals[std::type_index(typeid(G))] = std::make_unique<TypedGlobal<G>>(G {});
    }
    return global<G>();
}

template<typename G, typename F> decltype(auto) App::update_global(F&& f) {
    auto type = std::type_index(typeid(G));
    G& value = global<G>();
    if (!m_leased_globals.insert(type).second) {
        base::fatal(fmt::format("global {} is already being updated", typeid(G).name()));
    }
    begin_update();
    base::ScopeExit release([this, type] {
        m_leased_globals.erase(type);
        push_effect(GlobalChangedEffect { type });
        end_update();
    });
    return f(value, *this);
}

template<typename G> void App::remove_global() {
    m_globals.erase(std::type_index(typeid(G)));
}

template<typename G> Subscription App::observe_global(std::function<void(App&)> callback) {
    return m_global_observers.insert(std::type_index(typeid(G)), std::move(callback));
}

template<typename A, typename F> void App::on_action(F handler) {
    m_action_handlers[std::type_index(typeid(A))].push_back(
        [handler = std::move(handler)](const Action& action, App& app) mutable {
            handler(static_cast<const A&>(action), app);
        });
}

template<typename F> auto App::spawn(F&& f) -> Task<std::invoke_result_t<F&, App&>> {
    using R = std::invoke_result_t<F&, App&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    m_dispatcher.dispatch_on_main(guarded([state, f = std::forward<F>(f)](App& app) mutable {
        if (state->cancelled) {
            return;
        }
        app.update([&] {
            if constexpr (std::is_void_v<R>) {
                f(app);
                state->complete();
            } else {
                state->complete(f(app));
            }
        });
    }));
    return Task<R>(std::move(state));
}

template<typename F> auto App::spawn_async(F f) -> std::invoke_result_t<F&, App&> {
    using TaskType = std::invoke_result_t<F&, App&>;
    auto* callable = new F(std::move(f));
    TaskType task = (*callable)(*this);
    auto& state = task.state();
    state.holder =
        std::unique_ptr<void, void (*)(void*)>(callable, [](void* p) { delete static_cast<F*>(p); });
    detail::start_task(state, this, m_alive);
    return task;
}

template<typename F> Task<void> App::spawn_after(Duration delay, F&& f) {
    auto state = std::make_shared<detail::TaskState<void>>();
    m_dispatcher.dispatch_after(delay, guarded([state, f = std::forward<F>(f)](App& app) mutable {
                                    if (state->cancelled) {
                                        return;
                                    }
                                    app.update([&] {
                                        f(app);
                                        state->complete();
                                    });
                                }));
    return Task<void>(std::move(state));
}

template<typename F> auto App::background_spawn(F&& work) -> Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    std::weak_ptr<char> alive = m_alive;
    PlatformDispatcher* dispatcher = &m_dispatcher;
    App* app = this;
    m_dispatcher.dispatch_background([state, alive, dispatcher, app, work = std::forward<F>(work)]() mutable {
        if (state->cancelled) {
            return;
        }
        if constexpr (std::is_void_v<R>) {
            work();
            dispatcher->dispatch_on_main([state, alive, app] {
                if (!alive.expired() && !state->cancelled) {
                    app->update([&] { state->complete(); });
                }
            });
        } else {
            auto result = std::make_shared<R>(work());
            dispatcher->dispatch_on_main([state, alive, app, result] {
                if (!alive.expired() && !state->cancelled) {
                    app->update([&] { state->complete(std::move(*result)); });
                }
            });
        }
    });
    return Task<R>(std::move(state));
}

template<typename F, typename Then> Task<void> App::background_spawn(F&& work, Then&& then) {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<void>>();
    std::weak_ptr<char> alive = m_alive;
    PlatformDispatcher* dispatcher = &m_dispatcher;
    App* app = this;
    m_dispatcher.dispatch_background([state, alive, dispatcher, app, work = std::forward<F>(work),
                                      then = std::forward<Then>(then)]() mutable {
        if (state->cancelled) {
            return;
        }
        auto result = std::make_shared<R>(work());
        dispatcher->dispatch_on_main([state, alive, app, result, then = std::move(then)]() mutable {
            if (!alive.expired() && !state->cancelled) {
                app->update([&] {
                    then(std::move(*result), *app);
                    state->complete();
                });
            }
        });
    });
    return Task<void>(std::move(state));
}

} // namespace ui
