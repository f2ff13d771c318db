/*
 * Drives the UI state in batches: changes made during an update only queue effects, and when the
 * outermost update ends, one flush loop runs them until nothing is left. The same loop releases
 * entities whose last strong handle is gone, reports focus changes and removes closed windows, so
 * callbacks do not pull objects away from under running code. Work from outside, such as posted
 * callbacks and task resumptions, enters through the main-thread dispatcher and is wrapped in an
 * update as well.
 */
#include "ui/app.h"

#include <algorithm>

namespace ui {

namespace detail {

// While the cell belongs to an app, the last strong handle only reports it, and the app destroys
// the value at a suitable moment. A cell whose app is gone frees itself.
void EntityCell::release() {
    if (--strong > 0) {
        return;
    }
    if (app) {
        app->entity_released(this);
    } else {
        free_if_unused();
    }
}

// A weak handle keeps the cell's memory, not its value, so the last one to go may be what frees
// the cell.
void EntityCell::release_weak() {
    --weak;
    free_if_unused();
}

// A set `app` means the app still tracks the cell, so it must stay even with both counts at zero.
// After this call the cell may be deleted; callers must not touch it again.
void EntityCell::free_if_unused() {
    if (strong == 0 && weak == 0 && !app) {
        delete this;
    }
}

} // namespace detail

App::App(Platform& platform)
    : m_platform(platform), m_dispatcher(platform.dispatcher()), m_main_thread(std::this_thread::get_id()) {
    // A deterministic dispatcher starts with reduced motion off and does not ask the platform, so
    // the user's setting cannot alter such a run.
    m_reduce_motion = !m_dispatcher.is_deterministic() && m_platform.reduce_motion();
    // The handler is looked up when URLs arrive, so it can be set or replaced later; URLs that
    // arrive while there is none are dropped.
    m_platform.on_open_urls([this](std::vector<std::string> urls) {
        if (m_open_urls_handler) {
            update([&] { m_open_urls_handler(std::move(urls), *this); });
        }
    });
}

App::~App() {
    // Set before anything is torn down: from here on `entity_released` and `flush_effects` return
    // at once, so handles dropped by the clears below neither queue work nor run callbacks.
    m_shutting_down = true;
    m_alive.reset();
    m_platform.on_open_urls({});
    // Suspended coroutines go first: their frames hold handles into everything below.
    auto detached = std::move(m_detached_tasks);
    // A moved-from map is only sure to be empty after `clear`. The frames then die from the local
    // map, so a `release_detached` call made meanwhile does not touch the container being cleared.
    m_detached_tasks.clear();
    detached.clear();
    m_windows.clear();
    m_closed_windows.clear();
    m_effects.clear();
    m_globals.clear();
    m_observers.clear();
    m_event_subscribers.clear();
    m_release_observers.clear();
    m_global_observers.clear();
    m_window_closed_observers.clear();
    m_interceptors.clear();
    m_action_handlers.clear();
    // Destroying a state may drop the last handle of another, which lands in the dropped list.
    while (!m_entities.empty()) {
        std::vector<detail::EntityCell*> cells;
        for (auto& [id, cell] : m_entities) {
            cells.push_back(cell);
        }
        m_entities.clear();
        // Values go in a first pass while each cell still has its `app`. A value that drops
        // handles to other cells therefore cannot free one that is still in `cells`. The outer
        // loop repeats in case a destructor created new entities.
        for (detail::EntityCell* cell : cells) {
            if (void* value = std::exchange(cell->value, nullptr)) {
                cell->destroy(value);
            }
        }
        // Cells that still have handles survive this pass without an app and are freed by the last
        // handle.
        for (detail::EntityCell* cell : cells) {
            cell->app = nullptr;
            cell->free_if_unused();
        }
    }
    m_dropped_entities.clear();
}

void App::assert_main_thread() const {
    // The thread that constructed the App counts as the main one.
    if (std::this_thread::get_id() != m_main_thread) {
        base::fatal("the UI may only be used from the main thread");
    }
}

void App::run(std::function<void(App&)> on_launch) {
    m_platform.run([this, on_launch = std::move(on_launch)] {
        if (on_launch) {
            update([&] { on_launch(*this); });
        }
    });
}

void App::quit() {
    // Repeated calls are ignored, so the platform is asked to quit once.
    if (m_quitting) {
        return;
    }
    m_quitting = true;
    m_platform.quit();
}

void App::on_open_urls(std::function<void(std::vector<std::string>, App&)> handler) {
    m_open_urls_handler = std::move(handler);
}

void App::set_menus(std::vector<Menu> menus) {
    m_menus = std::move(menus);
    m_platform.set_menus(m_menus);
}

void App::defer(std::function<void(App&)> f) {
    // The callback runs from the flush, after the effects already queued. Inside an update that
    // means after the outermost one ends, unlike `post`, which goes through the dispatcher.
    update([&] { push_effect(DeferEffect { std::move(f) }); });
}

void App::post(std::function<void(App&)> f) {
    m_dispatcher.dispatch_on_main(guarded([f = std::move(f)](App& app) { app.update([&] { f(app); }); }));
}

void App::notify(EntityId entity) {
    update([&] { push_effect(NotifyEffect { entity }); });
}

void App::push_effect(Effect effect) {
    m_effects.push_back(std::move(effect));
}

void App::end_update() {
    // Nested updates only count down: going from 2 to 1 does nothing, and going from 1 to 0
    // flushes.
    if (--m_pending_updates == 0) {
        flush_effects();
    }
}

void App::flush_effects() {
    // A flush already running picks up new work itself, so a second one must not start inside it.
    if (m_flushing || m_shutting_down) {
        return;
    }
    m_flushing = true;
    // Effects may cause more effects; keep going until everything has settled.
    ++m_pending_updates;
    // Each pass releases dropped entities first, then applies a single effect. Focus changes are
    // handled only once no effects remain, and window removal only when no focus changes remain
    // either. Every step starts over, because its callbacks may have queued earlier kinds of work.
    while (true) {
        release_dropped_entities();
        if (!m_effects.empty()) {
            // Taken off the queue before it is applied, since its callbacks may push more effects.
            Effect effect = std::move(m_effects.front());
            m_effects.pop_front();
            apply(effect);
            continue;
        }
        if (!m_focus_changed_windows.empty()) {
            // The list is swapped out first, so focus changes made while reporting land in a new
            // list for the next pass.
            auto windows = std::exchange(m_focus_changed_windows, {});
            for (WindowId id : windows) {
                auto it = m_windows.find(id);
                if (it != m_windows.end()) {
                    it->second->report_focus_change();
                }
            }
            continue;
        }
        if (!m_windows_to_close.empty()) {
            remove_closed_windows();
            continue;
        }
        break;
    }
    --m_pending_updates;
    m_flushing = false;
}

void App::apply(Effect& effect) {
    if (auto* notify = std::get_if<NotifyEffect>(&effect)) {
        m_observers.retain(notify->entity, [&](EntityObserver& observer) { return observer(*this); });
        // Until views record which windows show them, a change redraws every window.
        for (auto& [id, window] : m_windows) {
            window->refresh();
        }
    } else if (auto* emit = std::get_if<EmitEffect>(&effect)) {
        m_event_subscribers.retain(emit->emitter, [&](EventSubscriber& subscriber) {
            return subscriber(emit->type, emit->event, *this);
        });
    } else if (auto* changed = std::get_if<GlobalChangedEffect>(&effect)) {
        m_global_observers.retain(changed->type, [&](std::function<void(App&)>& observer) {
            observer(*this);
            return true;
        });
    } else if (auto* deferred = std::get_if<DeferEffect>(&effect)) {
        deferred->callback(*this);
    }
}

void App::entity_released(detail::EntityCell* cell) {
    if (m_shutting_down) {
        return;
    }
    // Only queued here. With no update open nothing else would trigger a flush, so it is started
    // directly; otherwise the end of the update or the running flush gets to it.
    m_dropped_entities.push_back(cell);
    if (m_pending_updates == 0) {
        flush_effects();
    }
}

void App::release_dropped_entities() {
    std::vector<detail::EntityCell*> still_leased;
    while (!m_dropped_entities.empty()) {
        // Releasing a value may drop more handles and append to the member list, so a swapped-out
        // copy is walked and the loop repeats until no new ones appear. Leased cells are put back
        // only afterwards, or the loop would never end.
        auto dropped = std::exchange(m_dropped_entities, {});
        for (detail::EntityCell* cell : dropped) {
            // A state dropped while it is being updated goes once the update returns.
            if (cell->leased) {
                still_leased.push_back(cell);
            } else {
                release_entity(cell);
            }
        }
    }
    m_dropped_entities = std::move(still_leased);
}

void App::release_entity(detail::EntityCell* cell) {
    // Observers and subscribers go first, so they are not called for an entity that is on its way
    // out. Release observers run while the value still exists.
    m_observers.remove_key(cell->id);
    m_event_subscribers.remove_key(cell->id);
    m_entities.erase(cell->id);
    if (cell->value) {
        m_release_observers.retain(cell->id, [&](ReleaseObserver& observer) {
            observer(cell->value, *this);
            return true;
        });
        m_release_observers.remove_key(cell->id);
        // The pointer is cleared before the destructor runs, so code reached from it that uses
        // this entity fails in `check_available` instead of reading a half-destroyed value.
        void* value = std::exchange(cell->value, nullptr);
        cell->destroy(value);
    }
    cell->app = nullptr;
    cell->free_if_unused();
}

// Returns the same cell so the check can sit inside an expression. Both failures are fatal:
// updating an entity within its own update, and using one after its release.
detail::EntityCell* App::check_available(detail::EntityCell* cell) const {
    if (cell->leased) {
        base::fatal(fmt::format("entity {} of type {} is already being updated", cell->id, cell->type_name));
    }
    if (!cell->value) {
        base::fatal(
            fmt::format("entity {} of type {} was used after it was released", cell->id, cell->type_name));
    }
    return cell;
}

base::Result<WindowHandle> App::open_window(const WindowOptions& options,
                                            std::function<void(Window&, App&)> build) {
    auto platform_window = m_platform.open_window(options);
    if (!platform_window) {
        return std::unexpected(std::move(platform_window).error().context("the window could not be opened"));
    }
    WindowId id = m_next_window_id++;
    auto window = std::make_unique<Window>(*this, id, std::move(*platform_window));
    Window& ref = *window;
    // Registered before `build` runs, so `build` can already find the window through the app.
    // `ref` stays valid because moving the unique_ptr does not move the window.
    m_windows.emplace(id, std::move(window));
    if (build) {
        update([&] { build(ref, *this); });
    }
    return WindowHandle(id);
}

std::vector<WindowHandle> App::windows() const {
    std::vector<WindowHandle> handles;
    for (auto& [id, window] : m_windows) {
        if (!window->is_removed()) {
            handles.emplace_back(id);
        }
    }
    return handles;
}

Window* App::window(WindowHandle handle) {
    auto it = m_windows.find(handle.window_id());
    // A window marked as removed but not yet taken out by the flush already counts as gone, as in
    // `windows()`.
    if (it == m_windows.end() || it->second->is_removed()) {
        return nullptr;
    }
    return it->second.get();
}

Subscription App::on_window_closed(std::function<void(WindowHandle, App&)> callback) {
    // These observers belong to no entity, so they all share key 0; the keystroke interceptors do
    // the same.
    return m_window_closed_observers.insert(0, std::move(callback));
}

void App::remove_closed_windows() {
    // Windows closed by an observer go into a new list for the next pass. An id listed twice is
    // skipped the second time, as its window is no longer found.
    auto closing = std::exchange(m_windows_to_close, {});
    for (WindowId id : closing) {
        auto it = m_windows.find(id);
        if (it == m_windows.end()) {
            continue;
        }
        // The window object lives until its observers are told, then goes with its frame.
        std::unique_ptr<Window> window = std::move(it->second);
        // Erased before the observers run, so the handle they receive no longer resolves through
        // `window()`.
        m_windows.erase(it);
        m_focus_changed_windows.erase(
            std::remove(m_focus_changed_windows.begin(), m_focus_changed_windows.end(), id),
            m_focus_changed_windows.end());
        m_window_closed_observers.retain(0, [&](std::function<void(WindowHandle, App&)>& observer) {
            observer(WindowHandle(id), *this);
            return true;
        });
        // A busy window cannot be destroyed here; it is parked until `window_released` erases it
        // by id.
        if (window->m_busy > 0) {
            m_closed_windows.push_back(std::move(window));
        }
    }
}

void App::window_released(WindowId id) {
    // Freed from the main loop, once the platform's call into the window has unwound.
    m_dispatcher.dispatch_on_main(guarded([id](App& app) {
        std::erase_if(app.m_closed_windows, [&](const std::unique_ptr<Window>& w) { return w->m_id == id; });
    }));
}

void App::refresh_windows() {
    for (auto& [id, window] : m_windows) {
        window->refresh();
    }
}

Subscription App::intercept_keystrokes(KeystrokeInterceptor interceptor) {
    return m_interceptors.insert(0, std::move(interceptor));
}

bool App::dispatch_app_action(const Action& action) {
    auto it = m_action_handlers.find(action.type());
    if (it == m_action_handlers.end()) {
        return false;
    }
    // Copied because a handler may change the registered handlers while this loop runs.
    auto handlers = it->second;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        // The newest handler runs first, and the flag is reset for each. With A then B registered,
        // B runs first, and A runs only if B sets the flag. If both set it, the result is false
        // and the action counts as unhandled.
        m_propagate_event = false;
        (*it)(action, *this);
        if (!m_propagate_event) {
            return true;
        }
    }
    return false;
}

