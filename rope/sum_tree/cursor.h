#pragma once

// Cursor<Item, D>: a position in a SumTree, measured in the dimension D (which may be
// Dimensions<A, B, ...> to track several at once). `seek` moves to the item where a target value
// of D falls, in O(log n); `start()` is D at the item's start; `slice` and `suffix` cut out the
// items passed over as new trees that share nodes with the original.
// The cursor points into the tree: the tree must outlive it and stay unchanged meanwhile.

#include "rope/sum_tree/sum_tree.h"

namespace sum_tree {

template <typename Item, typename D> class Cursor {
public:
    using Summary = SummaryOf<Item>;
    using Node = detail::Node<Item>;
    using NodeRef = detail::NodeRef<Item>;

    explicit Cursor(const SumTree<Item>& tree) : m_root(tree.root()) {}

    // Back to the state before any seek: the next seek starts from the first item.
    void reset() {
        m_stack.clear();
        m_position = D {};
        m_state = State::Unsought;
    }

    // Moves to the first item whose end lies after the target (Bias::Right) or at or after it
    // (Bias::Left), from the start of the tree. Returns whether the cursor's start equals the
    // target.
    template <typename Target> bool seek(const Target& target, Bias bias) {
        reset();
        return seek_forward(target, bias);
    }

    // The same from the current position; the target must not lie before it.
    template <typename Target> bool seek_forward(const Target& target, Bias bias) {
        NoAggregate aggregate;
        seek_internal(target, bias, aggregate);
        return seek_compare(target, m_position) == 0;
    }

    // Seeks forward and returns the items passed over as a tree.
    template <typename Target> SumTree<Item> slice(const Target& end, Bias bias) {
        SliceAggregate aggregate;
        seek_internal(end, bias, aggregate);
        return aggregate.finish();
    }

    // The items from the current one to the end; the cursor ends past the last item.
    SumTree<Item> suffix() {
        SliceAggregate aggregate;
        seek_internal(EndTarget {}, Bias::Right, aggregate);
        return aggregate.finish();
    }

    // Seeks forward and returns the summary of the items passed over, as the dimension Output.
    template <typename Output, typename Target> Output summary(const Target& end, Bias bias) {
        SummaryAggregate<Output> aggregate;
        seek_internal(end, bias, aggregate);
        return std::move(aggregate.output);
    }

    const Item* item() const {
        if (m_state != State::Positioned) {
            return nullptr;
        }
        const auto& top = m_stack.back();
        return &detail::as_leaf(top.node)->items[top.index];
    }
    const Summary* item_summary() const {
        if (m_state != State::Positioned) {
            return nullptr;
        }
        const auto& top = m_stack.back();
        return &top.node->summaries[top.index];
    }
    // D at the start of the current item; past the end, the whole tree's extent; before the
    // start, zero.
    const D& start() const { return m_position; }
    D end() const {
        D end = m_position;
        if (const auto* summary = item_summary()) {
            end.add_summary(*summary);
        }
        return end;
    }
    bool is_at_end() const { return m_state == State::AtEnd || (m_state == State::Unsought && !m_root); }

    // Moves to the next item; from before the start (or before any seek) to the first one.
    void next() {
        if (m_state == State::AtEnd || !m_root) {
            m_state = State::AtEnd;
            return;
        }
        if (m_state != State::Positioned) {
            m_stack.clear();
            m_position = D {};
            m_stack.push_back({ m_root, 0, D {} });
            descend_first();
            m_state = State::Positioned;
            return;
        }
        auto& leaf = m_stack.back();
        leaf.position.add_summary(leaf.node->summaries[leaf.index]);
        ++leaf.index;
        m_position = leaf.position;
        while (m_stack.back().index == m_stack.back().node->count()) {
            m_stack.pop_back();
            if (m_stack.empty()) {
                m_state = State::AtEnd;
                return;
            }
            auto& parent = m_stack.back();
            parent.position = m_position;
            ++parent.index;
        }
        descend_first();
    }

    // Moves to the previous item; from past the end (or before any seek) to the last one, and
    // from the first item to before the start.
    void prev() {
        if (m_state == State::BeforeStart || !m_root) {
            m_state = State::BeforeStart;
            return;
        }
        if (m_state != State::Positioned) {
            m_stack.clear();
            m_stack.push_back({ m_root, static_cast<uint32_t>(m_root->count() - 1), D {} });
            m_stack.back().position = prefix(m_root, m_root->count() - 1, D {});
            descend_last();
            m_state = State::Positioned;
            return;
        }
        while (m_stack.back().index == 0) {
            m_stack.pop_back();
            if (m_stack.empty()) {
                m_position = D {};
                m_state = State::BeforeStart;
                return;
            }
        }
        auto& entry = m_stack.back();
        --entry.index;
        entry.position = prefix(entry.node, entry.index, node_start(m_stack.size() - 1));
        descend_last();
    }

private:
    enum class State : uint8_t { Unsought, Positioned, AtEnd, BeforeStart };

    // `position` is D at the start of child (or item) `index`.
    struct Entry {
        const Node* node;
        uint32_t index;
        D position;
    };

    struct EndTarget {
        std::weak_ordering compare(const D&) const { return std::weak_ordering::greater; }
    };

    struct NoAggregate {
        void push_item(const Item&, const Summary&) {}
        void push_tree(const NodeRef&) {}
        void end_leaf() {}
    };

    struct SliceAggregate {
        void push_item(const Item& item, const Summary& summary) {
            leaf_summaries.push_back(summary);
            leaf_items.push_back(item);
        }
        void push_tree(const NodeRef& node) { tree.append(SumTree<Item>(node)); }
        void end_leaf() {
            if (leaf_items.empty()) {
                return;
            }
            auto* leaf = new detail::LeafNode<Item>;
            leaf->summaries = std::move(leaf_summaries);
            leaf->items = std::move(leaf_items);
            leaf->recompute_summary();
            tree.append(SumTree<Item>(NodeRef(leaf)));
            leaf_summaries.clear();
            leaf_items.clear();
        }
        SumTree<Item> finish() { return std::move(tree); }

        SumTree<Item> tree;
        ArrayVec<Summary, max_children> leaf_summaries;
        ArrayVec<Item, max_children> leaf_items;
    };

    template <typename Output> struct SummaryAggregate {
        void push_item(const Item&, const Summary& summary) { output.add_summary(summary); }
        void push_tree(const NodeRef& node) { output.add_summary(node->summary); }
        void end_leaf() {}
        Output output {};
    };

    template <typename Target, typename Aggregate>
    void seek_internal(const Target& target, Bias bias, Aggregate& aggregate) {
        if (m_state == State::AtEnd || !m_root) {
            m_state = State::AtEnd;
            return;
        }
        if (m_state != State::Positioned) {
            m_stack.clear();
            m_position = D {};
            m_stack.push_back({ m_root, 0, D {} });
        }
        auto passes = [&](const D& end) {
            auto order = seek_compare(target, end);
            return order > 0 || (order == 0 && bias == Bias::Right);
        };
        bool ascending = false;
        while (!m_stack.empty()) {
            auto& entry = m_stack.back();
            const Node* node = entry.node;
            if (ascending) {
                ++entry.index;
                entry.position = m_position;
            }
            if (node->is_leaf()) {
                const auto* leaf = detail::as_leaf(node);
                for (; entry.index < node->count(); ++entry.index) {
                    D end = entry.position;
                    end.add_summary(node->summaries[entry.index]);
                    if (!passes(end)) {
                        aggregate.end_leaf();
                        m_position = entry.position;
                        m_state = State::Positioned;
                        return;
                    }
                    aggregate.push_item(leaf->items[entry.index], node->summaries[entry.index]);
                    entry.position = std::move(end);
                }
                aggregate.end_leaf();
                m_position = entry.position;
            } else {
                const auto* internal = detail::as_internal(node);
                bool descended = false;
                for (; entry.index < node->count(); ++entry.index) {
                    D end = entry.position;
                    end.add_summary(node->summaries[entry.index]);
                    if (!passes(end)) {
                        m_stack.push_back({ internal->children[entry.index].get(), 0, entry.position });
                        descended = true;
                        break;
                    }
                    aggregate.push_tree(internal->children[entry.index]);
                    entry.position = std::move(end);
                }
                if (descended) {
                    ascending = false;
                    continue;
                }
                m_position = entry.position;
            }
            m_stack.pop_back();
            ascending = true;
        }
        m_state = State::AtEnd;
    }

    // D at the start of the node at stack depth `depth`.
    D node_start(size_t depth) const { return depth == 0 ? D {} : m_stack[depth - 1].position; }

    static D prefix(const Node* node, size_t count, D start) {
        for (size_t i = 0; i < count; ++i) {
            start.add_summary(node->summaries[i]);
        }
        return start;
    }

    void descend_first() {
        while (!m_stack.back().node->is_leaf()) {
            const auto& top = m_stack.back();
            m_stack.push_back({ detail::as_internal(top.node)->children[top.index].get(), 0, top.position });
        }
        m_position = m_stack.back().position;
    }

    void descend_last() {
        while (!m_stack.back().node->is_leaf()) {
            const auto& top = m_stack.back();
            const Node* child = detail::as_internal(top.node)->children[top.index].get();
            uint32_t last = static_cast<uint32_t>(child->count() - 1);
            D position = prefix(child, last, top.position);
            m_stack.push_back({ child, last, std::move(position) });
        }
        m_position = m_stack.back().position;
    }

    const Node* m_root;
    ArrayVec<Entry, 48> m_stack;
    D m_position {};
    State m_state { State::Unsought };
};

} // namespace sum_tree
