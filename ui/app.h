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

class App : private TaskScheduler {
public:
    explicit App(Platform& platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Platform& platform() { return m_platform; }
    PlatformDispatcher& dispatcher() { return m_dispatcher; }

    // The run loop: `on_launch` runs once the platform is up; returns after quit().
    void run(std::function<void(App&)> on_launch);
    void quit();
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
    template<typename T, typename F> decltype(auto) update_entity(const Entity<T>& entity, F&& f);
    template<typename T> const T& read_entity(const Entity<T>& entity) const;
    // Called with `emitter`'s new event of type E; the subscription ends when dropped.
    template<typename E, typename T, typename F>
    Subscription subscribe(const Entity<T>& emitter, F&& callback);
    // Called after `entity` notifies.
    template<typename T, typename F> Subscription observe(const Entity<T>& entity, F&& callback);
    // Called with the state just before it is destroyed.
    template<typename T, typename F> Subscription observe_release(const Entity<T>& entity, F&& callback);
    void notify(EntityId entity);
    size_t entity_count() const { return m_entities.size(); }

    // Globals, one per type.
    template<typename G> void set_global(G value);
    template<typename G> bool has_global() const;
    // The global; a missing one is a programming error.
    template<typename G> G& global();
    template<typename G> G* try_global();
    // The global for changing, installed from G{} when absent.
    template<typename G> G& default_global();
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
    void stop_propagation() { m_propagate_event = false; }
    bool is_propagating() const { return m_propagate_event; }

    // Focus.
    FocusHandle new_focus_handle();

    // Time and tasks. Foreground work runs on the main loop as its own update.
    Instant now() const { return m_dispatcher.now(); }
    SystemTime wall_now() const { return m_dispatcher.wall_now(); }
    bool is_test_executor() const { return m_dispatcher.is_deterministic(); }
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

    struct GlobalBox {
        virtual ~GlobalBox() = default;
    };
    template<typename G> struct TypedGlobal : GlobalBox {
        explicit TypedGlobal(G v) : value(std::move(v)) {}
        G value;
    };

    struct NotifyEffect {
        EntityId entity;
    };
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
    std::shared_ptr<char> m_alive { std::make_shared<char>(0) };

    std::unordered_map<EntityId, detail::EntityCell*> m_entities;
    EntityId m_next_entity_id { 1 };
    std::vector<detail::EntityCell*> m_dropped_entities;

    std::unordered_map<std::type_index, std::unique_ptr<GlobalBox>> m_globals;
    std::unordered_set<std::type_index> m_leased_globals;

    std::map<WindowId, std::unique_ptr<Window>> m_windows;
    WindowId m_next_window_id { 1 };
    std::vector<WindowId> m_windows_to_close;
    std::vector<std::unique_ptr<Window>> m_closed_windows;

    std::deque<Effect> m_effects;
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
    std::unordered_map<std::type_index, std::vector<ActionHandler>> m_action_handlers;
    std::function<void(std::vector<std::string>, App&)> m_open_urls_handler;

    std::unordered_map<detail::TaskStateBase*, std::shared_ptr<detail::TaskStateBase>> m_detached_tasks;

    Keymap m_keymap;
    std::vector<Menu> m_menus;
    FocusId m_next_focus_id { 1 };
    bool m_propagate_event { true };
    bool m_quitting { false };
    bool m_reduce_motion { false };
};

} // namespace ui

#include "ui/context.h"
