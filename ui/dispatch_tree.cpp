/*
 * Stores the tree flat in m_nodes, where a node's id is its index, while m_stack holds the ids
 * still open. The setters write to the top of that stack, so they belong between a push and its
 * pop. Lookups start at the node m_focusable gives for a focus id, climb the parent links and
 * return the path root first. Nodes are only appended, so an id keeps its meaning until clear().
 */
#include "ui/dispatch_tree.h"

#include <string_view>

#include <algorithm>

#include "base/error.h"

namespace ui {

void DispatchTree::clear() {
    m_nodes.clear();
    m_stack.clear();
    m_focusable.clear();
}

DispatchTree::NodeId DispatchTree::push_node() {
    Node node;
    if (!m_stack.empty()) {
        node.parent = m_stack.back();
    } else if (!m_nodes.empty()) {
        // A second top-level node hangs under the root so the tree keeps one root.
        node.parent = 0;
    }
    // The parent is already stored, so its index is below the new node's; dispatch_path relies on
    // this to end.
    m_nodes.push_back(std::move(node));
    m_stack.push_back(m_nodes.size() - 1);
    return m_nodes.size() - 1;
}

DispatchTree::NodeId DispatchTree::push_node_under(NodeId parent) {
    // The parent need not be open, but its index must be in range, because dispatch_path follows
    // it unchecked.
    if (parent >= m_nodes.size()) {
        base::fatal("DispatchTree::push_node_under: no such parent node");
    }
    Node node;
    node.parent = parent;
    m_nodes.push_back(std::move(node));
    // Popping this node returns to whatever was open before, not to `parent`.
    m_stack.push_back(m_nodes.size() - 1);
    return m_nodes.size() - 1;
}

void DispatchTree::pop_node() {
    if (m_stack.empty()) {
        base::fatal("DispatchTree::pop_node without a matching push_node");
    }
    m_stack.pop_back();
}

void DispatchTree::set_key_context(KeyContext context) {
    m_nodes[current()].context = std::move(context);
}

void DispatchTree::set_focus_handle(const FocusHandle& handle) {
    m_nodes[current()].focus = handle;
    // If two nodes track one handle, the later wins this lookup, though both still count in
    // tab_stops().
    m_focusable[handle.id()] = current();
}

void DispatchTree::on_action(std::type_index type, size_t name_hash, ActionListener listener) {
    m_nodes[current()].action_listeners.push_back({ type, name_hash, std::move(listener) });
}

size_t DispatchTree::name_hash(std::type_index type) {
    return std::hash<std::string_view> {}(type.name());
}

void DispatchTree::on_key_down(KeyDownListener listener) {
    m_nodes[current()].key_down_listeners.push_back(std::move(listener));
}

void DispatchTree::on_key_up(KeyUpListener listener) {
    m_nodes[current()].key_up_listeners.push_back(std::move(listener));
}

std::optional<DispatchTree::NodeId> DispatchTree::focusable_node(FocusId focus) const {
    auto it = m_focusable.find(focus);
    if (it == m_focusable.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<DispatchTree::NodeId> DispatchTree::dispatch_path(NodeId node) const {
    std::vector<NodeId> path;
    std::optional<NodeId> current = node;
    while (current) {
        path.push_back(*current);
        current = m_nodes[*current].parent;
    }
    // Climbing from node 5 through parents 2 and 0 gives 5, 2, 0, turned here into 0, 2, 5.
    std::ranges::reverse(path);
    return path;
}

std::vector<DispatchTree::NodeId> DispatchTree::focus_dispatch_path(std::optional<FocusId> focus) const {
    if (m_nodes.empty()) {
        return {};
    }
    if (focus) {
        if (auto node = focusable_node(*focus)) {
            return dispatch_path(*node);
        }
    }
    return { 0 };
}

std::vector<FocusId> DispatchTree::focus_path(std::optional<FocusId> focus) const {
    std::vector<FocusId> ids;
    if (!focus) {
        return ids;
    }
    auto node = focusable_node(*focus);
    if (!node) {
        // A focus that no node tracks is still reported, by its id alone.
        ids.push_back(*focus);
        return ids;
    }
    for (NodeId id : dispatch_path(*node)) {
        if (m_nodes[id].focus) {
            ids.push_back(m_nodes[id].focus->id());
        }
    }
    return ids;
}

std::vector<const KeyContext*> DispatchTree::context_stack(const std::vector<NodeId>& path) const {
    std::vector<const KeyContext*> stack;
    for (NodeId id : path) {
        if (m_nodes[id].context) {
            // Points into m_nodes, so the result must be dropped before the next push or clear().
            stack.push_back(&*m_nodes[id].context);
        }
    }
    return stack;
}

std::vector<FocusHandle> DispatchTree::tab_stops() const {
    std::vector<FocusHandle> stops;
    for (const Node& node : m_nodes) {
        if (node.focus && node.focus->is_tab_stop()) {
            stops.push_back(*node.focus);
        }
    }
    // Stability keeps push order among equals: indices 1, 0, 0 come out as second, third, first.
    std::ranges::stable_sort(
        stops, [](const FocusHandle& a, const FocusHandle& b) { return a.tab_index() < b.tab_index(); });
    return stops;
}

} // namespace ui
