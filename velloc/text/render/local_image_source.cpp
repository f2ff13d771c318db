/*
 * Turns an image URL into checked image bytes read from the local disk. The resolver looks in its
 * map first and otherwise runs the load steps, cheapest first: path form, file kind, size on disk,
 * read, trial decode. A failed lookup is kept like a successful one, so a file that was missing is
 * not looked for again until the map is emptied.
 */
#include "velloc/text/render/local_image_source.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/assets/image.h"

namespace velloc {

namespace {

constexpr uint64_t max_file_bytes = 64ull * 1024 * 1024;
constexpr uint32_t max_side_px = 16384;
// Four bytes a pixel.
constexpr uint64_t max_decoded_pixels = 64ull * 1024 * 1024 / 4;
// Images a view keeps; beyond that the oldest lookups are read again when shown.
constexpr size_t kept_images = 64;

std::optional<std::filesystem::path> local_path(std::string_view url) {
    if (url.starts_with("file://")) {
        url.remove_prefix(7);
    }
    if (url.empty() || url.front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(std::string(url));
}

std::optional<ui::ImageSource> load(std::string_view url) {
    auto path = local_path(url);
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error) || error) {
        return std::nullopt;
    }
    uint64_t size = std::filesystem::file_size(*path, error);
    if (error || size == 0 || size > max_file_bytes) {
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        return std::nullopt;
    }
    // The decoded picture is thrown away: this step only tests the bytes against the limits, and
    // the source is made from the file's original bytes.
    ui::ImageLimits limits { max_side_px, max_side_px, max_decoded_pixels };
    if (!ui::decode_image(bytes, limits)) {
        return std::nullopt;
    }
    return ui::ImageSource::from_bytes(std::move(bytes));
}

} // namespace

ImageSourceResolver local_image_source() {
    auto kept = std::make_shared<std::map<std::string, std::optional<ui::ImageSource>, std::less<>>>();
    return [kept](std::string_view url) -> std::optional<ui::ImageSource> {
        if (auto it = kept->find(url); it != kept->end()) {
            return it->second;
        }
        // The map is emptied as a whole: the 65th distinct URL finds 64 entries, clears them and
        // becomes the only one.
        if (kept->size() >= kept_images) {
            kept->clear();
        }
        auto loaded = load(url);
        kept->emplace(std::string(url), loaded);
        return loaded;
    };
}

} // namespace velloc
