#pragma once

// Task<T>: the handle of work scheduled on the app's executors (a foreground callback, a timer,
// a background job). Dropping the handle cancels the work if it has not run yet, and its
// result is then never delivered; detach() lets it run on its own. A task's value is set on the
// main thread once the work has run there.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ui {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;
using SystemTime = std::chrono::system_clock::time_point;

namespace detail {

struct TaskStateBase {
    // Read from background threads before work starts; written on the main thread.
    std::atomic<bool> cancelled { false };
    bool done { false };
};

template <typename T> struct TaskState : TaskStateBase {
    std::optional<T> value;
    void complete(T result) {
        value.emplace(std::move(result));
        done = true;
    }
};

template <> struct TaskState<void> : TaskStateBase {
    void complete() { done = true; }
};

} // namespace detail

template <typename T = void> class [[nodiscard]] Task {
public:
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
    void detach() { m_state.reset(); }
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

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

} // namespace ui
