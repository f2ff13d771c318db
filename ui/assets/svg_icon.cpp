/*
 * Turns SVG icons into alpha masks and keeps them in memory and, if a folder is set, on disk. A
 * request goes from the in-memory map to a mask file and then to librsvg, whose result is written
 * back to the folder. The asset is loaded before the mask file is looked for, because a hash of
 * its bytes is part of the file's name. Each cache holds its own copy of the folder path, so
 * setting another folder does not affect caches that already exist.
 */
#include "ui/assets/svg_icon.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>

#include <cairo.h>
#include <unistd.h>

#include "ui/assets/librsvg.h"

namespace ui {

namespace {

// Icons are small; anything past this is a caller's mistake, not a picture to allocate.
constexpr uint32_t max_icon_side_px = 4096;

// Guards `mask_folder`, which is handed out by copy so that no caller holds a reference while
// another thread replaces it.
std::mutex mask_folder_mutex;
std::filesystem::path mask_folder;

// A mask file: this header, then the coverage bytes row by row.
struct MaskHeader {
    // The header is written and read as raw memory, so its layout is the file format. A change to
    // the fields needs a new magic, or old files would be read with the wrong layout.
    char magic[4] { 'Q', 'Z', 'M', '1' };
    uint32_t width { 0 };
    uint32_t height { 0 };
    uint64_t content { 0 };
};

// FNV-1a: the same on every build, unlike std::hash, so masks outlive an upgrade that keeps the icon.
uint64_t content_hash(std::span<const uint8_t> bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes) {
        // The unsigned product wraps at 64 bits, which the hash relies on.
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

std::filesystem::path mask_file(const std::filesystem::path& folder, uint64_t content, uint32_t width,
                                uint32_t height) {
    // The hash is padded to 16 digits: content 0x1f at 32×32 gives "000000000000001f-32x32.mask".
    // A redrawn icon therefore gets a new file instead of matching the old one.
    return folder / fmt::format("{:016x}-{}x{}.mask", content, width, height);
}

// None for a missing file, and for one that is short or made for other content or another size.
std::optional<AlphaMask> read_mask(const std::filesystem::path& file, uint64_t content, uint32_t width,
                                   uint32_t height) {
    std::ifstream in(file, std::ios::binary);
    MaskHeader header;
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.magic, MaskHeader {}.magic, sizeof header.magic) != 0 || header.width != width ||
        header.height != height || header.content != content) {
        return std::nullopt;
    }
    // Sized from what the caller expects, which the header has just matched, so a damaged header
    // cannot ask for a huge buffer.
    AlphaMask mask { width, height, std::vector<uint8_t>(size_t(width) * height) };
    // The coverage must end exactly where the file does: a short read fails, and so does one byte
    // left over.
    if (!in.read(reinterpret_cast<char*>(mask.alpha.data()), std::streamsize(mask.alpha.size())) ||
        in.peek() != std::char_traits<char>::eof()) {
        return std::nullopt;
    }
    return mask;
}

// Written aside and renamed into place, so a reader never sees half a file. A cache: a folder
// that cannot be written only means the next start rasterises again.
void write_mask(const std::filesystem::path& file, uint64_t content, const AlphaMask& mask) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path aside = file;
    // The name stays in the same folder, since a rename cannot cross file systems, and the process
    // id keeps two running apps from writing to the same file.
    aside += fmt::format(".{}", ::getpid());
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        MaskHeader header;
        header.width = mask.width;
        header.height = mask.height;
        header.content = content;
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(mask.alpha.data()), std::streamsize(mask.alpha.size()));
        // Buffered bytes may fail only when they are pushed out, on a full disk for example, so
        // this is tested before the file gets its final name. The enclosing block closes the
        // stream before the rename.
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(aside, error);
            return;
        }
    }
    std::filesystem::rename(aside, file, error);
    if (error) {
        std::filesystem::remove(aside, error);
    }
}

} // namespace

void set_icon_mask_folder(std::filesystem::path folder) {
    std::lock_guard lock(mask_folder_mutex);
    mask_folder = std::move(folder);
}

