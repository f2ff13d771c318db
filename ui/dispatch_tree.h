#pragma once

// The per-frame tree of dispatch nodes that keyboard input travels along. The element tree
// pushes a node for each element that declares a key context, tracks a focus handle or listens
// for actions or keys, and pops it when the element is done painting; tests build it directly.
// From it the window derives the focus path (root to focused node), the key-context stack the
// keymap matches against, and the tab order.

#include <cstddef>
#include <functional>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "ui/action.h"
#include "ui/focus.h"
#include "ui/input_event.h"
#include "ui/key_context.h"

namespace ui {

class App;
class Window;

// App::propagate(), reachable where app.h cannot be included.
void app_propagate(App& app);

using ActionListener = std::function<void(const Action&, DispatchPhase, Window&, App&)>;
using KeyDownListener = std::function<void(const KeyDownEvent&, DispatchPhase, Window&, App&)>;
using KeyUpListener = std::function<void(const KeyUpEvent&, DispatchPhase, Window&, App&)>;

class DispatchTree {
public:
    using NodeId = size_t;

    // Types are compared by the hash of their names first: comparing two type_infos compares
    // their names, and most listeners on a focus path are for other actions.
    struct ActionListenerEntry {
        std::type_index type;
        size_t name_hash;
        ActionListener listener;
    };

    struct Node {
        std::optional<NodeId> parent;
        std::optional<KeyContext> context;
        std::optional<FocusHandle> focus;
        std::vector<ActionListenerEntry> action_listeners;
        std::vector<KeyDownListener> key_down_listeners;
        std::vector<KeyUpListener> key_up_listeners;
    };

    void clear();

    // Opens a child of the current node (the first is the root) and makes it current.
    NodeId push_node();
    // Opens a child of `parent` instead, and makes it current: what is painted out of order
    // (deferred) still dispatches through its ancestors' contexts and listeners.
    NodeId push_node_under(NodeId parent);
    void pop_node();
    NodeId current() const { return m_stack.back(); }

    void set_key_context(KeyContext context);
    void set_focus_handle(const FocusHandle& handle);
    void on_action(std::type_index type, ActionListener listener) {
        on_action(type, name_hash(type), std::move(listener));
    }
    void on_action(std::type_index type, size_t name_hash, ActionListener listener);
    static size_t name_hash(std::type_index type);
    // Worked out once per action type.
    template <typename A> static size_t name_hash() {
        static const size_t hash = name_hash(std::type_index(typeid(A)));
        return hash;
    }
    void on_key_down(KeyDownListener listener);
    void on_key_up(KeyUpListener listener);

    // Typed helpers: handlers consume in the bubble phase unless they call App::propagate().
    template <typename A, typename F> void on_action(F handler) {
        on_action(std::type_index(typeid(A)), name_hash<A>(),
                  [handler](const Action& action, DispatchPhase phase, Window& window, App& app) {
                      if (phase == DispatchPhase::Bubble) {
                          handler(static_cast<const A&>(action), window, app);
                      }
                  });
    }
    // Runs root-first before any bubble handler; it does not consume unless it stops propagation.
    template <typename A, typename F> void capture_action(F handler) {
        on_action(std::type_index(typeid(A)), name_hash<A>(),
                  [handler](const Action& action, DispatchPhase phase, Window& window, App& app) {
                      if (phase == DispatchPhase::Capture) {
                          handler(static_cast<const A&>(action), window, app);
                      } else {
                          app_propagate(app);
                      }
                  });
    }
    template <typename F> void capture_key_up(F handler) {
        on_key_up([handler](const KeyUpEvent& event, DispatchPhase phase, Window& window, App& app) {
            if (phase == DispatchPhase::Capture) {
                handler(event, window, app);
            }
        });
    }

    bool is_empty() const { return m_nodes.empty(); }
    const Node& node(NodeId id) const { return m_nodes[id]; }
    std::optional<NodeId> focusable_node(FocusId focus) const;
    // Root first, ending at `node`.
    std::vector<NodeId> dispatch_path(NodeId node) const;
    // The path to the focused node, or just the root when focus is elsewhere.
    std::vector<NodeId> focus_dispatch_path(std::optional<FocusId> focus) const;
    std::vector<FocusId> focus_path(std::optional<FocusId> focus) const;
    std::vector<const KeyContext*> context_stack(const std::vector<NodeId>& path) const;
    // Tab stops in tab order: by tab index, then tree order.
    std::vector<FocusHandle> tab_stops() const;

private:
    std::vector<Node> m_nodes;
    std::vector<NodeId> m_stack;
    std::unordered_map<FocusId, NodeId> m_focusable;
};

} // namespace ui
