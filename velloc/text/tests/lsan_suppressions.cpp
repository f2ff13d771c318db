// Fontconfig and Pango keep process-lifetime caches (the parsed configuration, fontset
// matches made on Pango's worker thread) that are never freed; they are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}
