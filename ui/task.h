#pragma once

// Task<T>: the handle of work scheduled on the app's executors (a foreground callback, a timer,
// a background job, or a coroutine). Dropping the handle cancels the work if it has not run
// yet, and its result is then never delivered; detach() lets it run on its own. A task's value
// is set on the main thread once the work has run there.
//
// A function returning Task<T> may be a coroutine: started with App::spawn_async, it runs on
// the main loop and may `co_await` other tasks (`co_await app.timer(240ms)`). Dropping its handle
// destroys the suspended coroutine, which cancels whatever it was waiting for.

#include <atomic>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ui {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;

namespace detail {
struct TaskStateBase;
}

// Where coroutine tasks are resumed: the app's main loop.
class TaskScheduler {
public:
    virtual void schedule_resume(std::weak_ptr<detail::TaskStateBase> task) = 0;
    // A detached coroutine lives in the scheduler until it finishes (or the app goes).
    virtual void keep_detached(std::shared_ptr<detail::TaskStateBase> task) = 0;
    virtual void release_detached(detail::TaskStateBase* task) = 0;

protected:
    ~TaskScheduler() = default;
};

namespace detail {

[[noreturn]] void exception_escaped_task();

struct TaskStateBase : std::enable_shared_from_this<TaskStateBase> {
    // Read from background threads before work starts; written on the main thread.
    std::atomic<bool> cancelled { false };
    bool done { false };
    // Called once on the main thread when the task finishes: resumes a coroutine awaiting it.
    std::function<void()> on_done;

    // Coroutine tasks only: the suspended frame (owned here), the callable that made it, and the
    // scheduler that resumes it.
    std::coroutine_handle<> frame;
    std::unique_ptr<void, void (*)(void*)> holder { nullptr, nullptr };
    TaskScheduler* scheduler { nullptr };
    std::weak_ptr<char> scheduler_alive;
    bool started { false };

    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    virtual ~TaskStateBase() {
        // The frame may refer to the callable's captures: it goes first.
        if (frame) {
            frame.destroy();
        }
        holder.reset();
    }

    void finish() {
        done = true;
        if (on_done) {
            auto callback = std::move(on_done);
            on_done = nullptr;
            callback();
        }
    }
    bool has_scheduler() const { return scheduler && !scheduler_alive.expired(); }
};

template <typename T> struct TaskState : TaskStateBase {
    std::optional<T> value;
    void complete(T result) {
        value.emplace(std::move(result));
        finish();
    }
};

template <> struct TaskState<void> : TaskStateBase {
    void complete() { finish(); }
};

template <typename T> struct TaskPromise;

} // namespace detail

template <typename T = void> class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {}
    Task(Task&& other) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    // A task that is already finished with `value`.
    template <typename U = T>
    requires(!std::is_void_v<U>) static Task ready(U value) {
        auto state = std::make_shared<detail::TaskState<T>>();
        state->complete(std::move(value));
        return Task(std::move(state));
    }

    // Lets the work run to its end without anyone holding the handle.
    void detach() {
        if (m_state && m_state->frame && !m_state->done && m_state->has_scheduler()) {
            m_state->scheduler->keep_detached(m_state);
        }
        m_state.reset();
    }
    void cancel() {
        if (m_state) {
            m_state->cancelled = true;
            m_state.reset();
        }
    }
    bool is_ready() const { return m_state && m_state->done; }
    bool is_pending() const { return m_state && !m_state->done; }

    template <typename U = T>
    requires(!std::is_void_v<U>) U& value() { return *m_state->value; }

    // For the executors: the shared state behind the handle.
    detail::TaskState<T>& state() const { return *m_state; }

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

namespace detail {

struct FinalAwaiter {
    TaskStateBase* state;
    bool await_ready() noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) noexcept {
        // Whoever resumed the frame holds the state, so releasing it here cannot free the frame.
        state->finish();
        if (state->has_scheduler()) {
            state->scheduler->release_detached(state);
        }
    }
    void await_resume() noexcept {}
};

template <typename T> struct TaskPromiseBase {
    TaskState<T>* state { nullptr };

    Task<T> get_return_object() {
        auto shared = std::make_shared<TaskState<T>>();
        shared->frame =
            std::coroutine_handle<TaskPromise<T>>::from_promise(static_cast<TaskPromise<T>&>(*this));
        state = shared.get();
        return Task<T>(std::move(shared));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return { state }; }
    void unhandled_exception() { exception_escaped_task(); }
};

template <typename T> struct TaskPromise : TaskPromiseBase<T> {
    void return_value(T value) { this->state->value.emplace(std::move(value)); }
};

template <> struct TaskPromise<void> : TaskPromiseBase<void> {
    void return_void() {}
};

// Starts a coroutine task that nobody started yet, on `scheduler`.
inline void start_task(TaskStateBase& task, TaskScheduler* scheduler, std::weak_ptr<char> alive) {
    if (task.started || !task.frame) {
        return;
    }
    task.started = true;
    task.scheduler = scheduler;
    task.scheduler_alive = std::move(alive);
    scheduler->schedule_resume(task.weak_from_this());
}

template <typename U> struct TaskAwaiter {
    Task<U> task;

    bool await_ready() const { return task.is_ready(); }
    template <typename P> void await_suspend(std::coroutine_handle<P> awaiting) {
        TaskStateBase& outer = *awaiting.promise().state;
        TaskStateBase& inner = task.state();
        inner.on_done = [weak = outer.weak_from_this(), scheduler = outer.scheduler,
                         alive = outer.scheduler_alive] {
            if (!alive.expired()) {
                scheduler->schedule_resume(weak);
            }
        };
        start_task(inner, outer.scheduler, outer.scheduler_alive);
    }
    U await_resume() {
        if constexpr (!std::is_void_v<U>) {
            return std::move(task.value());
        }
    }
};

} // namespace detail

// `co_await std::move(task)` (or a temporary task) inside a coroutine returning Task.
template <typename U> detail::TaskAwaiter<U> operator co_await(Task<U>&& task) {
    return { std::move(task) };
}

} // namespace ui
