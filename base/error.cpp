/*
 * Joins, extends and prints error chains, whose front is the outermost message.
 */
#include "base/error.h"

#include <cstdio>
#include <cstdlib>

namespace base {

std::string Error::chain() const {
    std::string joined;
    for (const auto& message : m_chain) {
        if (!joined.empty()) {
            joined += ": ";
        }
        joined += message;
    }
    return joined;
}

Error Error::context(std::string outer) && {
    m_chain.insert(m_chain.begin(), std::move(outer));
    return std::move(*this);
}

Error Error::context(std::string outer) const& {
    // The copy leaves the receiver unchanged and lets the rvalue overload do the work.
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

void fatal(std::string_view message) {
    // The precision bounds the print, since a string_view need not end in a null.
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace base
