#include "base/lazy_library.h"

#include <string>

#include <dlfcn.h>

#include "base/error.h"

namespace base {

void* LazyLibrary::symbol(const char* name) {
    std::call_once(m_opened, [this] {
        // Kept open for the life of the program, as a library loaded at start would be.
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = dlerror();
            fatal(std::string("Could not load ") + m_soname + ": " + (reason ? reason : "unknown error"));
        }
    });
    void* address = dlsym(m_handle, name);
    if (!address) {
        fatal(std::string("Could not find ") + name + " in " + m_soname);
    }
    return address;
}

} // namespace base
