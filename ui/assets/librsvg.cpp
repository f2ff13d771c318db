/*
 * Fills one table of librsvg function pointers by name and hands out that same table on every
 * call.
 */
#include "ui/assets/librsvg.h"

#include "base/lazy_library.h"

namespace ui {

const Librsvg& librsvg() {
    // Function-local statics are initialised once, and threads arriving meanwhile wait; the
    // library comes first because the table needs it.
    static base::LazyLibrary library("librsvg-2.so.2");
    static const Librsvg api {
        library.function<decltype(::rsvg_handle_new_from_data)>("rsvg_handle_new_from_data"),
        library.function<decltype(::rsvg_handle_render_document)>("rsvg_handle_render_document"),
        library.function<decltype(::rsvg_handle_get_intrinsic_size_in_pixels)>(
            "rsvg_handle_get_intrinsic_size_in_pixels"),
        library.function<decltype(::rsvg_handle_get_intrinsic_dimensions)>("rsvg_handle_get_intrinsic_dimensions"),
    };
    return api;
}

} // namespace ui
