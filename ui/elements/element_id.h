#pragma once

// Element ids: a name, an integer, or a (name, index) pair such as ("slide", 3). An element's
// global id is the path of ids from the window's root down to it; per-element state and
// hover/press tracking are kept under it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct ElementId {
    std::string name;
    std::optional<uint64_t> index;

    ElementId() = default;
    ElementId(const char* name) : name(name) {}
    ElementId(std::string name) : name(std::move(name)) {}
    ElementId(std::string_view name) : name(name) {}
    template<std::integral I> ElementId(I value) : index(uint64_t(value)) {}
    template<std::integral I>
    ElementId(std::string name, I index) : name(std::move(name)), index(uint64_t(index)) {}
    template<std::integral I> ElementId(const char* name, I index) : name(name), index(uint64_t(index)) {}
    // A pair of integers (text leaves keyed by two numbers).
    static ElementId pair(uint64_t first, uint64_t second) {
        return ElementId("#" + std::to_string(first), second);
    }

    bool operator==(const ElementId&) const = default;
};

using GlobalElementId = std::vector<ElementId>;

struct ElementIdHash {
    size_t operator()(const ElementId& id) const {
        size_t h = std::hash<std::string> {}(id.name);
        if (id.index) {
            h ^= std::hash<uint64_t> {}(*id.index) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return h;
    }
    // A path's hash from its parent's and its last id's: element contexts hash the path a level
    // at a time as it grows, so a lookup never rehashes the whole path.
    static size_t extend(size_t parent, size_t id) {
        return parent ^ (id + 0x9e3779b97f4a7c15ull + (parent << 6) + (parent >> 2));
    }
    size_t operator()(const GlobalElementId& path) const {
        size_t h = 0;
        for (const ElementId& id : path) {
            h = extend(h, (*this)(id));
        }
        return h;
    }
};

} // namespace ui
