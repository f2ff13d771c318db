/*
 * Runs caller code in counted, nestable updates and queues the notifications, events and global
 * changes that it causes. Entity states sit in heap cells and globals in boxes, both stored
 * without their type; the templates cast them back and mark one as leased while a callable holds
 * it for changing. Observers are kept per entity id or per type, and those for notifications and
 * events hold their entity weakly. Timed and background work returns through the dispatcher to the
 * main thread, where it checks that the app still exists and was not cancelled, then enters
 * through `update` like other code. The template bodies follow the class, since callers
 * instantiate them with their own types.
 */
#pragma once

// The application: owner of every entity, window and global, and the one place where effects
// (notifications, events, deferred calls, focus changes) are flushed. It runs on the platform's
// main loop; every method is main-thread only except `post`. Changes made inside an update are
// delivered after the outermost update returns, in the order they were made.

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/scope_exit.h"
#include "ui/action.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/keymap.h"
#include "ui/platform/platform.h"
#include "ui/subscription.h"
#include "ui/task.h"
#include "ui/window.h"

namespace ui {

// How a keystroke interceptor leaves the keystroke.
enum class Propagation { Continue, Stop };

using KeystrokeInterceptor = std::function<Propagation(const KeyDownEvent&, Window&, App&)>;

// The scheduler base is private, so only members and friends can pass the app on as a
// `TaskScheduler`, as `spawn_async` does when it starts a coroutine.
class App : private TaskScheduler {
public:
    explicit App(Platform& platform);
    ~App();
    // The app's address must stay fixed: entity cells, guarded closures and background work all
    // hold a raw pointer to it. Deleting the copy operations also suppresses the implicit moves.
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform() { return m_platform; }
    PlatformDispatcher& dispatcher() { return m_dispatcher; }

    // The run loop: `on_launch` runs once the platform is up; returns after quit().
    void run(std::function<void(App&)> on_launch);
    void quit();
    // Once this is true, `WindowHandle::update` returns an error without looking up the window or
    // calling its callable.
    bool is_quitting() const { return m_quitting; }
    void activate(bool ignoring_other_apps = true) { m_platform.activate(ignoring_other_apps); }
    void hide() { m_platform.hide(); }
    void on_open_urls(std::function<void(std::vector<std::string>, App&)> handler);
    void open_url(std::string_view url) { m_platform.open_url(url); }
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const { return m_menus; }
    std::vector<Display> displays() const { return m_platform.displays(); }
    void write_to_clipboard(const ClipboardItem& item) { m_platform.write_to_clipboard(item); }
    std::optional<ClipboardItem> read_from_clipboard() { return m_platform.read_from_clipboard(); }
    void beep() { m_platform.beep(); }

    // Runs `f(App&)` as one update: effects it causes are flushed when the outermost update ends.
    template<typename F> decltype(auto) update(F&& f);
    // Runs `f` after the current update's effects (immediately when no update is running).
    void defer(std::function<void(App&)> f);
    // Any thread: runs `f` on the main loop and wakes it.
    void post(std::function<void(App&)> f);

    // Entities.
    template<typename T, typename F> Entity<T> new_entity(F&& build);
    // As new_entity, for state built with its window: `build(Window&, Context<T>&) -> T`.
    template<typename T, typename F> Entity<T> new_entity_in(Window& window, F&& build);
    // `f` receives the state as `T&` and a `Context<T>&`. The entity is leased for the whole call,
    // so `f` must use the reference it was given and not read or update the same entity through a
    // handle.
    template<typename T, typename F> decltype(auto) update_entity(const Entity<T>& entity, F&& f);
    template<typename T> const T& read_entity(const Entity<T>& entity) const;
    // Called with `emitter`'s new event of type E; the subscription ends when dropped.
    template<typename E, typename T, typename F>
    Subscription subscribe(const Entity<T>& emitter, F&& callback);
    // Called after `entity` notifies.
    template<typename T, typename F> Subscription observe(const Entity<T>& entity, F&& callback);
    // Called with the state just before it is destroyed.
    template<typename T, typename F> Subscription observe_release(const Entity<T>& entity, F&& callback);
    // Takes a bare id, so a caller needs neither the entity's type nor a handle that keeps it
    // alive.
    void notify(EntityId entity);
    size_t entity_count() const { return m_entities.size(); }

