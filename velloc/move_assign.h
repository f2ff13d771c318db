#pragma once

// Builders of the layer's components return the object itself, so `b = std::move(b).x()`
// assigns an object to itself; their move assignment must survive that.

#include <new>
#include <utility>

namespace velloc {

template<typename T> T& move_assign(T& self, T&& other) {
    if (&self != &other) {
        self.~T();
        new (&self) T(std::move(other));
    }
    return self;
}

} // namespace velloc
