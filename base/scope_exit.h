#pragma once

// Runs a callable when the scope it was made in ends, however it ends (return, exception, a
// coroutine frame going away). For restoring state a block changed:
//     ++m_depth;
//     base::ScopeExit restore([&] { --m_depth; });

#include <utility>

namespace base {

template<typename F> class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    ~ScopeExit() {
        if (m_active) {
            m_f();
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // Keeps the callable from running.
    void release() { m_active = false; }

private:
    F m_f;
    bool m_active { true };
};

} // namespace base
