/*
 * Keeps sets of ranged decorations in step with the text and finds those that overlap given
 * ranges. Setting a collection sorts positions by start and builds the largest-end table over
 * them; lookups walk that table to skip whole subtrees. An edit rewrites the ranges, drops
 * decorations left empty and rebuilds the table. Lookups return pointers into the stored lists, so
 * they must not be kept across a change to the collection.
 */
#pragma once

// The code editor's decorations: any number of collections by id, each with an implicit
// interval tree over its ranges (positions sorted by start, the middle of each slice as the node,
// and the largest end per subtree), so the decorations overlapping a range are found in
// logarithmic time plus the hits. Every edit shifts, shrinks or drops the decorations it touches.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "velloc/input/decorations.h"

namespace velloc {

using DecorationCollectionId = uint64_t;

// The tree has no links: the node of a slice [lo, hi) of `order` is its middle. `build` and
// `query` must therefore halve slices in the same way, starting from the full length.
template<typename T> struct DecorationEntries {
    std::vector<T> decorations;
    // Positions into `decorations`, sorted by range start.
    std::vector<size_t> order;
    // Indexed by place in `order`, not by position in `decorations`. Each slot holds the largest
    // end in the subtree whose node it is.
    std::vector<size_t> max_end;

    static DecorationEntries from(std::vector<T> list) {
        DecorationEntries entries;
        entries.decorations = std::move(list);
        entries.order.resize(entries.decorations.size());
        for (size_t i = 0; i < entries.order.size(); ++i) {
            entries.order[i] = i;
        }
        // Sorts positions and leaves the list in the caller's order; equal starts keep that order
        // too.
        std::stable_sort(entries.order.begin(), entries.order.end(), [&](size_t a, size_t b) {
            return entries.decorations[a].range.start < entries.decorations[b].range.start;
        });
        entries.rebuild();
        return entries;
    }
    // Has to run after a change to `order` or to the ranges, or `query` would skip subtrees by
    // outdated ends.
    void rebuild() {
        max_end.assign(order.size(), 0);
        build(0, order.size());
    }
    // Returns the largest end in the slice, 0 for an empty one. For ranges 0-10, 2-3 and 5-8 the
    // root is slot 1, and the table becomes 10, 10, 8.
    size_t build(size_t lo, size_t hi) {
        if (lo >= hi) {
            return 0;
        }
        size_t mid = lo + (hi - lo) / 2;
        size_t m = std::max({ decorations[order[mid]].range.end, build(lo, mid), build(mid + 1, hi) });
        max_end[mid] = m;
        return m;
    }
    // Appends the positions of decorations with start < b and end > a, in start order.
    void query(size_t lo, size_t hi, size_t a, size_t b, std::vector<size_t>& out) const {
        while (a < b && lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            // Everything in this subtree ends at or before `a`, so nothing in it can overlap.
            if (max_end[mid] <= a) {
                return;
            }
            query(lo, mid, a, b, out);
            const T& d = decorations[order[mid]];
            // Later entries start at or after this one, so the right half cannot overlap either.
            if (d.range.start >= b) {
                return;
            }
            if (d.range.end > a) {
                out.push_back(order[mid]);
            }
            // Continues into the right half by looping, so only left halves recurse.
            lo = mid + 1;
        }
    }
};

template<typename T> class DecorationCollections {
public:
    void set(DecorationCollectionId id, std::vector<T> decorations) {
        m_collections[id] = DecorationEntries<T>::from(std::move(decorations));
    }
    void remove(DecorationCollectionId id) { m_collections.erase(id); }
    const std::map<DecorationCollectionId, DecorationEntries<T>>& collections() const {
        return m_collections;
    }

    // Each overlapping decoration once per collection, collections in id order.
    std::vector<const T*> intersecting(const std::vector<ByteRange>& ranges) const {
        std::vector<const T*> out;
        if (ranges.empty()) {
            return out;
        }
        for (const auto& [id, entries] : m_collections) {
            std::vector<size_t> found;
            for (ByteRange range : ranges) {
                entries.query(0, entries.order.size(), range.start, range.end, found);
            }
            // One decoration can overlap several of the ranges. Sorting the positions lets
            // `unique` drop the repeats and puts the hits in list order instead of start order.
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            for (size_t position : found) {
                out.push_back(&entries.decorations[position]);
            }
        }
        return out;
    }

    // The lists of the collections, in id order.
    std::vector<const std::vector<T>*> iter() const {
        std::vector<const std::vector<T>*> out;
        for (const auto& [id, entries] : m_collections) {
            out.push_back(&entries.decorations);
        }
        return out;
    }

    void adjust_for_edit(ByteRange edit, size_t inserted) {
        size_t es = edit.start;
        size_t ee = edit.end;
        size_t del = ee > es ? ee - es : 0;
        // Moves an offset at or behind the edit by the change in length. Growing and shrinking are
        // handled apart because the values are unsigned, and both are clamped at the limits.
        auto shifted = [&](size_t value) {
            if (inserted >= del) {
                size_t grow = inserted - del;
                return value > std::numeric_limits<size_t>::max() - grow ? std::numeric_limits<size_t>::max()
                                                                         : value + grow;
            }
            size_t shrink = del - inserted;
            return value > shrink ? value - shrink : 0;
        };
        for (auto& [id, entries] : m_collections) {
            // The middle slot is the root, so its value is the largest end of all; if that is not
            // past the edit's start, no range needs to move. The empty test must come first, as
            // there is no slot to read.
            if (entries.order.empty() || entries.max_end[entries.order.size() / 2] <= es) {
                continue;
            }
            std::vector<size_t> new_position(entries.decorations.size(), std::numeric_limits<size_t>::max());
            std::vector<T> kept;
            for (size_t i = 0; i < entries.decorations.size(); ++i) {
                T d = entries.decorations[i];
                size_t r = d.range.start;
                size_t s = d.range.end;
                // Replacing bytes 10-15 with 2 bytes turns 12-20 into 10-17, and 11-14 into 10-12.
                // With nothing inserted, 11-14 shrinks to nothing and is dropped below.
                if (es < ee) {
                    if (r > es) {
                        r = r < ee ? es : shifted(r);
                    }
                    if (s > es) {
                        s = s < ee ? es + inserted : shifted(s);
                    }
                } else {
                    // An insertion at a range's start pushes the whole range along, and one at its
                    // end leaves it alone: with 3 bytes inserted, 5-8 becomes 8-11 for offset 5,
                    // stays 5-8 for offset 8, and becomes 5-11 for offset 6.
                    if (r >= es) {
                        r = r + inserted;
                    }
                    if (s > es) {
                        s = s + inserted;
                    }
                }
                if (r < s) {
                    d.range = { r, s };
                    new_position[i] = kept.size();
                    kept.push_back(std::move(d));
                }
            }
            std::vector<size_t> order;
            // No new sort is needed: the edit can make two starts equal but cannot swap them. Old
            // positions are translated to new ones, and the marker value skips dropped entries.
            for (size_t position : entries.order) {
                if (new_position[position] != std::numeric_limits<size_t>::max()) {
                    order.push_back(new_position[position]);
                }
            }
            entries.decorations = std::move(kept);
            entries.order = std::move(order);
            entries.rebuild();
        }
    }

private:
    std::map<DecorationCollectionId, DecorationEntries<T>> m_collections;
};

} // namespace velloc
