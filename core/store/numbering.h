#pragma once

// Private to the store: the next number of an order (ranks, completion and trash order,
// project positions). Numbers can come from other devices through sync, so the largest one
// may already be at the top of the range; the next one then stays there (ties sort by sync id)
// instead of overflowing.

#include <cstdint>
#include <limits>

namespace quenza::store {

constexpr std::int64_t next_number(std::int64_t number) {
    return number == std::numeric_limits<std::int64_t>::max() ? number : number + 1;
}

} // namespace quenza::store