    // Globals, one per type.
    template<typename G> void set_global(G value);
    template<typename G> bool has_global() const;
    // The global; a missing one is a programming error.
    template<typename G> G& global();
    // Null when no G is set. Otherwise the pointer leads into the boxed value and lasts until that
    // global is replaced or removed; adding other globals does not move it.
    template<typename G> G* try_global();
    // The global for changing, installed from G{} when absent.
    template<typename G> G& default_global();
    // Marks G as leased while `f(G&, App&)` runs and queues a change effect afterwards, whether or
    // not `f` changed anything. G must already be set, and a nested `update_global` for the same G
    // is fatal.
    template<typename G, typename F> decltype(auto) update_global(F&& f);
    template<typename G> void remove_global();
    template<typename G> Subscription observe_global(std::function<void(App&)> callback);

    // Windows.
    base::Result<WindowHandle> open_window(const WindowOptions& options,
                                           std::function<void(Window&, App&)> build = {});
    std::vector<WindowHandle> windows() const;
    Window* window(WindowHandle handle);
    Subscription on_window_closed(std::function<void(WindowHandle, App&)> callback);
    void refresh_windows();

    // Input.
    void bind_keys(std::vector<KeyBinding> bindings) { m_keymap.add_bindings(std::move(bindings)); }
    void clear_key_bindings() { m_keymap.clear(); }
    const Keymap& keymap() const { return m_keymap; }
    // Runs before any binding on every key-down in any window; Stop consumes the keystroke.
    Subscription intercept_keystrokes(KeystrokeInterceptor interceptor);
    // The last resort for an action nobody on the focus path handled.
    template<typename A, typename F> void on_action(F handler);
    bool has_app_action_handler(std::type_index type) const { return m_action_handlers.contains(type); }
    // Inside an action or event handler: keep the event going to the next handler.
    void propagate() { m_propagate_event = true; }
    // Sets the same app-wide flag as `propagate`, so when a handler calls both, the later call
    // wins.
    void stop_propagation() { m_propagate_event = false; }
    bool is_propagating() const { return m_propagate_event; }

    // Focus.
    FocusHandle new_focus_handle();

    // Time and tasks. Foreground work runs on the main loop as its own update.
    Instant now() const { return m_dispatcher.now(); }
    SystemTime wall_now() const { return m_dispatcher.wall_now(); }
    bool is_test_executor() const { return m_dispatcher.is_deterministic(); }
    // `f` does not run inside this call: it is queued on the main loop, and the returned task
    // receives its result. A task cancelled before its turn never runs `f`.
    template<typename F> auto spawn(F&& f) -> Task<std::invoke_result_t<F&, App&>>;
    template<typename F> Task<void> spawn_after(Duration delay, F&& f);
    // A task that finishes once `delay` has passed.
    Task<void> timer(Duration delay);
    // Runs `work()` on a background thread; the task's value arrives on the main thread.
    template<typename F> auto background_spawn(F&& work) -> Task<std::invoke_result_t<F&>>;
    // Runs `work()` on a background thread, then `then(result, App&)` on the main thread.
    template<typename F, typename Then> Task<void> background_spawn(F&& work, Then&& then);

    // Runs the coroutine `f(App&) -> Task<R>` on the main loop. The callable is kept with the
    // task, so a capturing lambda is safe here.
    template<typename F> auto spawn_async(F f) -> std::invoke_result_t<F&, App&>;

    // Motion.
    bool reduce_motion() const { return m_reduce_motion; }
    void set_reduce_motion(bool reduce);

    void assert_main_thread() const;

private:
    friend class Window;
    friend struct detail::EntityCell;
    template<typename T> friend class Context;

    // Base that lets one map own globals of unrelated types. The virtual destructor is needed
    // because the map deletes each `TypedGlobal` through this type.
    struct GlobalBox {
        virtual ~GlobalBox() = default;
    };
    template<typename G> struct TypedGlobal : GlobalBox {
        explicit TypedGlobal(G v) : value(std::move(v)) {}
        G value;
    };
    // Globals are looked up many times a frame: a type's hash (of its name) is taken once.
    struct GlobalKey {
        std::type_index type;
        size_t hash;
        // Compares the type and not the hash, so two types whose names hash alike still get
        // separate entries.
        bool operator==(const GlobalKey& other) const { return type == other.type; }
    };
    struct GlobalKeyHash {
        size_t operator()(const GlobalKey& key) const { return key.hash; }
    };
    template<typename G> static GlobalKey global_key() {
        // One static exists per G, so the hash is computed on the first lookup of that type and
        // reused by later ones.
        static const size_t hash = std::type_index(typeid(G)).hash_code();
        return { std::type_index(typeid(G)), hash };
    }

