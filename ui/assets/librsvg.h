#pragma once

// librsvg, opened on first use: icons drawn at start come from the mask cache (svg_icon.h), so
// most starts never load it, nor the XML and CSS code under it.

#include <librsvg/rsvg.h>

namespace ui {

struct Librsvg {
    decltype(&::rsvg_handle_new_from_data) handle_new_from_data;
    decltype(&::rsvg_handle_render_document) handle_render_document;
    decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels;
    decltype(&::rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions;
};

// Any thread.
const Librsvg& librsvg();

} // namespace ui
