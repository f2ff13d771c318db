#pragma once

// Focus handles: the identity an element gives to "this thing can have keyboard focus".
// A handle is made by App::new_focus_handle, tracked by an element each frame, and asked
// whether it (or something inside it) holds its window's focus. Tab order follows
// `tab_index` among handles that are tab stops. Copies share one state; a WeakFocusHandle
// does not keep it alive.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace ui {

class Action;
class App;
class Window;

using FocusId = uint64_t;

class WeakFocusHandle;

class FocusHandle {
public:
    FocusId id() const { return m_state->id; }
    int tab_index() const { return m_state->tab_index; }
    bool is_tab_stop() const { return m_state->tab_stop; }
    FocusHandle& tab_index(int index) {
        m_state->tab_index = index;
        return *this;
    }
    FocusHandle& tab_stop(bool is_stop) {
        m_state->tab_stop = is_stop;
        return *this;
    }

    void focus(Window& window) const;
    bool is_focused(const Window& window) const;
    // True when this handle or an element inside the one tracking it has focus.
    bool contains_focused(const Window& window) const;
    // Dispatches from this handle's element as if it were focused.
    void dispatch_action(const Action& action, Window& window) const;

    WeakFocusHandle downgrade() const;
    bool operator==(const FocusHandle& other) const { return id() == other.id(); }

private:
    friend class App;
    friend class WeakFocusHandle;
    struct State {
        FocusId id { 0 };
        int tab_index { 0 };
        bool tab_stop { false };
    };
    explicit FocusHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

class WeakFocusHandle {
public:
    WeakFocusHandle() = default;
    std::optional<FocusHandle> upgrade() const {
        if (auto state = m_state.lock()) {
            return FocusHandle(std::move(state));
        }
        return std::nullopt;
    }
    FocusId id() const { return m_id; }

private:
    friend class FocusHandle;
    std::weak_ptr<FocusHandle::State> m_state;
    FocusId m_id { 0 };
};

inline WeakFocusHandle FocusHandle::downgrade() const {
    WeakFocusHandle weak;
    weak.m_state = m_state;
    weak.m_id = id();
    return weak;
}

} // namespace ui
