#pragma once

// The building blocks of a summary tree: seek bias, dimensions, and the reference-counted
// immutable nodes. Nodes are shared between trees; a node is changed in place only while a
// single tree holds it, otherwise it is copied first (copy-on-write), so copies of a tree stay
// independent.

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rope/sum_tree/array_vec.h"

namespace sum_tree {

// Where a seek stops when the target falls exactly on the boundary between two items: Left stops
// at the item that ends there, Right at the item that starts there.
enum class Bias : uint8_t { Left, Right };

// Nodes hold between tree_base and 2 * tree_base children (the root and edges of slices may hold
// fewer).
inline constexpr size_t tree_base = 8;
inline constexpr size_t max_children = 2 * tree_base;

template <typename Item>
using SummaryOf = std::remove_cvref_t<decltype(std::declval<const Item&>().summary())>;

// A summary is a default-constructible identity plus an associative, possibly order-sensitive
// `add_summary` that appends the summary of the items to its right.
template <typename S>
concept Summary = std::default_initializable<S> && std::copyable<S> && requires(S& s, const S& other) {
    s.add_summary(other);
};

// An item of a tree: it reports its summary.
template <typename Item>
concept TreeItem = std::copyable<Item> && requires(const Item& item) {
    { item.summary() } -> Summary;
};

// A dimension is a value derived from summaries (a count, a position): it starts at zero and
// grows by the summaries of the items passed over.
template <typename D, typename S>
concept Dimension = std::default_initializable<D> && std::copyable<D> && requires(D& d, const S& s) {
    d.add_summary(s);
};

// Several dimensions tracked by one cursor: `cursor.start().get<Rows>()` or structured bindings.
// Seeking compares the target with the member of the target's type.
template <typename... Ds> struct Dimensions : std::tuple<Ds...> {
    using std::tuple<Ds...>::tuple;

    template <typename S> void add_summary(const S& summary) {
        std::apply([&](auto&... ds) { (ds.add_summary(summary), ...); }, as_tuple());
    }
    template <typename D> const D& get() const { return std::get<D>(as_tuple()); }

    std::tuple<Ds...>& as_tuple() { return *this; }
    const std::tuple<Ds...>& as_tuple() const { return *this; }
};

// Compares a seek target with a cursor position: a target may define `compare(position)`, be one
// of the position's dimensions, or be of the position's own type.
template <typename Target, typename D>
std::weak_ordering seek_compare(const Target& target, const D& position) {
    if constexpr (requires { target.compare(position); }) {
        return target.compare(position);
    } else if constexpr (!std::is_same_v<Target, D> && requires { position.template get<Target>(); }) {
        return target <=> position.template get<Target>();
    } else {
        return target <=> position;
    }
}

namespace detail {

template <typename Item> struct Node;

// An owning, counted reference to an immutable node (atomic counts: trees may be handed to
// other threads).
template <typename Item> class NodeRef {
public:
    NodeRef() = default;
    explicit NodeRef(Node<Item>* adopted) : m_node(adopted) {}
    NodeRef(const NodeRef& other) : m_node(other.m_node) { retain(); }
    NodeRef(NodeRef&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    NodeRef& operator=(const NodeRef& other) {
        if (m_node != other.m_node) {
            other.retain();
            release();
            m_node = other.m_node;
        }
        return *this;
    }
    NodeRef& operator=(NodeRef&& other) noexcept {
        if (this != &other) {
            release();
            m_node = std::exchange(other.m_node, nullptr);
        }
        return *this;
    }
    ~NodeRef() { release(); }

    Node<Item>* get() const { return m_node; }
    Node<Item>* operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }
    bool is_unique() const { return m_node->refs.load(std::memory_order_acquire) == 1; }

private:
    void retain() const {
        if (m_node) {
            m_node->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void release();

    Node<Item>* m_node { nullptr };
};

template <typename Item> struct Node {
    using Summary = SummaryOf<Item>;

    explicit Node(uint8_t node_height) : height(node_height) {}
    Node(const Node& other) : height(other.height), summary(other.summary), summaries(other.summaries) {}

    bool is_leaf() const { return height == 0; }
    size_t count() const { return summaries.size(); }
    bool is_underflowing() const { return summaries.size() < tree_base; }
    void recompute_summary() {
        // A local total: adding into the member would reload it after every store.
        Summary total {};
        for (const auto& s : summaries) {
            total.add_summary(s);
        }
        summary = total;
    }

    mutable std::atomic<uint32_t> refs { 1 };
    uint8_t height { 0 };
    Summary summary {};
    // One per item in a leaf, one per child otherwise.
    ArrayVec<Summary, max_children> summaries;
};

template <typename Item> struct LeafNode : Node<Item> {
    LeafNode() : Node<Item>(0) {}
    ArrayVec<Item, max_children> items;
};

template <typename Item> struct InternalNode : Node<Item> {
    explicit InternalNode(uint8_t height) : Node<Item>(height) {}
    ArrayVec<NodeRef<Item>, max_children> children;
};

// Asks for a node's summaries (and a leaf item's bytes) ahead of the scan that reads them, so
// their cache misses overlap instead of following one another.
inline void prefetch_bytes(const void* start, size_t size) {
    const char* bytes = static_cast<const char*>(start);
    for (size_t offset = 0; offset < size; offset += 64) {
        __builtin_prefetch(bytes + offset);
    }
}

// The header, the summaries and, for an internal node, the child pointers: all a seek reads.
template <typename Item> void prefetch_node(const Node<Item>* node) {
    prefetch_bytes(node, sizeof(InternalNode<Item>));
}

template <typename Item> LeafNode<Item>* as_leaf(Node<Item>* node) {
    return static_cast<LeafNode<Item>*>(node);
}
template <typename Item> const LeafNode<Item>* as_leaf(const Node<Item>* node) {
    return static_cast<const LeafNode<Item>*>(node);
}
template <typename Item> InternalNode<Item>* as_internal(Node<Item>* node) {
    return static_cast<InternalNode<Item>*>(node);
}
template <typename Item> const InternalNode<Item>* as_internal(const Node<Item>* node) {
    return static_cast<const InternalNode<Item>*>(node);
}

template <typename Item> void NodeRef<Item>::release() {
    if (m_node && m_node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (m_node->is_leaf()) {
            delete as_leaf(m_node);
        } else {
            delete as_internal(m_node);
        }
    }
    m_node = nullptr;
}

// The node behind `ref`, ready to be changed: the node itself when `ref` is its only holder,
// otherwise a copy that replaces it in `ref`.
template <typename Item> Node<Item>* make_mut(NodeRef<Item>& ref) {
    if (ref.is_unique()) {
        return ref.get();
    }
    if (ref->is_leaf()) {
        ref = NodeRef<Item>(new LeafNode<Item>(*as_leaf(ref.get())));
    } else {
        ref = NodeRef<Item>(new InternalNode<Item>(*as_internal(ref.get())));
    }
    return ref.get();
}

} // namespace detail
} // namespace sum_tree

template <typename... Ds>
struct std::tuple_size<sum_tree::Dimensions<Ds...>> : std::integral_constant<size_t, sizeof...(Ds)> {};

template <size_t I, typename... Ds>
struct std::tuple_element<I, sum_tree::Dimensions<Ds...>> : std::tuple_element<I, std::tuple<Ds...>> {};
