#pragma once

// Private to the renderer: Cairo surfaces for image data, converted once and reused while the
// same image keeps being drawn (icons, glyph masks). Image data is immutable once shared.

#include <memory>
#include <unordered_map>

#include <cairo.h>

#include "ui/scene/primitives.h"

namespace ui {

class ImageCache {
public:
    ImageCache() = default;
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Null when the data is malformed (sizes that don't match the pixels).
    cairo_surface_t* surface(const std::shared_ptr<const ImageData>& data);
    // Drops the surfaces not drawn since the previous call; called once per frame.
    void end_frame();

private:
    struct Entry {
        std::weak_ptr<const ImageData> data;
        cairo_surface_t* surface { nullptr };
        bool used { true };
    };
    std::unordered_map<const ImageData*, Entry> m_entries;
};

} // namespace ui