FocusHandle App::new_focus_handle() {
    auto state = std::make_shared<FocusHandle::State>();
    state->id = m_next_focus_id++;
    return FocusHandle(std::move(state));
}

void App::schedule_resume(std::weak_ptr<detail::TaskStateBase> task) {
    m_dispatcher.dispatch_on_main(guarded([task = std::move(task)](App& app) {
        // Held while the frame runs, so the coroutine cannot free itself mid-step.
        auto state = task.lock();
        // The task may have been dropped, cancelled or finished between scheduling and this turn
        // of the main loop, so its state is checked again just before resuming.
        if (!state || state->cancelled || state->done || !state->frame) {
            return;
        }
        app.update([&] { state->frame.resume(); });
    }));
}

void App::keep_detached(std::shared_ptr<detail::TaskStateBase> task) {
    // The map's shared_ptr keeps the task alive with no other owner; the raw pointer serves as key
    // so that `release_detached` can erase it without a shared_ptr.
    detail::TaskStateBase* key = task.get();
    m_detached_tasks.emplace(key, std::move(task));
}

void App::release_detached(detail::TaskStateBase* task) {
    m_detached_tasks.erase(task);
}

namespace detail {
void exception_escaped_task() {
    base::fatal("an exception escaped a UI task");
}
} // namespace detail

Task<void> App::timer(Duration delay) {
    // The callback is empty; the returned task only marks that the delay has passed.
    return spawn_after(delay, [](App&) {});
}

void App::set_reduce_motion(bool reduce) {
    if (m_reduce_motion == reduce) {
        return;
    }
    m_reduce_motion = reduce;
    refresh_windows();
}

void App::mark_focus_changed(Window& window) {
    // A window is listed once however often its focus moves before the flush, so it gets one
    // report.
    if (std::ranges::find(m_focus_changed_windows, window.m_id) == m_focus_changed_windows.end()) {
        m_focus_changed_windows.push_back(window.m_id);
    }
    // The empty update triggers a flush when none is open; inside another update the report waits
    // for that one to end.
    update([] {});
}

} // namespace ui

namespace ui {
void app_propagate(App& app) {
    app.propagate();
}
} // namespace ui