    struct NotifyEffect {
        EntityId entity;
    };
    // `type` must name the type held in `event`: subscribers compare it with their own E and then
    // cast the `std::any` to E without a further check. `std::any` also requires the event type to
    // be copyable.
    struct EmitEffect {
        EntityId emitter;
        std::type_index type;
        std::any event;
    };
    struct GlobalChangedEffect {
        std::type_index type;
    };
    struct DeferEffect {
        std::function<void(App&)> callback;
    };
    using Effect = std::variant<NotifyEffect, EmitEffect, GlobalChangedEffect, DeferEffect>;

    using EntityObserver = std::function<bool(App&)>;
    using EventSubscriber = std::function<bool(std::type_index, const std::any&, App&)>;
    using ReleaseObserver = std::function<void(void*, App&)>;
    using ActionHandler = std::function<void(const Action&, App&)>;

    void schedule_resume(std::weak_ptr<detail::TaskStateBase> task) override;
    void keep_detached(std::shared_ptr<detail::TaskStateBase> task) override;
    void release_detached(detail::TaskStateBase* task) override;
    // Counts nesting. An update that updates an entity takes the counter from 0 to 1 to 2, then
    // back through 1 to 0, and only that last step ends the outermost update. The thread is
    // checked on the step from 0, as inner updates run within one already checked. Each call needs
    // a matching `end_update`, or the counter never returns to 0 and effects stay queued.
    void begin_update() {
        if (m_pending_updates == 0) {
            assert_main_thread();
        }
        ++m_pending_updates;
    }
    void end_update();
    void flush_effects();
    void apply(Effect& effect);
    void push_effect(Effect effect);
    void entity_released(detail::EntityCell* cell);
    void release_entity(detail::EntityCell* cell);
    void release_dropped_entities();
    void remove_closed_windows();
    // A closed window that was busy when it closed is freed once its last call returned.
    void window_released(WindowId id);
    detail::EntityCell* check_available(detail::EntityCell* cell) const;
    // Runs `f` on the main loop if the app still exists then.
    template<typename F> Runnable guarded(F f) {
        // Holds the token weakly beside the raw app pointer. If the app is gone when the closure
        // runs, `f` is dropped without being called and the pointer is never touched. No update is
        // opened here, so an `f` that changes state has to open its own, as `spawn` does.
        return [alive = std::weak_ptr<char>(m_alive), app = this, f = std::move(f)]() mutable {
            if (!alive.expired()) {
                f(*app);
            }
        };
    }
    bool dispatch_app_action(const Action& action);
    void mark_focus_changed(Window& window);

    Platform& m_platform;
    PlatformDispatcher& m_dispatcher;
    std::thread::id m_main_thread;
    // Lifetime token: queued closures keep a `weak_ptr` to it and give up once it has expired. The
    // char's value has no meaning. A lasting strong copy elsewhere would make a destroyed app look
    // alive to them.
    std::shared_ptr<char> m_alive { std::make_shared<char>(0) };

    // The pointers do not own: `new_entity` allocates each cell with `new`, and erasing an entry
    // here frees neither the cell nor its state.
    std::unordered_map<EntityId, detail::EntityCell*> m_entities;
    EntityId m_next_entity_id { 1 };
    std::vector<detail::EntityCell*> m_dropped_entities;

    // Values are boxed so that references handed out by `global` stay valid when the map rehashes.
    std::unordered_map<GlobalKey, std::unique_ptr<GlobalBox>, GlobalKeyHash> m_globals;
    // Types now inside `update_global`. A type listed here cannot be set or leased again until
    // that call ends.
    std::unordered_set<std::type_index> m_leased_globals;

    std::map<WindowId, std::unique_ptr<Window>> m_windows;
    WindowId m_next_window_id { 1 };
    std::vector<WindowId> m_windows_to_close;
    std::vector<std::unique_ptr<Window>> m_closed_windows;

    std::deque<Effect> m_effects;
    // Depth of nested updates; 0 means that none is running.
    size_t m_pending_updates { 0 };
    bool m_flushing { false };
    bool m_shutting_down { false };
    std::vector<WindowId> m_focus_changed_windows;

