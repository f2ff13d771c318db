#pragma once

// Selection scopes: a modal layer (a dialog, a sheet) wraps its content in a
// `TextSelectionScopeMarker` with a scope of its own and makes that scope the window's active
// one, so text behind it takes no part in the window selection and a drag inside it selects
// nothing underneath. Participants take the innermost enclosing marker's scope when they
// register; outside every marker they are in the window's root scope 0. Main thread only,
// except that identifiers may be handed out on any thread.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ui/elements/element.h"
#include "ui/window.h"

namespace velloc {

struct TextSelectionScopeId {
    uint64_t value { 0 };

    // 1, 2, 3, … for the life of the process; never 0 (the root scope), never reused.
    static TextSelectionScopeId new_id();
    static constexpr TextSelectionScopeId root() { return {}; }
    bool operator==(const TextSelectionScopeId&) const = default;
};

// The scopes of the markers whose phase is running, per window, innermost last.
struct TextSelectionScopeStacks {
    std::unordered_map<ui::WindowId, std::vector<TextSelectionScopeId>> stacks;
};

// The scope to start in, for windows whose selection state does not exist yet.
struct PendingTextSelectionScopes {
    std::unordered_map<ui::WindowId, TextSelectionScopeId> scopes;
};

void push_text_selection_scope(ui::WindowId window, TextSelectionScopeId scope, ui::App& app);
void pop_text_selection_scope(ui::WindowId window, ui::App& app);
// The top of the window's stack; none outside every marker.
std::optional<TextSelectionScopeId> current_text_selection_scope(ui::WindowId window, ui::App& app);

namespace detail {
// Scopes pushed on this thread and not popped yet, over all apps and windows: while there are
// none, a participant's registration needs no look at the stacks.
inline thread_local size_t open_text_selection_scopes = 0;
} // namespace detail

// Whether any marker's scope is pushed on this thread.
inline bool any_text_selection_scope_open() {
    return detail::open_text_selection_scopes != 0;
}

// Wraps one child; its layout, prepaint and paint run with `scope` pushed.
class TextSelectionScopeMarker final : public ui::Element {
public:
    TextSelectionScopeMarker(ui::AnyElement child, TextSelectionScopeId scope)
        : m_child(std::move(child)), m_scope(scope) {}

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    ui::AnyElement m_child;
    TextSelectionScopeId m_scope;
};

} // namespace velloc
