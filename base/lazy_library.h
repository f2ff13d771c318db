#pragma once

// A shared library opened when its first function is wanted instead of when the program
// starts: for libraries only some paths use (HTTP, TLS, the keyring), so that loading and
// relocating them does not delay or enlarge every start. A library or function that cannot be
// found ends the program with a message naming it, as a missing library at start would.

#include <mutex>

namespace base {

class LazyLibrary {
public:
    // `soname` is the name the linker would have recorded, e.g. "libcurl.so.4".
    explicit constexpr LazyLibrary(const char* soname) : m_soname(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // `function<decltype(::curl_easy_init)>("curl_easy_init")`; any thread.
    template<typename F> F* function(const char* name) { return reinterpret_cast<F*>(symbol(name)); }

private:
    void* symbol(const char* name);

    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle { nullptr };
};

} // namespace base