    SubscriberSet<EntityId, EntityObserver> m_observers;
    SubscriberSet<EntityId, EventSubscriber> m_event_subscribers;
    SubscriberSet<EntityId, ReleaseObserver> m_release_observers;
    SubscriberSet<std::type_index, std::function<void(App&)>> m_global_observers;
    SubscriberSet<int, std::function<void(WindowHandle, App&)>> m_window_closed_observers;
    SubscriberSet<int, KeystrokeInterceptor> m_interceptors;
    // Handlers for one action type are kept in the order in which they were registered.
    std::unordered_map<std::type_index, std::vector<ActionHandler>> m_action_handlers;
    std::function<void(std::vector<std::string>, App&)> m_open_urls_handler;

    // Owns tasks whose handle was given up, so they can go on running. The raw pointer serves as
    // key because `release_detached` is given only that.
    std::unordered_map<detail::TaskStateBase*, std::shared_ptr<detail::TaskStateBase>> m_detached_tasks;

    Keymap m_keymap;
    std::vector<Menu> m_menus;
    FocusId m_next_focus_id { 1 };
    bool m_propagate_event { true };
    bool m_quitting { false };
    bool m_reduce_motion { false };
};

// The template bodies of App, of the entity handles (entity.h) and of the window's deferral. They
// need Context<T> only where they are used, by which time context.h (below) has defined it.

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
    // The strong handle is kept until the function returns, so the entity cannot be released while
    // `f` works on its state.
    auto entity = upgrade();
    if (!entity) {
        return base::Result<Out>(base::fail("entity released"));
    }
    if constexpr (std::is_void_v<R>) {
        // A void callable still needs a success value, so `std::monostate` stands in for it.
        // Callers can then test the result in the same way for every callable.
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
    // Looked up on each call because a handle may outlive its window; a closed one gives an error
    // here and `f` is not run.
    Window* window = app.window(*this);
    if (!window) {
        return base::Result<Out>(base::fail("window not found"));
    }
    // Capturing by reference is fine as `update` calls the lambda before it returns. The explicit
    // return type lets both branches convert to the same `Result`.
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
    // The callable is invoked without arguments, so callers capture the app when they need it.
    begin_update();
    // Runs after the return value has been made, so effects flushed by the outermost update cannot
    // come before the end of `f`.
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
    // The cell keeps the state as `void*`; this captureless lambda remembers T, so code that knows
    // only the cell can still run the right destructor.
    cell->destroy = [](void* value) { delete static_cast<T*>(value); };
    // Registered before the state is built, so the id is already known to the app while `build`
    // runs and its context can refer to the new entity.
    m_entities.emplace(cell->id, cell);
    Entity<T> entity(cell);
    // Building inside an update holds back the effects that `build` causes. They are delivered
    // after the state is stored and the lease cleared, so an observer can read the new entity.
    update([&] {
        // The state does not exist yet while it is built: reading it now would abort.
        cell->leased = true;
        Context<T> cx(*this, cell);
        T* value;
        // A builder that takes a `Context<T>&` gets one, otherwise it is called with no arguments.
        // `new_entity_in` relies on the first form to pass its window along.
        if constexpr (std::is_invocable_v<F&, Context<T>&>) {
            value = new T(build(cx));
        } else {
            value = new T(build());
        }
        // Must come before the lease is cleared, as an entity without a lease is taken to have a
        // state.
        cell->value = value;
        cell->leased = false;
    });
    return entity;
}

template<typename T, typename F> Entity<T> App::new_entity_in(Window& window, F&& build) {
    return new_entity<T>([&](Context<T>& cx) { return build(window, cx); });
}

template<typename F> void Window::defer(F f) {
    // Captures the window's handle and not `this`, because the window may be closed before the
    // deferred call runs. In that case the handle's update returns an error, which is dropped, and
    // `f` is skipped. `f` must be copyable, since `App::defer` stores it in a `std::function`.
    m_app.defer([handle = handle(), f = std::move(f)](App& app) mutable { (void)handle.update(app, f); });
}

template<typename T, typename F> decltype(auto) App::update_entity(const Entity<T>& entity, F&& f) {
    // Checked before the lease is taken, so an entity that is already leased is caught here and
    // its flag is not cleared by this call's guard.
    detail::EntityCell* cell = check_available(entity.m_cell);
    cell->leased = true;
    begin_update();
    // The lease ends before `end_update`: if this is the outermost update, the flush may run
    // observers that read or update this same entity. With the two swapped they would find it
    // still leased.
    base::ScopeExit release([this, cell] {
        cell->leased = false;
        end_update();
    });
    Context<T> cx(*this, cell);
    return f(*static_cast<T*>(cell->value), cx);
}

template<typename T> const T& App::read_entity(const Entity<T>& entity) const {
    // Availability is checked once, at the call. The reference stays tied to the live state, so it
    // should not be kept across code that may change or release the entity.
    return *static_cast<const T*>(check_available(entity.m_cell)->value);
}

template<typename E, typename T, typename F>
Subscription App::subscribe(const Entity<T>& emitter, F&& callback) {
    // A strong handle in the callback would keep the emitter alive for as long as the subscription
    // exists, so only a weak one is stored.
    WeakEntity<T> weak = emitter.downgrade();
    return m_event_subscribers.insert(emitter.entity_id(),
                                      [weak, callback = std::forward<F>(callback)](
                                          std::type_index type, const std::any& event, App& app) mutable {
                                          // Subscribers to every event type of an emitter share
                                          // one list, so each filters for its own E. A mismatch
                                          // returns true because the subscription is still good
                                          // and merely not concerned by this event.
                                          if (type != std::type_index(typeid(E))) {
                                              return true;
                                          }
                                          auto source = weak.upgrade();
                                          if (!source) {
                                              // False reports that the emitter is gone and that
                                              // this subscriber has nothing left to wait for.
                                              return false;
                                          }
                                          // The cast needs the exact type, which the check above
                                          // has established; a base class of the emitted type
                                          // would not match. `source` holds the emitter alive
                                          // during the callback.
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
            // A callback that returns bool supplies the observer's result itself, so it can end
            // its own observation with false. Any other return type counts as true and leaves it
            // in place.
            if constexpr (std::is_same_v<std::invoke_result_t<F&, const Entity<T>&, App&>, bool>) {
                return callback(*source, app);
            } else {
                callback(*source, app);
                return true;
            }
        });
}

template<typename T, typename F> Subscription App::observe_release(const Entity<T>& entity, F&& callback) {
    // No weak handle is needed: the state arrives as a pointer, cast back to the T whose id this
    // entry is stored under. The reference is good only during the callback.
    return m_release_observers.insert(entity.entity_id(),
                                      [callback = std::forward<F>(callback)](void* value, App& app) mutable {
                                          callback(*static_cast<T*>(value), app);
                                      });
}

template<typename G> void App::set_global(G value) {
    auto type = std::type_index(typeid(G));
    // `update_global` has handed out a reference into the current box, and replacing the box would
    // destroy the value under it.
    if (m_leased_globals.contains(type)) {
        base::fatal(fmt::format("cannot replace global {} while it is being updated", typeid(G).name()));
    }
    // Installs or replaces the box. References obtained earlier from `global` or `try_global` for
    // this type are invalid afterwards.
    m_globals[global_key<G>()] = std::make_unique<TypedGlobal<G>>(std::move(value));
    // The value is already in place when the effect is queued, so observers read the new one. The
    // surrounding update gives the effect an end to be flushed at, even when `set_global` is
    // called outside any update.
    update([&] { push_effect(GlobalChangedEffect { type }); });
}

template<typename G> bool App::has_global() const {
    return m_globals.contains(global_key<G>());
}

template<typename G> G* App::try_global() {
    auto it = m_globals.find(global_key<G>());
    if (it == m_globals.end()) {
        return nullptr;
    }
    // The map key is derived from G, so the box under it was made as `TypedGlobal<G>` and the
    // unchecked downcast holds.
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
    if (G* value = try_global<G>()) {
        return *value;
    }
    // Installing the default queues no change effect, so observers of G are not told. A caller
    // that needs them to run should use `set_global` or `update_global`.
    auto box = std::make_unique<TypedGlobal<G>>(G {});
    G& value = box->value;
    m_globals[global_key<G>()] = std::move(box);
    return value;
}

template<typename G, typename F> decltype(auto) App::update_global(F&& f) {
    auto type = std::type_index(typeid(G));
    // Fetched before the lease is taken, so a missing global stops the program with its own
    // message.
    G& value = global<G>();
    // `insert` reports false when the type was already there, which means an outer `update_global`
    // for G is still running.
    if (!m_leased_globals.insert(type).second) {
        base::fatal(fmt::format("global {} is already being updated", typeid(G).name()));
    }
    begin_update();
    // The order matters: the lease goes first so that observers may update G again, and the effect
    // is queued before `end_update` so that it belongs to this update and not a later one.
    base::ScopeExit release([this, type] {
        m_leased_globals.erase(type);
        push_effect(GlobalChangedEffect { type });
        end_update();
    });
    return f(value, *this);
}

template<typename G> void App::remove_global() {
    // Removing a type that is not set does nothing. No change effect is queued, and references
    // taken earlier end with the box.
    m_globals.erase(global_key<G>());
}

template<typename G> Subscription App::observe_global(std::function<void(App&)> callback) {
    // Keyed by type alone, so a global can be observed before it is first set.
    return m_global_observers.insert(std::type_index(typeid(G)), std::move(callback));
}

template<typename A, typename F> void App::on_action(F handler) {
    // The list is chosen by A and the cast below is unchecked, so dispatch must look handlers up
    // by the action's own concrete type. Handlers add up, and no subscription is returned for
    // taking one away.
    m_action_handlers[std::type_index(typeid(A))].push_back(
        [handler = std::move(handler)](const Action& action, App& app) mutable {
            handler(static_cast<const A&>(action), app);
        });
}

template<typename F> auto App::spawn(F&& f) -> Task<std::invoke_result_t<F&, App&>> {
    using R = std::invoke_result_t<F&, App&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    // The closure and the returned task share the state, so the result has a place to go whichever
    // of them is dropped first.
    m_dispatcher.dispatch_on_main(guarded([state, f = std::forward<F>(f)](App& app) mutable {
        // Checked when the closure runs, so cancelling works up to that moment. The state is then
        // left uncompleted.
        if (state->cancelled) {
            return;
        }
        app.update([&] {
            if constexpr (std::is_void_v<R>) {
                f(app);
                state->complete();
            } else {
                // Completing inside the update means that effects of `f` and of whatever the
                // completion triggers are flushed together.
                state->complete(f(app));
            }
        });
    }));
    return Task<R>(std::move(state));
}

template<typename F> auto App::spawn_async(F f) -> std::invoke_result_t<F&, App&> {
    using TaskType = std::invoke_result_t<F&, App&>;
    // A coroutine lambda reaches its captures through the closure object, which must therefore
    // outlive every suspension. It is put on the heap before the call so that its address never
    // changes; a local would be gone at the first suspension that outlasts this function.
    auto* callable = new F(std::move(f));
    TaskType task = (*callable)(*this);
    auto& state = task.state();
    // The task state takes ownership of the callable. The deleter restores F, as the holder sees
    // only a `void*`.
    state.holder =
        std::unique_ptr<void, void (*)(void*)>(callable, [](void* p) { delete static_cast<F*>(p); });
    // Started only after the holder is set, so the callable already has its owner when the
    // coroutine begins to run.
    detail::start_task(state, this, m_alive);
    return task;
}

template<typename F> Task<void> App::spawn_after(Duration delay, F&& f) {
    auto state = std::make_shared<detail::TaskState<void>>();
    // Cancelling does not withdraw the timer: the closure still fires after the delay, sees the
    // flag and returns without calling `f`.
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
    // Copied out so that the worker can post its result without touching the app, which may be
    // destroyed while `work` runs.
    PlatformDispatcher* dispatcher = &m_dispatcher;
    App* app = this;
    m_dispatcher.dispatch_background([state, alive, dispatcher, app, work = std::forward<F>(work)]() mutable {
        // Skips work cancelled while it waited for a thread. Once `work` has begun it runs to its
        // end, and a later cancellation only discards the result.
        if (state->cancelled) {
            return;
        }
        if constexpr (std::is_void_v<R>) {
            work();
            dispatcher->dispatch_on_main([state, alive, app] {
                // Tested on the main thread just before use, because the app may go away or the
                // task be cancelled between posting and running.
                if (!alive.expired() && !state->cancelled) {
                    app->update([&] { state->complete(); });
                }
            });
        } else {
            // Sharing the result keeps the posted closure copyable even when R can only be moved;
            // the value is moved out once, on the main thread.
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
        // `work` must return a value here, as the result is stored and passed to `then`; a void
        // callable does not fit this overload.
        auto result = std::make_shared<R>(work());
        dispatcher->dispatch_on_main([state, alive, app, result, then = std::move(then)]() mutable {
            if (!alive.expired() && !state->cancelled) {
                app->update([&] {
                    // `then` runs before the task completes and in the same update, so code
                    // waiting for the task finds its changes already made.
                    then(std::move(*result), *app);
                    state->complete();
                });
            }
        });
    });
    return Task<void>(std::move(state));
}

} // namespace ui

// Context<T> is what every entity update hands out, so every user of the app sees it.
#include "ui/context.h"
