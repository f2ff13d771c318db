/*
 * Records the nodes as a flat list in which each names its parent by index, with m_open tracking
 * the nesting while push() and pop() run. Lookups scan that list and return pointers into it,
 * which hold only until the next push() or clear().
 */
#include "ui/elements/accessibility.h"

#include <algorithm>

#include "ui/app.h"

namespace ui {

bool AccessibilityNode::has_action(AccessibilityAction action) const {
    return std::ranges::any_of(info.actions, [&](const auto& entry) { return entry.first == action; });
}

void AccessibilityTree::clear() {
    m_nodes.clear();
    m_open.clear();
}

size_t AccessibilityTree::push(Accessibility info, Bounds<Pixels> bounds) {
    std::optional<size_t> parent = m_open.empty() ? std::nullopt : std::optional(m_open.back());
    m_nodes.push_back({ std::move(info), bounds, parent });
    m_open.push_back(m_nodes.size() - 1);
    return m_nodes.size() - 1;
}

void AccessibilityTree::pop() {
    if (!m_open.empty()) {
        m_open.pop_back();
    }
}

// Labels need not be unique: the earliest pushed wins, and a node without a label never matches.
const AccessibilityNode* AccessibilityTree::find(std::string_view label) const {
    for (const AccessibilityNode& node : m_nodes) {
        if (node.info.label == label) {
            return &node;
        }
    }
    return nullptr;
}

std::vector<const AccessibilityNode*> AccessibilityTree::children(const AccessibilityNode& node) const {
    // The index comes from the node's address, so `node` must be an element of m_nodes, not a
    // copy.
    size_t index = static_cast<size_t>(&node - m_nodes.data());
    std::vector<const AccessibilityNode*> result;
    for (const AccessibilityNode& candidate : m_nodes) {
        if (candidate.parent == index) {
            result.push_back(&candidate);
        }
    }
    return result;
}

bool AccessibilityTree::perform(const AccessibilityNode& node, AccessibilityAction action, Window& window,
                                App& app) const {
    for (const auto& [kind, handler] : node.info.actions) {
        if (kind == action) {
            // A copy: the handler may redraw the window, which rebuilds this tree.
            AccessibilityActionHandler run = handler;
            app.update([&] { run(window, app); });
            // Only the first handler listed for the action runs.
            return true;
        }
    }
    return false;
}

} // namespace ui
