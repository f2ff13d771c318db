/*
 * Tracks which selection scope encloses the element being laid out or painted. Each phase of a
 * marker pushes its scope on the window's stack, runs the child and pops again, so code inside the
 * child reads the innermost scope from the top. A per-thread count of open scopes lets that read
 * return early, so it must change together with the stacks. Identifiers come from a separate
 * atomic counter.
 */
#include "velloc/text_selection/scope.h"

#include <atomic>
#include <limits>

#include "base/error.h"
#include "base/scope_exit.h"
#include "ui/app.h"
#include "ui/elements/element_context.h"

namespace velloc {

namespace {
std::atomic<uint64_t> next_scope_id { 1 };
} // namespace

TextSelectionScopeId TextSelectionScopeId::new_id() {
    // A failed exchange reloads `id`, so the limit is checked again for each new value: if two
    // threads read 5, one gets 5 and the other retries with 6. Stopping at the maximum keeps the
    // counter from wrapping to the root's 0.
    uint64_t id = next_scope_id.load();
    do {
        if (id == std::numeric_limits<uint64_t>::max()) {
            base::fatal("text selection scope identifiers exhausted");
        }
    } while (!next_scope_id.compare_exchange_weak(id, id + 1));
    return { id };
}

void push_text_selection_scope(ui::WindowId window, TextSelectionScopeId scope, ui::App& app) {
    app.default_global<TextSelectionScopeStacks>().stacks[window].push_back(scope);
    ++detail::open_text_selection_scopes;
}

void pop_text_selection_scope(ui::WindowId window, ui::App& app) {
    auto* global = app.try_global<TextSelectionScopeStacks>();
    if (!global) {
        return;
    }
    auto it = global->stacks.find(window);
    if (it == global->stacks.end()) {
        return;
    }
    // The count falls only when an entry is really removed, so a surplus pop cannot take it below
    // zero.
    if (!it->second.empty()) {
        it->second.pop_back();
        --detail::open_text_selection_scopes;
    }
    // Emptied stacks are erased, so the map holds entries only for windows with an open marker.
    if (it->second.empty()) {
        global->stacks.erase(it);
    }
}

std::optional<TextSelectionScopeId> current_text_selection_scope(ui::WindowId window, ui::App& app) {
    if (!any_text_selection_scope_open()) {
        return std::nullopt;
    }
    auto* global = app.try_global<TextSelectionScopeStacks>();
    if (!global) {
        return std::nullopt;
    }
    auto it = global->stacks.find(window);
    if (it == global->stacks.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second.back();
}

namespace {
template<typename F> decltype(auto) with_scope(ui::ElementContext& cx, TextSelectionScopeId scope, F&& f) {
    ui::WindowId window = cx.window().handle().window_id();
    push_text_selection_scope(window, scope, cx.app());
    // Popped even when the child's phase fails, so no stale scope stays on the stack.
    base::ScopeExit pop([&] { pop_text_selection_scope(window, cx.app()); });
    return f();
}
} // namespace

// The marker adds no layout node of its own; it passes on the child's.
ui::LayoutId TextSelectionScopeMarker::request_layout(ui::ElementContext& cx) {
    return with_scope(cx, m_scope, [&] { return m_child.request_layout(cx); });
}

void TextSelectionScopeMarker::prepaint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    with_scope(cx, m_scope, [&] { m_child.prepaint(cx); });
}

void TextSelectionScopeMarker::paint(ui::Bounds<ui::Pixels>, ui::ElementContext& cx) {
    with_scope(cx, m_scope, [&] { m_child.paint(cx); });
}

} // namespace velloc
