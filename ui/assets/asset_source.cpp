/*
 * Reads an asset's bytes by its relative path. The path is judged as text before it is joined to
 * the root, so a refused one fails without touching the disk. With two sources chained, the second
 * is asked only after the first has returned an error.
 */
#include "ui/assets/asset_source.h"

#include <fstream>
#include <iterator>

namespace ui {

bool is_valid_asset_path(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // The `<=` gives a trailing slash its empty last part: for "icons/" the second round starts at
    // 6, the length, and fails.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

base::Result<std::vector<uint8_t>> DirectoryAssetSource::load(std::string_view path) const {
    if (!is_valid_asset_path(path)) {
        return base::fail("\"{}\" is not a valid asset path.", path);
    }
    std::filesystem::path file = m_root / std::filesystem::path(std::string(path));
    std::error_code error;
    // The overload with an error code reports failure instead of throwing; a folder counts as not
    // found too.
    if (!std::filesystem::is_regular_file(file, error)) {
        return base::fail("The asset \"{}\" was not found.", path);
    }
    std::ifstream stream(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return base::fail("The asset \"{}\" could not be read.", path);
    }
    return bytes;
}

base::Result<std::vector<uint8_t>> FallbackAssetSource::load(std::string_view path) const {
    auto bytes = m_primary->load(path);
    if (bytes) {
        return bytes;
    }
    return m_fallback->load(path);
}

} // namespace ui
