#pragma once

// A range of buffer lines or rows, end exclusive.

#include <cstddef>

namespace velloc {

struct LineRange {
    size_t start { 0 };
    size_t end { 0 };

    size_t size() const { return end > start ? end - start : 0; }
    bool is_empty() const { return end <= start; }
    bool operator==(const LineRange&) const = default;
};

} // namespace velloc
