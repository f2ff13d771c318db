// SDL, X11, D-Bus, GLib's type system, fontconfig and Pango keep process-lifetime state
// (display connections, registered types, parsed configuration) that is never freed; they are
// not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2-2.0.so\n"
           "leak:libX11.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}
