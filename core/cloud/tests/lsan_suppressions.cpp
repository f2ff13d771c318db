// GLib's type system, GDBus and libsecret keep process-lifetime state (registered types, the
// shared bus connection, the cached Secret Service) that is never freed; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libsecret-1.so\n";
}