std::filesystem::path icon_mask_folder() {
    std::lock_guard lock(mask_folder_mutex);
    return mask_folder;
}

base::Result<AlphaMask> rasterize_svg(std::span<const uint8_t> svg, Size<Pixels> size, float scale) {
    // Rounded up so a fractional box is not cut off: 15 logical pixels at scale 1.5 are 22.5 and
    // become 23.
    float device_width = std::ceil(size.width.value * scale);
    float device_height = std::ceil(size.height.value * scale);
    // Written as a negation so that NaN lands here along with zero and negative sizes. An empty
    // box is a success with an empty mask, not an error.
    if (!(device_width >= 1 && device_height >= 1)) {
        return AlphaMask {};
    }
    if (device_width > max_icon_side_px || device_height > max_icon_side_px) {
        return base::fail("An icon of {}×{} pixels is too large.", device_width, device_height);
    }
    GError* error = nullptr;
    RsvgHandle* handle = librsvg().handle_new_from_data(svg.data(), svg.size(), &error);
    if (!handle) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        return base::fail("The icon could not be read: {}", reason);
    }
    AlphaMask mask { static_cast<uint32_t>(device_width), static_cast<uint32_t>(device_height), {} };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(mask.width),
                                                          static_cast<int>(mask.height));
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport { 0, 0, device_width, device_height };
    bool rendered = librsvg().handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!rendered) {
        std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        cairo_surface_destroy(surface);
        return base::fail("The icon could not be drawn: {}", reason);
    }
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    mask.alpha.resize(size_t(mask.width) * mask.height);
    for (uint32_t y = 0; y < mask.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (uint32_t x = 0; x < mask.width; ++x) {
            // An ARGB32 pixel is a native 32-bit word with alpha in the top byte, so the shift
            // works in either byte order: 0x80402000 gives 128. The colour is dropped.
            mask.alpha[size_t(y) * mask.width + x] = static_cast<uint8_t>(row[x] >> 24);
        }
    }
    cairo_surface_destroy(surface);
    return mask;
}

base::Result<const AlphaMask*> SvgIconCache::icon(std::string_view path, Size<Pixels> size, float scale) {
    // Logical size and scale are separate parts of the key, so 16 at scale 2 and 32 at scale 1 are
    // two entries here, though both lead to the same 32×32 mask file.
    Key key { std::string(path), size.width.value, size.height.value, scale };
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        // A lambda called on the spot: an early return from `TRY` leaves only the lambda, so the
        // error ends up in the map like a mask would.
        auto rasterized = [&]() -> base::Result<std::unique_ptr<AlphaMask>> {
            auto bytes = TRY(m_assets.load(path));
            // The same device size as `rasterize_svg` makes; an empty or oversized box is left to it.
            float device_width = std::ceil(size.width.value * scale);
            float device_height = std::ceil(size.height.value * scale);
            // Settled before the casts to integers below, because casting a float outside the
            // target's range is undefined.
            bool kept = !m_mask_folder.empty() && device_width >= 1 && device_height >= 1 &&
                        device_width <= max_icon_side_px && device_height <= max_icon_side_px;
            uint64_t content = kept ? content_hash(bytes) : 0;
            std::filesystem::path file =
                kept ? mask_file(m_mask_folder, content, uint32_t(device_width), uint32_t(device_height))
                     : std::filesystem::path();
            if (kept) {
                if (auto mask = read_mask(file, content, uint32_t(device_width), uint32_t(device_height))) {
                    return std::make_unique<AlphaMask>(std::move(*mask));
                }
            }
            auto mask = TRY(base::with_context(rasterize_svg(bytes, size, scale),
                                               fmt::format("The icon \"{}\" could not be shown.", path)));
            if (kept) {
                write_mask(file, content, mask);
            }
            return std::make_unique<AlphaMask>(std::move(mask));
        }();
        it = m_icons.emplace(std::move(key), std::move(rasterized)).first;
    }
    if (!it->second) {
        return std::unexpected(it->second.error());
    }
    // The mask sits behind a `unique_ptr` and entries are not erased, so later insertions leave
    // this pointer valid.
    return it->second->get();
}

} // namespace ui
