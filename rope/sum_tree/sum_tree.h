#pragma once

// SumTree<Item>: a persistent B-tree of items whose nodes carry the summary of their items.
// Copying a tree is O(1): trees share nodes and copy only the path they change. Summaries
// combine associatively (left to right) and give dimensions (counts, positions) that cursors seek
// by in O(log n): `auto c = tree.cursor<Rows>(); c.seek(Rows { 10 }, Bias::Right); c.item();`.
// Slices, suffixes and append splice trees together in O(log n).
// Not synchronised: one thread changes a tree; copies may go to other threads.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <vector>

#include "base/error.h"
#include "rope/sum_tree/node.h"

namespace sum_tree {

template<typename Item, typename D> class Cursor;

// The item a seek stops at and the position where it starts; `item` is null past the end, where
// `start` is the extent of the whole tree.
template<typename Item, typename D> struct Found {
    const Item* item { nullptr };
    const SummaryOf<Item>* summary { nullptr };
    D start {};
};

// Items with a key keep a sorted tree that `SumTree::edit` inserts into and removes from. The key
// is itself a dimension: the largest key of the summarised items.
template<typename Item> using KeyOf = std::remove_cvref_t<decltype(std::declval<const Item&>().key())>;

template<typename Item> struct Edit {
    static Edit insert(Item item) {
        auto key = item.key();
        return Edit { std::move(item), std::move(key) };
    }
    static Edit remove(KeyOf<Item> key) { return Edit { std::nullopt, std::move(key) }; }

    std::optional<Item> item; // none: remove the item with `key`
    KeyOf<Item> key;
};

template<typename Item> class SumTree {
public:
    using Summary = SummaryOf<Item>;
    using Node = detail::Node<Item>;
    using NodeRef = detail::NodeRef<Item>;
    using Leaf = detail::LeafNode<Item>;
    using Internal = detail::InternalNode<Item>;

    SumTree() = default;
    explicit SumTree(Item item) {
        auto* leaf = new Leaf;
        leaf->summaries.push_back(item.summary());
        leaf->items.push_back(std::move(item));
        leaf->summary = leaf->summaries[0];
        m_root = NodeRef(leaf);
    }
    explicit SumTree(NodeRef root) : m_root(std::move(root)) {}

    // Builds a balanced tree bottom-up from items pushed in order, without an intermediate list.
    class Builder {
    public:
        void push(Item item) {
            if (!m_leaf || m_leaf->items.full()) {
                m_leaf = new Leaf;
                m_level.emplace_back(m_leaf);
            }
            m_leaf->summaries.push_back(item.summary());
            m_leaf->summary.add_summary(m_leaf->summaries.back());
            m_leaf->items.push_back(std::move(item));
        }
        SumTree finish() {
            m_leaf = nullptr;
            return from_level(std::move(m_level));
        }

    private:
        std::vector<NodeRef> m_level;
        Leaf* m_leaf { nullptr };
    };

    template<std::ranges::input_range R> static SumTree from_items(R&& items) {
        Builder builder;
        for (auto&& item : items) {
            builder.push(std::forward<decltype(item)>(item));
        }
        return builder.finish();
    }

    bool is_empty() const { return !m_root; }
    const Summary& summary() const { return m_root ? m_root->summary : empty_summary(); }
    template<typename D> D extent() const {
        D d {};
        d.add_summary(summary());
        return d;
    }
    // 0 for an empty tree or a single leaf.
    size_t height() const { return m_root ? m_root->height : 0; }
    const Node* root() const { return m_root.get(); }
    bool ptr_eq(const SumTree& other) const { return m_root.get() == other.m_root.get(); }

    void push(Item item) { append(SumTree(std::move(item))); }
    template<std::ranges::input_range R> void extend(R&& items) {
        append(from_items(std::forward<R>(items)));
    }

    // Concatenates `other` after this tree's items in O(log n).
    void append(SumTree other) {
        if (other.is_empty()) {
            return;
        }
        if (is_empty()) {
            *this = std::move(other);
            return;
        }
        if (height() < other.height()) {
            for (const auto& child : detail::as_internal(other.m_root.get())->children) {
                append(SumTree(child));
            }
            return;
        }
        if (auto split = push_tree_recursive(m_root, std::move(other.m_root))) {
            auto* root = new Internal(static_cast<uint8_t>(m_root->height + 1));
            root->summaries.push_back(m_root->summary);
            root->summaries.push_back(split->summary);
            root->children.push_back(std::move(m_root));
            root->children.push_back(std::move(split));
            root->recompute_summary();
            m_root = NodeRef(root);
        }
    }

    template<typename D> Cursor<Item, D> cursor() const { return Cursor<Item, D>(*this); }

    // The index of the child of `node` where a seek for `target` goes on, adding the summaries
    // of the children it passes to `start`; `node->count()` when it passes them all.
    template<typename D, typename Target>
    static size_t seek_child(const Node& node, const Target& target, Bias bias, D& start) {
        size_t i = 0;
        for (; i < node.count(); ++i) {
            D end = start;
            end.add_summary(node.summaries[i]);
            auto order = seek_compare(target, end);
            if (order > 0 || (order == 0 && bias == Bias::Right)) {
                start = std::move(end);
            } else {
                break;
            }
        }
        return i;
    }

    // A single descent to the item where a seek for `target` stops, without a cursor.
    template<typename D, typename Target> Found<Item, D> find(const Target& target, Bias bias) const {
        Found<Item, D> found;
        const Node* node = m_root.get();
        while (node) {
            size_t i = seek_child(*node, target, bias, found.start);
            if (i == node->count()) {
                return found;
            }
            if (node->is_leaf()) {
                found.item = &detail::as_leaf(node)->items[i];
                found.summary = &node->summaries[i];
                detail::prefetch_bytes(found.item, std::min<size_t>(sizeof(Item), 512));
                return found;
            }
            node = detail::as_internal(node)->children[i].get();
            detail::prefetch_node(node);
        }
        return found;
    }

    // Replaces the item where a seek for `target` stops by the items that
    // `edit(const Item&, const D& start, ArrayVec<Item, max_children>& replacement)` puts into
    // `replacement` (none removes it). When `edit` returns false, nothing changes. Only the path
    // to the item is copied (or changed in place when no other tree shares it): the cheap way
    // to change one item. Returns whether an item was replaced.
    template<typename D, typename Target, typename F>
    bool splice_item(const Target& target, Bias bias, F&& edit) {
        ArrayVec<uint8_t, 64> path;
        Found<Item, D> found;
        const Node* node = m_root.get();
        while (node) {
            size_t i = seek_child(*node, target, bias, found.start);
            if (i == node->count()) {
                return false;
            }
            path.push_back(static_cast<uint8_t>(i));
            if (node->is_leaf()) {
                found.item = &detail::as_leaf(node)->items[i];
                detail::prefetch_bytes(found.item, std::min<size_t>(sizeof(Item), 512));
                break;
            }
            node = detail::as_internal(node)->children[i].get();
            detail::prefetch_node(node);
        }
        if (!found.item) {
            return false;
        }
        ArrayVec<Item, max_children> replacement;
        if (!edit(*found.item, std::as_const(found.start), replacement)) {
            return false;
        }
        NodeRef split;
        bool emptied = splice_recursive(m_root, path.span(), replacement, split);
        if (emptied) {
            m_root = NodeRef();
        } else if (split) {
            auto* root = new Internal(static_cast<uint8_t>(m_root->height + 1));
            root->summaries.push_back(m_root->summary);
            root->summaries.push_back(split->summary);
            root->children.push_back(std::move(m_root));
            root->children.push_back(std::move(split));
            root->recompute_summary();
            m_root = NodeRef(root);
        }
        collapse_root();
        return true;
    }

    // Inserts and removes items by key in a tree sorted by key; an insert replaces an item with
    // the same key; of several edits of one key the last wins.
    template<typename It = Item>
    requires Dimension<KeyOf<It>, Summary>
    void edit(std::vector<Edit<It>> edits) {
        using Key = KeyOf<It>;
        std::stable_sort(edits.begin(), edits.end(),
                         [](const auto& a, const auto& b) { return a.key < b.key; });
        SumTree result;
        auto cursor = this->template cursor<Key>();
        for (size_t i = 0; i < edits.size(); ++i) {
            if (i + 1 < edits.size() && !(edits[i].key < edits[i + 1].key)) {
                continue;
            }
            auto& edit = edits[i];
            result.append(cursor.slice(edit.key, Bias::Left));
            if (auto* item = cursor.item(); item && item->key() == edit.key) {
                cursor.next();
            }
            if (edit.item) {
                result.push(std::move(*edit.item));
            }
        }
        result.append(cursor.suffix());
        *this = std::move(result);
    }

    // The item with `key` in a tree sorted by key.
    template<typename It = Item>
    requires Dimension<KeyOf<It>, Summary>
    const Item* get(const KeyOf<It>& key) const {
        auto found = find<KeyOf<It>>(key, Bias::Left);
        return found.item && found.item->key() == key ? found.item : nullptr;
    }

    const Item* first() const {
        const Node* node = m_root.get();
        while (node && !node->is_leaf()) {
            node = detail::as_internal(node)->children.front().get();
        }
        return node ? &detail::as_leaf(node)->items.front() : nullptr;
    }
    const Item* last() const {
        const Node* node = m_root.get();
        while (node && !node->is_leaf()) {
            node = detail::as_internal(node)->children.back().get();
        }
        return node ? &detail::as_leaf(node)->items.back() : nullptr;
    }

    // Bytes held by the tree's nodes and their items (a node shared by several trees counts in each).
    size_t memory_usage() const { return m_root ? memory_usage(m_root.get()) : 0; }

    class Iterator;
    Iterator begin() const { return Iterator(m_root.get()); }
    std::default_sentinel_t end() const { return {}; }
    std::vector<Item> items() const { return std::vector<Item>(begin(), Iterator()); }

private:
    static const Summary& empty_summary() {
        static const Summary empty {};
        return empty;
    }

    static SumTree from_level(std::vector<NodeRef> level) {
        if (level.empty()) {
            return SumTree();
        }
        uint8_t height = 0;
        while (level.size() > 1) {
            ++height;
            std::vector<NodeRef> parents;
            Internal* parent = nullptr;
            for (auto& child : level) {
                if (!parent || parent->children.full()) {
                    parent = new Internal(height);
                    parents.emplace_back(parent);
                }
                parent->summaries.push_back(child->summary);
                parent->summary.add_summary(child->summary);
                parent->children.push_back(std::move(child));
            }
            level = std::move(parents);
        }
        return SumTree(std::move(level.front()));
    }

    void collapse_root() {
        while (m_root && !m_root->is_leaf() && m_root->count() == 1) {
            NodeRef child = detail::as_internal(m_root.get())->children[0];
            m_root = std::move(child);
        }
    }

    template<typename T> using Run = ArrayVec<T, 2 * max_children>;

    static ArrayVec<Item, max_children>& entries_of(Leaf* node) { return node->items; }
    static ArrayVec<NodeRef, max_children>& entries_of(Internal* node) { return node->children; }
    static Leaf* new_sibling(Leaf*) { return new Leaf; }
    static Internal* new_sibling(Internal* node) { return new Internal(node->height); }

    // Appends `extra` (items or children) to the node, or, when they do not fit, splits the whole
    // run in two halves and returns the right half as a new node.
    template<typename NodeT, typename Entry>
    static NodeRef append_or_split(NodeT* node, Run<Summary>& extra_summaries, Run<Entry>& extra) {
        auto& summaries = node->summaries;
        auto& entries = entries_of(node);
        size_t count = entries.size();
        size_t total = count + extra.size();
        if (total <= max_children) {
            for (size_t i = 0; i < extra.size(); ++i) {
                summaries.push_back(std::move(extra_summaries[i]));
                entries.push_back(std::move(extra[i]));
            }
            node->recompute_summary();
            return NodeRef();
        }
        size_t left_count = (total + 1) / 2;
        NodeT* right = new_sibling(node);
        for (size_t i = left_count; i < total; ++i) {
            if (i < count) {
                right->summaries.push_back(std::move(summaries[i]));
                entries_of(right).push_back(std::move(entries[i]));
            } else {
                right->summaries.push_back(std::move(extra_summaries[i - count]));
                entries_of(right).push_back(std::move(extra[i - count]));
            }
        }
        if (count > left_count) {
            summaries.truncate(left_count);
            entries.truncate(left_count);
        } else {
            for (size_t i = 0; i < left_count - count; ++i) {
                summaries.push_back(std::move(extra_summaries[i]));
                entries.push_back(std::move(extra[i]));
            }
        }
        node->recompute_summary();
        right->recompute_summary();
        return NodeRef(right);
    }

    // Appends `other`, whose height is at most that of `ref`, along the right edge of `ref`.
    // Returns the right sibling split off when the node overflowed.
    static NodeRef push_tree_recursive(NodeRef& ref, NodeRef other) {
        if (ref->height == other->height && !ref->is_underflowing() && !other->is_underflowing()) {
            // Both are fit to be siblings: share `other` rather than copy its entries.
            return other;
        }
        Node* node = detail::make_mut(ref);
        if (node->is_leaf()) {
            const auto* other_leaf = detail::as_leaf(other.get());
            Run<Summary> summaries;
            Run<Item> items;
            for (size_t i = 0; i < other_leaf->count(); ++i) {
                summaries.push_back(other_leaf->summaries[i]);
                items.push_back(other_leaf->items[i]);
            }
            return append_or_split(detail::as_leaf(node), summaries, items);
        }
        auto* internal = detail::as_internal(node);
        size_t height_delta = internal->height - other->height;
        Run<Summary> summaries;
        Run<NodeRef> children;
        if (height_delta == 0) {
            const auto* other_internal = detail::as_internal(other.get());
            for (size_t i = 0; i < other_internal->count(); ++i) {
                summaries.push_back(other_internal->summaries[i]);
                children.push_back(other_internal->children[i]);
            }
        } else if (height_delta == 1 && !other->is_underflowing()) {
            summaries.push_back(other->summary);
            children.push_back(std::move(other));
        } else {
            NodeRef split = push_tree_recursive(internal->children.back(), std::move(other));
            internal->summaries.back() = internal->children.back()->summary;
            if (split) {
                summaries.push_back(split->summary);
                children.push_back(std::move(split));
            }
        }
        return append_or_split(internal, summaries, children);
    }

    // Replaces the item at `path` by `replacement`. Returns true when the node became empty (the
    // caller removes it); `split` receives a new right sibling when the node overflowed.
    static bool splice_recursive(NodeRef& ref, std::span<const uint8_t> path,
                                 ArrayVec<Item, max_children>& replacement, NodeRef& split) {
        Node* node = detail::make_mut(ref);
        size_t index = path.front();
        if (node->is_leaf() && replacement.size() == 1) {
            // The common edit: one item changed in place.
            auto* leaf = detail::as_leaf(node);
            leaf->summaries[index] = replacement[0].summary();
            leaf->items[index] = std::move(replacement[0]);
            leaf->recompute_summary();
            return false;
        }
        if (node->is_leaf()) {
            Run<Summary> summaries;
            Run<Item> items;
            for (auto& item : replacement) {
                summaries.push_back(item.summary());
                items.push_back(std::move(item));
            }
            return splice_entries(detail::as_leaf(node), index, summaries, items, split);
        }
        auto* internal = detail::as_internal(node);
        NodeRef child_split;
        bool emptied = splice_recursive(internal->children[index], path.subspan(1), replacement, child_split);
        if (!emptied && !child_split) {
            internal->summaries[index] = internal->children[index]->summary;
            internal->recompute_summary();
            return false;
        }
        Run<Summary> summaries;
        Run<NodeRef> children;
        if (!emptied) {
            summaries.push_back(internal->children[index]->summary);
            children.push_back(std::move(internal->children[index]));
        }
        if (child_split) {
            summaries.push_back(child_split->summary);
            children.push_back(std::move(child_split));
        }
        return splice_entries(internal, index, summaries, children, split);
    }

    // Replaces entry `index` of a node by `new_entries`, splitting the node when they overflow it.
    // The run never exceeds two nodes: at most max_children - 1 old entries stay.
    template<typename NodeT, typename Entry>
    static bool splice_entries(NodeT* node, size_t index, Run<Summary>& new_summaries,
                               Run<Entry>& new_entries, NodeRef& split) {
        auto& entries = entries_of(node);
        for (size_t i = index + 1; i < entries.size(); ++i) {
            new_summaries.push_back(std::move(node->summaries[i]));
            new_entries.push_back(std::move(entries[i]));
        }
        node->summaries.truncate(index);
        entries.truncate(index);
        if (entries.empty() && new_entries.empty()) {
            return true;
        }
        split = append_or_split(node, new_summaries, new_entries);
        return false;
    }

    static size_t memory_usage(const Node* node) {
        if (node->is_leaf()) {
            size_t total = sizeof(Leaf);
            // Items that keep their contents elsewhere say how much.
            if constexpr (requires(const Item& item) { item.heap_size(); }) {
                for (const Item& item : detail::as_leaf(node)->items) {
                    total += item.heap_size();
                }
            }
            return total;
        }
        size_t total = sizeof(Internal);
        for (const auto& child : detail::as_internal(node)->children) {
            total += memory_usage(child.get());
        }
        return total;
    }

    NodeRef m_root;
};

// Walks the items in order.
template<typename Item> class SumTree<Item>::Iterator {
public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    explicit Iterator(const Node* root) {
        if (root) {
            m_stack.push_back({ root, 0 });
            descend();
        }
    }

    const Item& operator*() const {
        const auto& top = m_stack.back();
        return detail::as_leaf(top.node)->items[top.index];
    }
    const Item* operator->() const { return &**this; }
    Iterator& operator++() {
        ++m_stack.back().index;
        while (!m_stack.empty() && m_stack.back().index == m_stack.back().node->count()) {
            m_stack.pop_back();
            if (!m_stack.empty()) {
                ++m_stack.back().index;
            }
        }
        descend();
        return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return m_stack.empty(); }
    bool operator==(const Iterator& other) const {
        if (m_stack.empty() || other.m_stack.empty()) {
            return m_stack.empty() == other.m_stack.empty();
        }
        return &**this == &*other;
    }

private:
    void descend() {
        while (!m_stack.empty() && !m_stack.back().node->is_leaf()) {
            const auto& top = m_stack.back();
            m_stack.push_back({ detail::as_internal(top.node)->children[top.index].get(), 0 });
        }
    }

    struct Entry {
        const Node* node;
        size_t index;
    };
    ArrayVec<Entry, 64> m_stack;
};

} // namespace sum_tree

#include "rope/sum_tree/cursor.h"
